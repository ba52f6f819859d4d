// PNG mode: one picture to standard output (or the -output file) as an
// 8-bit RGB, non-interlaced PNG. The rows are gathered as the renderer
// produces them, and filtered and compressed in pieces on several threads
// at once (png_pieces.h); libpng writes the header and the chunks. Memory stays a
// few pieces whatever the height. A write failure (a full disk, a closed
// pipe) ends the run with a fatal message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "output/png_pieces.h"
#include "render/picture.h"

namespace orbvis {

// The compression: the run coder (png_deflate.h) or zlib at a level
// (0..9) and strategy (Z_DEFAULT_STRATEGY, Z_RLE, ...), and the libpng
// filter mask (PNG_FILTER_*). The defaults suit these pictures; the
// benchmark compares others.
struct PngCompression {
  bool zlib = false;
  int zlib_level = 2;
  int zlib_strategy = 0;    // Z_DEFAULT_STRATEGY
  int filter_mask = 0x20;   // PNG_FILTER_UP
  // What the rows cost to code against a flat picture's (see
  // PngPiecesSetup::coding_cost).
  std::size_t coding_cost = 1;
};

// The compression that suits a picture of `settings`: the defaults (the
// run coder takes a fifth of the time of zlib's fastest levels on these
// pictures, and makes smaller files than zlib's level 2 with Sub did).
PngCompression png_compression_for(const Settings& settings);

// The whole PNG mode: positions, scan conversion, dots, header, rows (with
// the markers and the label when asked for), end; to `stream`, with the
// compression given or (null) the one that suits the picture.
// A failure's message names `destination` unless it is standard output.
void write_png_picture(const Settings& settings, PictureRun& run, std::FILE* stream,
                       const PngCompression* compression = nullptr,
                       const char* destination = standard_output_name);

// One PNG image on its way to a stream, with libpng's state of it.
struct PngWriter {
  PngCompression compression;

  PngWriter() = default;
  explicit PngWriter(const PngCompression& c) : compression(c) {}
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter() { release(); }

  // Starts a width x height image on `out`: signature and header.
  void begin(std::FILE* out, int width, int height);
  // Takes one row of width RGB triples (and writes what is compressed).
  void put_row(const uint8_t* row);
  // Takes `count` rows one after the other in memory (a band).
  void put_band(const uint8_t* rows, int count);
  // Takes a band without copying it: the workers read it where it is, and
  // `back` is called once they are done with it.
  void keep_band(const uint8_t* rows, int count, BandReturn back);
  // Returns once every band kept has been given back.
  void give_back();
  // Writes the rest of the image data and the end, and releases libpng
  // (the stream is flushed and checked by whoever owns it).
  void end();
  // Releases libpng without finishing the image; nothing when none is open.
  void release();

  // libpng's structures (png_structp, png_infop), the stream and what
  // went wrong, for the fatal message.
  void* png = nullptr;
  void* info = nullptr;
  std::unique_ptr<PngPieces> pieces;  // the image data on its way
  std::vector<uint8_t> chunk;         // the compressed bytes going out
  std::FILE* stream = nullptr;
  const char* destination = standard_output_name;  // the stream, as the message names it
  char failure[256] = {};

 private:
  // Writes the compressed pieces that are ready; to_the_end: all of them.
  void write_ready(bool to_the_end);
};

}  // namespace orbvis
