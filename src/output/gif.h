// GIF mode: one picture to standard output (or the -output file) as a
// GIF87a image, each row dithered to the colour map and LZW-encoded as
// soon as it is rendered.
#pragma once

#include <cstdint>
#include <cstdio>

namespace orbvis {

// The whole GIF mode, to `stream`.
void write_gif_picture(std::FILE* stream);

// Refuses (fatally) more than 256 colours or a side above 65535 pixels,
// then writes the header, the dither's colour map and the image
// descriptor to `stream`.
void gif_begin(std::FILE* stream);
// A RowSink: dithers the row and feeds its indices to the encoder.
void gif_put_row(const uint8_t* row);
// Ends the image, writes the trailer and releases the dither.
void gif_end();

}  // namespace orbvis
