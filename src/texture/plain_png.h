// The quick road for the commonest PNG layout, 8-bit RGB without
// interlacing and without transparency or a colour space of its own (the
// layout of most photographs of the Earth saved as PNG): the image data
// inflated in one piece by libdeflate and its rows unfiltered in place,
// which takes about half the time of libpng's row-by-row reading. For that
// layout libpng gives the same bytes (its RGB output is the data itself),
// so the pictures do not change; every other file, and any file this road
// finds anything wrong with, is left to libpng, which reads it or says
// what is wrong in its own words.
#pragma once

#include <cstdio>

#include "texture/image_file.h"

namespace orbvis {

// Reads the PNG `f` (positioned at its start) into `out` when it has the
// plain layout and reads without a fault: every chunk's checksum right,
// the image data complete with its own checksum right, nothing after it.
// Otherwise returns false with `out` empty; `f` is then somewhere in the
// file. The size the header claims is checked before anything is allocated.
bool read_plain_rgb_png(std::FILE* f, RgbImage& out);

}  // namespace orbvis
