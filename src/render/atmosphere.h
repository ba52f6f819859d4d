// The atmosphere's rim on the globe (-atmosphere): a thin blue glow in the
// space pixels just outside the disc, atmosphere_width of the radius wide,
// fading outward, bright where the Sun is up at the nearest point of the
// limb and gone where it is more than about 9 degrees down. It is laid
// over the stars and never over the Earth.
#pragma once

#include <cstdint>
#include <string>

#include "render/shade.h"

namespace orbvis {

inline constexpr double atmosphere_width = 0.015;               // of the globe's radius
inline constexpr float atmosphere_rgb[3] = {110, 165, 255};     // the glow at its brightest

// Whether the pictures of `setting` (the -atmosphere word or resource:
// "on", "off", or empty for "with -daymap") have the rim.
bool atmosphere_on(const std::string& setting, bool daymap);

// How bright the glow is (0 .. 1) at view distance r from the disc's
// centre, where the sine of the Sun's altitude at the nearest limb point
// is s.
float atmosphere_glow(double r, double s);

// Lays the rim into row y (RGB triples) of the globe `shade` was set up
// for, over its space and star pixels (classes as the row's).
void atmosphere_row(const ShadeSetup& shade, int y, const uint8_t* classes, uint8_t* row);

}  // namespace orbvis
