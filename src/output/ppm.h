// PPM mode: one picture to standard output as a raw (P6) PPM image.
#pragma once

#include <cstdint>
#include <cstdio>

namespace orbvis {

void write_ppm_picture();
void ppm_begin(std::FILE* stream);
int ppm_put_row(const uint8_t* row);

}  // namespace orbvis
