#include "output/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/settings.h"
#include "render/picture.h"
#include "text/annotate.h"

namespace orbvis {

static_assert(PngCompression{}.zlib_strategy == Z_DEFAULT_STRATEGY);
static_assert(PngCompression{}.filter_mask == PNG_FILTER_SUB);

namespace {

png_structp png_of(PngWriter& w) { return static_cast<png_structp>(w.png); }
png_infop info_of(PngWriter& w) { return static_cast<png_infop>(w.info); }

// libpng's errors come back here; the jump returns to the setjmp of the
// guarded call that was running, never across a C++ frame with cleanup.
void on_error(png_structp p, png_const_charp message) {
  PngWriter& w = *static_cast<PngWriter*>(png_get_error_ptr(p));
  std::snprintf(w.failure, sizeof w.failure, "%s", message ? message : "unknown error");
  png_longjmp(p, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp p, png_bytep data, std::size_t length) {
  PngWriter& w = *static_cast<PngWriter*>(png_get_io_ptr(p));
  if (std::fwrite(data, 1, length, w.stream) != length)
    png_error(p, errno ? std::strerror(errno) : "short write");
}

void on_flush(png_structp p) {
  PngWriter& w = *static_cast<PngWriter*>(png_get_io_ptr(p));
  if (std::fflush(w.stream) != 0) png_error(p, errno ? std::strerror(errno) : "flush failed");
}

[[noreturn]] void png_fail(PngWriter& w) {
  w.release();
  char message[320];
  std::snprintf(message, sizeof message, "cannot write the PNG image (%s)", w.failure);
  issue_fatal(message);
}

// Each guarded call holds only plain locals, so a jump out of libpng into
// it skips nothing that needs destroying.
bool guarded_header(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height,
                    const PngCompression& compression) {
  if (setjmp(png_jmpbuf(png))) return false;
  // libpng's default limits are those of the picture size itself.
  png_set_user_limits(png, max_file_side, max_file_side);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, compression.zlib_level);
  png_set_compression_strategy(png, compression.zlib_strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, compression.filter_mask);
  png_write_info(png, info);
  return true;
}

bool guarded_row(png_structp png, const uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool guarded_end(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

void write_png_picture(std::FILE* stream, const PngCompression& compression) {
  // Refuse a picture too large to draw before spending any work on it.
  refuse_size_above(max_file_side, "with PNG output");
  // The markers and the label are laid out before the header goes out.
  PngWriter png(compression);
  Annotator annotator;
  render_picture({[&] { png.begin(stream); }, row_sink_to(png), [&] { png.end(); },
                  [&](RowSink writer) { return annotate_rows(annotator, writer); }});
}

void PngWriter::begin(std::FILE* out) {
  refuse_size_above(max_file_side, "with PNG output");
  release();
  stream = out;
  png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
  if (png) info = png_create_info_struct(png_of(*this));
  if (!png || !info) {
    std::snprintf(failure, sizeof failure, "libpng could not be set up");
    png_fail(*this);
  }
  png_set_write_fn(png_of(*this), this, on_write, on_flush);
  errno = 0;
  if (!guarded_header(png_of(*this), info_of(*this), static_cast<png_uint_32>(settings.wdth),
                      static_cast<png_uint_32>(settings.hght), compression))
    png_fail(*this);
}

void PngWriter::put_row(const uint8_t* row) {
  errno = 0;
  if (!guarded_row(png_of(*this), row)) png_fail(*this);
}

void PngWriter::end() {
  errno = 0;
  if (!guarded_end(png_of(*this))) png_fail(*this);
  // What is still in the stream's buffer is checked, as for every mode,
  // when the program ends.
  release();
}

void PngWriter::release() {
  if (png) {
    png_structp p = png_of(*this);
    png_infop i = info_of(*this);
    png_destroy_write_struct(&p, i ? &i : nullptr);
  }
  png = nullptr;
  info = nullptr;
}

}  // namespace orbvis
