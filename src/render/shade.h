// The shading model: a land or water pixel's brightness from the angle
// between the point it shows and the Sun. The night side has one constant
// brightness; the day side rises linearly with the cosine of the Sun's
// angle from a terminator brightness to the day brightness. The renderer
// sets the model up once per picture (shade_setup) and colours each row
// with the routine of the picture's projection.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/settings.h"
#include "scan/view.h"

namespace orbvis {

// Percent to brightness: 100 % gives 255.99, which truncates to 255.
inline constexpr double percent_to_level = 255.99 / 100;

// Z of the globe's point from q = Z^2 (orthographic shading), by two
// quadratic pieces instead of a square root: a0 + q * (a1 - a2 * q), the
// outer piece where q > globe_z_bend, the rim piece where 0 < q <= bend,
// and 0 where q <= 0. A little high near the rim, 1.0000000002 at the
// centre; every globe picture is shaded from it.
struct GlobeZPiece {
  double a0, a1, a2;
};
inline constexpr double globe_z_bend = 0.13;
inline constexpr GlobeZPiece globe_z_outer = {0.2219037586, 1.153263483, 0.3751672414};
inline constexpr GlobeZPiece globe_z_rim = {0.065372935, 3.56143, 9.637346154};

// The twilight curve (-twilight): the day side at the day brightness,
// then from the terminator the brightness falls as t^3, t = 1 - sin(-h)
// / sin 18 degrees for the Sun's altitude h, to the night brightness where
// the Sun stands 18 degrees down: about 29 % of the way from night to day
// at -6 degrees (civil twilight's end), 3.5 % at -12 (nautical) and 0 at
// -18 (astronomical).
inline constexpr double twilight_sin_depth = 0.30901699437494742;  // sin 18 degrees
// The sines of the Sun's altitudes that -twilightlines draws, and their colour.
inline constexpr double twilight_line_sines[4] = {0, -0.10452846326765347, -0.20791169081775934,
                                                  -0.30901699437494742};  // 0, -6, -12, -18 degrees
inline constexpr uint8_t twilight_line_rgb[3] = {255, 140, 0};             // orange

// The brightness levels of a picture's shading, from its day, night and
// terminator percentages.
struct ShadeLevels {
  int night = 0;     // brightness of the whole night side, 0..255
  int edge = 0;      // brightness of the day side at the terminator
  double span = 0;   // day brightness minus edge (may be negative)
  // With -twilight: the day side is at the day brightness (edge, span 0),
  // the night side rises by the twilight curve from night to night +
  // rise, and the globe takes Z as the true square root (the curve is
  // steep enough to show the quick one's error).
  bool twilight = false;
  double rise = 0;   // edge - night with twilight, else 0
};
ShadeLevels shade_levels(const Settings& settings);

// The unit vector toward the Sun's point (sun_lat, sun_lon, degrees) in
// view coordinates, turned by `view`.
ViewVec sun_direction(const ViewFrame& view, double sun_lat, double sun_lon);

// The brightness 0..255 of a land or water pixel whose point on the unit
// sphere has dot product d with the Sun's direction.
uint8_t shade_level(const ShadeLevels& levels, double d);

// The shading of one picture, set up once before its rows.
struct ShadeSetup {
  int width = 0;              // of the picture, pixels
  ViewFrame view{};
  ViewVec sun{0, 0, 0};       // toward the Sun, view coordinates
  ShadeLevels levels;
  std::vector<double> inv_x;  // orthographic: the view X of every column, growing with it
};
ShadeSetup shade_setup(const Settings& settings, const ViewFrame& view, double sun_lat,
                       double sun_lon);

// Colour row y: classes holds wdth PixelClass values, row receives wdth
// RGB triples.
void shade_row_orthographic(const ShadeSetup& shade, int y, const uint8_t* classes, uint8_t* row);
void shade_row_mercator(const ShadeSetup& shade, int y, const uint8_t* classes, uint8_t* row);
void shade_row_cylindrical(const ShadeSetup& shade, int y, const uint8_t* classes, uint8_t* row);

// The instruction sets the row routines can be run with: one kernel per
// routine, written once against a lane type of one, two or four doubles,
// is built for each set in a file of its own with that set's compiler
// flags. Every set gives the same rows as the plain one, byte for byte.
enum ShadeLanes {
  ShadeLanesPlain,  // one double at a time, plain C++: every processor
  ShadeLanesSse2,   // two doubles to a register (x86-64)
  ShadeLanesAvx2,   // four doubles to a register (x86-64 processors with AVX2)
};

// The sets this build and this processor can run, plain first.
std::span<const ShadeLanes> shade_lanes_available();

// The set in use: chosen when the program starts, the widest one
// available, or the one the environment variable ORBVIS_SHADE_LANES
// names ("plain", "sse2" or "avx2") if it is available.
ShadeLanes shade_lanes();
// Switches to `lanes`; false (and no change) if it is not available.
bool shade_use_lanes(ShadeLanes lanes);
// "plain", "sse2", "avx2".
const char* shade_lanes_name(ShadeLanes lanes);

// The flat colours (flat_colour_row) of whole groups of sixteen pixels
// from column 0, with the set in use, as far as they go; returns the
// first column left to the caller: the last pixels of the row, or from a
// group with a class above PixelGridWater.
int flat_colour_groups(int w, const uint8_t* classes, uint8_t* row);

// The same for the map rows y .. y + n - 1 (n from 1 to map_rows_at_once)
// at once, with exactly the results of one row at a time: classes[k] and
// rows[k] belong to row y + k.
inline constexpr int map_rows_at_once = 8;
void shade_rows_mercator(const ShadeSetup& shade, int y, int n, const uint8_t* const* classes,
                         uint8_t* const* rows);
void shade_rows_cylindrical(const ShadeSetup& shade, int y, int n, const uint8_t* const* classes,
                            uint8_t* const* rows);

}  // namespace orbvis
