#include "output/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/settings.h"
#include "output/png_pieces.h"
#include "render/picture.h"
#include "render/textured.h"
#include "text/annotate.h"

namespace orbvis {

static_assert(PngCompression{}.zlib_strategy == Z_DEFAULT_STRATEGY);
static_assert(PngCompression{}.filter_mask == PNG_FILTER_UP);
static_assert(PngFilterNone == PNG_FILTER_NONE && PngFilterSub == PNG_FILTER_SUB && PngFilterUp == PNG_FILTER_UP &&
              PngFilterAvg == PNG_FILTER_AVG && PngFilterPaeth == PNG_FILTER_PAETH);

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
  // Named when it is a file of its own (-output).
  const std::string where = std::strcmp(w.destination, standard_output_name) == 0
                                ? std::string()
                                : " to " + std::string(w.destination);
  fail_picture("cannot write the PNG image" + where + " (" + w.failure + ")");
}

// Each guarded call holds only plain locals, so a jump out of libpng into
// it skips nothing that needs destroying.
bool guarded_header(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height) {
  if (setjmp(png_jmpbuf(png))) return false;
  // libpng's default limits are those of the picture size itself.
  png_set_user_limits(png, max_file_side, max_file_side);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  return true;
}

// One chunk (the image data, or the end) of bytes made here.
bool guarded_chunk(png_structp png, const char* name, const uint8_t* data, std::size_t length) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_chunk(png, reinterpret_cast<png_const_bytep>(name), data, length);
  return true;
}

}  // namespace

PngCompression png_compression_for(const Settings& settings) {
  // The run coder with the Up filter, for every kind of picture: a flat
  // or shaded picture's rows repeat the row above nearly everywhere, and
  // the pictures coloured from images come out smaller by Up than by Sub
  // too (2.5 against 3.1 MB for a textured 4K globe). Rows coloured from
  // images have few runs: they take the coder four to five times as long.
  PngCompression c;
  if (surface_maps_on(settings)) c.coding_cost = 4;
  return c;
}

void write_png_picture(const Settings& settings, PictureRun& run, std::FILE* stream,
                       const PngCompression* given, const char* destination) {
  const PngCompression compression = given ? *given : png_compression_for(settings);
  // Refuse a picture too large to draw before spending any work on it.
  refuse_size_above(settings, max_file_side, "with PNG output");
  // The markers and the label are laid out before the header goes out.
  PngWriter png(compression);
  png.destination = destination;
  Annotator annotator;
  annotator.markers = &run.markers;
  annotator.font = &run.font;
  render_picture(settings, run,
                 {[&](const Picture& p) { png.begin(stream, p.width, p.height); }, row_sink_to(png),
                  [&](const Picture&) { png.end(); }, [&](RowSink writer, const Picture& p) {
                    return annotate_rows(annotator, settings, p.view, p.positions, writer);
                  }});
}

void PngWriter::begin(std::FILE* out, int width, int height) {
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
  if (!guarded_header(png_of(*this), info_of(*this), static_cast<png_uint_32>(width),
                      static_cast<png_uint_32>(height)))
    png_fail(*this);
  // libpng writes the header and the chunks; the image data is filtered
  // and compressed here, in pieces on several threads.
  PngPiecesSetup setup;
  setup.zlib = compression.zlib;
  setup.zlib_level = compression.zlib_level;
  setup.zlib_strategy = compression.zlib_strategy;
  setup.filter_mask = compression.filter_mask;
  setup.coding_cost = compression.coding_cost;
  setup.row_bytes = static_cast<std::size_t>(width) * 3;
  setup.rows = static_cast<std::size_t>(height);
  pieces = std::make_unique<PngPieces>(setup);
}

void PngWriter::write_ready(bool to_the_end) {
  while (pieces->take(chunk, to_the_end || pieces->must_wait())) {
    errno = 0;
    if (!guarded_chunk(png_of(*this), "IDAT", chunk.data(), chunk.size())) png_fail(*this);
  }
  if (pieces->failed()) {
    std::snprintf(failure, sizeof failure, "not enough memory to compress the image");
    png_fail(*this);
  }
}

void PngWriter::put_row(const uint8_t* row) {
  pieces->put_row(row);
  write_ready(false);
}

void PngWriter::put_band(const uint8_t* rows, int count) {
  // A piece's worth at a time, so that no more pieces pile up before they
  // are written than row by row.
  const std::size_t most = pieces->rows_per_piece(), n = pieces->row_bytes();
  for (std::size_t left = static_cast<std::size_t>(count); left > 0;) {
    const std::size_t k = std::min(left, most);
    pieces->put_rows(rows, k);
    write_ready(false);
    rows += k * n;
    left -= k;
  }
}

void PngWriter::keep_band(const uint8_t* rows, int count, BandReturn back) {
  pieces->keep_rows(rows, static_cast<std::size_t>(count), back);
  write_ready(false);
}

void PngWriter::give_back() {
  // Nothing is kept once the pieces are gone (after a failure).
  if (pieces) pieces->give_back();
}

void PngWriter::end() {
  pieces->finish();
  write_ready(true);
  errno = 0;
  if (!guarded_chunk(png_of(*this), "IEND", nullptr, 0)) png_fail(*this);
  // What is still in the stream's buffer is checked, as for every mode,
  // when the program ends.
  release();
}

void PngWriter::release() {
  // The workers stop before anything they might write to goes.
  pieces.reset();
  if (png) {
    png_structp p = png_of(*this);
    png_infop i = info_of(*this);
    png_destroy_write_struct(&p, i ? &i : nullptr);
  }
  png = nullptr;
  info = nullptr;
}

}  // namespace orbvis
