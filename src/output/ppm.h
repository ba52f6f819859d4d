// PPM mode: one picture to standard output (or the -output file) as a raw
// (P6) PPM image, the header first and then every row as the renderer
// delivers it (with the markers and the label drawn in, when asked for).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/messages.h"
#include "core/settings.h"
#include "render/picture.h"

namespace orbvis {

// The whole PPM mode: positions, scan conversion, dots, header, rows (with
// the markers and the label when asked for), to `stream`, which a failed
// write's message calls `destination`.
void write_ppm_picture(const Settings& settings, PictureRun& run, std::FILE* stream,
                       const char* destination = standard_output_name);

// One PPM image on its way to a stream.
struct PpmWriter {
  std::FILE* stream = nullptr;
  const char* destination = standard_output_name;  // the stream, as a failed write's message names it
  std::size_t bytes_per_row = 0;  // wdth * 3; wide, so that no width overflows it
  bool write_bands = false;       // whether put_band writes past the stream's buffer (see begin)

  // Writes the header for width x height to `out`, where the rows will go.
  void begin(std::FILE* out, int width, int height);
  // Writes one row of wdth RGB triples; a short write ends the run with a
  // fatal message that gives the system's reason.
  void put_row(const uint8_t* row);
  // Writes `count` rows that lie one after the other: what the stream
  // holds first, then the rows straight from where they lie, without a
  // copy into the stream's buffer (a 4K picture is 25 MB of copying).
  void put_band(const uint8_t* rows, int count);
};

}  // namespace orbvis
