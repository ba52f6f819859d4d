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

int png_zlib_level = 2;
int png_zlib_strategy = Z_DEFAULT_STRATEGY;
int png_filter_mask = PNG_FILTER_SUB;

namespace {

png_structp png = nullptr;
png_infop info = nullptr;
std::FILE* png_stream = nullptr;
char failure[256];  // what went wrong, for the fatal message

// libpng's errors come back here; the jump returns to the setjmp of the
// guarded call that was running, never across a C++ frame with cleanup.
void on_error(png_structp p, png_const_charp message) {
  std::snprintf(failure, sizeof failure, "%s", message ? message : "unknown error");
  png_longjmp(p, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp p, png_bytep data, std::size_t length) {
  if (std::fwrite(data, 1, length, png_stream) != length)
    png_error(p, errno ? std::strerror(errno) : "short write");
}

void on_flush(png_structp p) {
  if (std::fflush(png_stream) != 0) png_error(p, errno ? std::strerror(errno) : "flush failed");
}

[[noreturn]] void png_fail() {
  png_release();
  char message[320];
  std::snprintf(message, sizeof message, "cannot write the PNG image (%s)", failure);
  issue_fatal(message);
}

// Each guarded call holds only plain locals, so a jump out of libpng into
// it skips nothing that needs destroying.
bool guarded_header(png_uint_32 width, png_uint_32 height) {
  if (setjmp(png_jmpbuf(png))) return false;
  // libpng's default limits are those of the picture size itself.
  png_set_user_limits(png, max_file_side, max_file_side);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, png_zlib_level);
  png_set_compression_strategy(png, png_zlib_strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, png_filter_mask);
  png_write_info(png, info);
  return true;
}

bool guarded_row(const uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool guarded_end() {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

void write_png_picture(std::FILE* stream) {
  // Refuse a picture too large to draw before spending any work on it.
  refuse_size_above(max_file_side, "with PNG output");
  // The markers and the label are laid out before the header goes out.
  render_picture({[stream] { png_begin(stream); }, png_put_row, png_end, annotate_rows});
}

void png_begin(std::FILE* stream) {
  refuse_size_above(max_file_side, "with PNG output");
  png_release();
  png_stream = stream;
  png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (png) info = png_create_info_struct(png);
  if (!png || !info) {
    std::snprintf(failure, sizeof failure, "libpng could not be set up");
    png_fail();
  }
  png_set_write_fn(png, nullptr, on_write, on_flush);
  errno = 0;
  if (!guarded_header(static_cast<png_uint_32>(settings.wdth),
                      static_cast<png_uint_32>(settings.hght)))
    png_fail();
}

void png_put_row(const uint8_t* row) {
  errno = 0;
  if (!guarded_row(row)) png_fail();
}

void png_end() {
  errno = 0;
  if (!guarded_end()) png_fail();
  // What is still in the stream's buffer is checked, as for every mode,
  // when the program ends.
  png_release();
}

void png_release() {
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  png = nullptr;
  info = nullptr;
}

}  // namespace orbvis
