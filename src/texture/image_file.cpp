#include "texture/image_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include <jpeglib.h>

#include "dynlib/shared_library.h"
#include "texture/plain_png.h"

namespace orbvis {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Whether a header's size is one this reader takes; else the reason.
bool size_allowed(std::size_t w, std::size_t h, std::string& error) {
  if (w == 0 || h == 0) {
    error = "image size out of range";
    return false;
  }
  const std::string size = "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
  if (w > max_image_side || h > max_image_side) {
    error = size + " is wider or taller than " + std::to_string(max_image_side) + " pixels";
    return false;
  }
  if (h > max_image_pixels / w) {
    error = size + " is larger than " + std::to_string(max_image_pixels) + " pixels";
    return false;
  }
  return true;
}

}  // namespace

std::string no_room_for_image(std::size_t w, std::size_t h) {
  return "not enough memory for a " + std::to_string(w) + " x " + std::to_string(h) + " image";
}

namespace {

// How a decoder treats the room it writes into.
enum class Room {
  written_whole,  // every pixel written (libjpeg)
  laid_over,      // pixels with alpha laid over what the room holds: black (libpng)
};

// Room for w x h RGB pixels, the spare byte after them 0, or false when
// that many bytes cannot be had.
bool make_room(RgbImage& out, std::size_t w, std::size_t h, Room room, std::string& error) {
  if (!size_allowed(w, h, error)) return false;
  try {
    if (room == Room::laid_over) {
      out.rgb.assign(w * h * 3 + 1, 0);
    } else {
      out.rgb.resize(w * h * 3 + 1);
      out.rgb[w * h * 3] = 0;
    }
  } catch (const std::bad_alloc&) {
    error = no_room_for_image(w, h);
    return false;
  }
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  return true;
}

// Reads the pixels of a PNG whose header `image` holds into the room of
// an RGB image of its size, in libpng's layout `format`.
bool finish_png(png_image& image, png_uint_32 format, RgbImage& out, std::string& error) {
  image.format = format;
  if (!make_room(out, image.width, image.height, Room::laid_over, error)) {
    png_image_free(&image);
    return false;
  }
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

// The alpha of a PNG that has one, as grey RGB. libpng gives grey and
// alpha (2 bytes a pixel) into the room of the RGB image, from its start;
// the alphas are then spread from the last pixel down, so that no pixel is
// overwritten before it is read.
bool read_png_alpha(png_image& image, RgbImage& out, std::string& error) {
  if (!finish_png(image, PNG_FORMAT_GA, out, error)) return false;
  uint8_t* p = out.rgb.data();
  for (std::size_t i = static_cast<std::size_t>(out.width) * out.height; i-- > 0;) {
    const uint8_t a = p[i * 2 + 1];
    p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = a;
  }
  return true;
}

bool read_png(std::FILE* f, RgbImage& out, std::string& error, AlphaUse alpha) {
  // The plain layout (8-bit RGB, no alpha, so the same for either use of
  // alpha) by the quick road; any other, or a fault, from the start by libpng.
  if (read_plain_rgb_png(f, out)) return true;
  std::rewind(f);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&image, f)) {
    error = image.message;
    return false;
  }
  if (!size_allowed(image.width, image.height, error)) {
    png_image_free(&image);
    return false;
  }
  if (alpha == AlphaUse::as_grey && (image.format & PNG_FORMAT_FLAG_ALPHA) != 0)
    return read_png_alpha(image, out, error);
  // Any layout becomes 8-bit RGB; transparency is laid on black.
  return finish_png(image, PNG_FORMAT_RGB, out, error);
}

// The calls read_jpeg makes into libjpeg. The library is opened at the
// first JPEG image a run reads, so that a run without one does not load it.
struct JpegCalls {
  decltype(&::jpeg_CreateDecompress) jpeg_CreateDecompress = nullptr;
  decltype(&::jpeg_destroy_decompress) jpeg_destroy_decompress = nullptr;
  decltype(&::jpeg_finish_decompress) jpeg_finish_decompress = nullptr;
  decltype(&::jpeg_read_header) jpeg_read_header = nullptr;
  decltype(&::jpeg_read_scanlines) jpeg_read_scanlines = nullptr;
  decltype(&::jpeg_start_decompress) jpeg_start_decompress = nullptr;
  decltype(&::jpeg_std_error) jpeg_std_error = nullptr;
  decltype(&::jpeg_stdio_src) jpeg_stdio_src = nullptr;
  std::string error;  // why the library cannot be used; empty when it can
};

JpegCalls load_jpeg_calls() {
  JpegCalls calls;
  SharedLibrary jpeg = open_shared_library(ORBVIS_SONAME_JPEG, "libjpeg");
  ORBVIS_FIND_ENTRY(jpeg, calls, jpeg_CreateDecompress);
  ORBVIS_FIND_ENTRY(jpeg, calls, jpeg_destroy_decompress);
  ORBVIS_FIND_ENTRY(jpeg, calls, jpeg_finish_decompress);
  ORBVIS_FIND_ENTRY(jpeg, calls, jpeg_read_header);
  ORBVIS_FIND_ENTRY(jpeg, calls, jpeg_read_scanlines);
  ORBVIS_FIND_ENTRY(jpeg, calls, jpeg_start_decompress);
  ORBVIS_FIND_ENTRY(jpeg, calls, jpeg_std_error);
  ORBVIS_FIND_ENTRY(jpeg, calls, jpeg_stdio_src);
  calls.error = jpeg.error;
  return calls;
}

// The calls, loaded once for the run (by whichever reader asks first: the
// images are read on several threads at once).
const JpegCalls& jpeg_calls() {
  static const JpegCalls calls = load_jpeg_calls();
  return calls;
}

// libjpeg reports errors by calling error_exit, which must not return:
// it jumps back to read_jpeg with the message kept here.
struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf back;
  char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_error_exit(j_common_ptr info) {
  JpegErrors* e = reinterpret_cast<JpegErrors*>(info->err);
  e->mgr.format_message(info, e->text);
  std::longjmp(e->back, 1);
}

// libjpeg's warnings (level -1) are damage it would step over: data that
// ends early ("Premature end of JPEG file"), stray bytes, a corrupt
// stream. A picture made from such a file is partly grey, so every
// warning ends the reading as an error does. The trace messages
// (levels 0 and up) say nothing about the file and stay quiet.
void jpeg_warning_is_error(j_common_ptr info, int level) {
  if (level < 0) jpeg_error_exit(info);
}

// `ahead` faults in the pages of the image's room while libjpeg decodes
// into it; it lives in the caller, out of the jump's reach.
bool read_jpeg(std::FILE* f, RgbImage& out, std::string& error, std::optional<Beside>& ahead) {
  const JpegCalls& api = jpeg_calls();
  if (!api.error.empty()) {
    error = api.error;
    return false;
  }
  // Everything with a destructor lives outside the jump's reach (in the
  // caller, or `out`), so the jump back skips no destructor.
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = api.jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jpeg_error_exit;
  errors.mgr.emit_message = jpeg_warning_is_error;
  if (setjmp(errors.back)) {
    api.jpeg_destroy_decompress(&info);
    error = errors.text;
    ahead.reset();
    out = RgbImage{};
    return false;
  }
  api.jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
  api.jpeg_stdio_src(&info, f);
  api.jpeg_read_header(&info, TRUE);
  // The header's size is checked before the decoder allocates for it.
  if (!size_allowed(info.image_width, info.image_height, error)) {
    api.jpeg_destroy_decompress(&info);
    return false;
  }
  // A progressive file keeps every coefficient of the image until its
  // last scan: up to 6 bytes a pixel (three components at 16 bits), twice
  // the image itself. Without a backing store libjpeg fails rather than
  // go past this.
  info.mem->max_memory_to_use = static_cast<long>(
      std::min<std::size_t>(static_cast<std::size_t>(info.image_width) * info.image_height * 6 + (32u << 20),
                            static_cast<std::size_t>(std::numeric_limits<long>::max())));
  info.out_color_space = JCS_RGB;
  api.jpeg_start_decompress(&info);
  if (info.output_components != 3) {
    api.jpeg_destroy_decompress(&info);
    error = "unsupported JPEG colour space";
    return false;
  }
  if (!make_room(out, info.output_width, info.output_height, Room::written_whole, error)) {
    api.jpeg_destroy_decompress(&info);
    return false;
  }
  // The rows' pages are faulted in by a worker while the decoder starts:
  // it stays well ahead of the rows.
  if (out.rgb.size() >= bytes_worth_faulting_ahead) {
    try {
      ahead.emplace([rows = ByteRange{out.rgb.data(), out.rgb.size()}] { fault_in(rows); });
    } catch (const std::bad_alloc&) {
      // Without a worker the rows fault in as they are written.
    }
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
    api.jpeg_read_scanlines(&info, &row, 1);
  }
  api.jpeg_finish_decompress(&info);
  api.jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool read_image_file(const std::string& path, RgbImage& out, std::string& error, AlphaUse alpha) {
  out = RgbImage{};
  // Opened without waiting (a FIFO with no writer would block the open
  // itself), then refused at once unless it is a regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
    close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  File f(fdopen(fd, "rb"));
  if (!f) {
    error = std::strerror(errno);
    close(fd);
    return false;
  }
  unsigned char head[4] = {0, 0, 0, 0};
  const std::size_t got = std::fread(head, 1, sizeof head, f.get());
  std::rewind(f.get());
  static const unsigned char png_head[4] = {0x89, 'P', 'N', 'G'};
  bool ok;
  std::optional<Beside> ahead;
  if (got == 4 && std::memcmp(head, png_head, 4) == 0)
    ok = read_png(f.get(), out, error, alpha);
  else if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
    ok = read_jpeg(f.get(), out, error, ahead);
  else {
    error = "not a PNG or JPEG image";
    ok = false;
  }
  ahead.reset();
  if (!ok) out = RgbImage{};
  return ok;
}

}  // namespace orbvis
