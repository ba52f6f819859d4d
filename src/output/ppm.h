// PPM mode: one picture to standard output (or the -output file) as a raw
// (P6) PPM image, the header first and then every row as the renderer
// delivers it (with the markers and the label drawn in, when asked for).
#pragma once

#include <cstdint>
#include <cstdio>

namespace orbvis {

// The whole PPM mode: positions, scan conversion, dots, header, rows (with
// the markers and the label when asked for), to `stream`.
void write_ppm_picture(std::FILE* stream);
// Writes the header for wdth x hght to `stream`, where the rows will go.
void ppm_begin(std::FILE* stream);
// A RowSink: writes one row of wdth RGB triples; a short write ends the
// run with a fatal message that gives the system's reason.
void ppm_put_row(const uint8_t* row);

}  // namespace orbvis
