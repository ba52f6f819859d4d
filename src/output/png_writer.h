// PNG mode: one picture to standard output (or the -output file) as an
// 8-bit RGB, non-interlaced PNG, compressed row by row through libpng as
// the renderer produces it, so memory stays a few rows whatever the height. A libpng failure (a full
// disk, a closed pipe) ends the run with a fatal message.
#pragma once

#include <cstdint>
#include <cstdio>

namespace orbvis {

// The compression of the next png_begin: zlib level (0..9), strategy
// (Z_DEFAULT_STRATEGY, Z_RLE, ...) and libpng filter mask (PNG_FILTER_*).
// The defaults suit these pictures; the benchmark compares others.
extern int png_zlib_level;
extern int png_zlib_strategy;
extern int png_filter_mask;

// The whole PNG mode: positions, scan conversion, dots, header, rows (with
// the markers and the label when asked for), end; to `stream`.
void write_png_picture(std::FILE* stream);
// Starts a wdth x hght image on `stream`: signature and header.
void png_begin(std::FILE* stream);
// A RowSink: compresses one row of wdth RGB triples.
void png_put_row(const uint8_t* row);
// Writes the end of the image, flushes the stream and releases libpng.
void png_end();
// Releases libpng without finishing the image; nothing when none is open.
void png_release();

}  // namespace orbvis
