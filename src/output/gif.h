// GIF mode: one picture to standard output (or the -output file) as a
// GIF87a image, each row dithered to the colour map and LZW-encoded as
// soon as it is rendered.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "output/gifout.h"
#include "render/dither.h"
#include "render/picture.h"

namespace orbvis {

// The whole GIF mode, to `stream`, which a failed write's message calls
// `destination`.
void write_gif_picture(const Settings& settings, PictureRun& run, std::FILE* stream,
                       const char* destination = standard_output_name);

// One GIF picture on its way to a stream: the encoder, the dither and the
// row's map indices.
struct GifWriter {
  GifFile file;
  Dither dither;
  int width = 0;
  std::vector<uint16_t> indices;  // map indices of the current row, wdth of them
  uint8_t colour_table[768];      // 256 reds, 256 greens, 256 blues

  // Refuses (fatally) more than 256 colours or a side above 65535 pixels,
  // then writes the header, the dither's colour map and the image
  // descriptor of a picture of `settings` to `stream`.
  void begin(std::FILE* stream, const Settings& settings);
  // Dithers the row and feeds its indices to the encoder.
  void put_row(const uint8_t* row);
  // Ends the image, writes the trailer and releases the dither.
  void end();
};

}  // namespace orbvis
