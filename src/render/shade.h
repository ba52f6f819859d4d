// The shading model: a land or water pixel's brightness from the angle
// between the point it shows and the Sun. The night side has one constant
// brightness; the day side rises linearly with the cosine of the Sun's
// angle from a terminator brightness to the day brightness. The renderer
// sets the model up once per picture (sun_direction, shade_values_setup)
// and colours each row with the routine of the picture's projection.
#pragma once

#include <cstdint>

#include "scan/view.h"

namespace orbvis {

// Percent to brightness: 100 % gives 255.99, which truncates to 255.
inline constexpr double percent_to_level = 255.99 / 100;

// The shading values of the current picture.
extern int night_shade;    // brightness of the whole night side, 0..255
extern int edge_shade;     // brightness of the day side at the terminator
extern double shade_span;  // day brightness minus edge_shade (may be negative)

// The unit vector toward the Sun (sun_lat, sun_lon) in view coordinates,
// turned by the current view_frame.
void sun_direction(ViewVec& out);

// Computes night_shade, edge_shade and shade_span from day, night, term.
void shade_values_setup();

// The brightness 0..255 of a land or water pixel whose point on the unit
// sphere has dot product d with the Sun's direction.
uint8_t shade_level(double d);

// Colour row y: classes holds wdth PixelClass values, row receives wdth
// RGB triples. inv_x[i] is the view X of column i (orthographic only),
// which grows with i.
void shade_row_orthographic(int y, const uint8_t* classes, const ViewVec& sun_view,
                            const double* inv_x, uint8_t* row);
void shade_row_mercator(int y, const uint8_t* classes, const ViewVec& sun_view, uint8_t* row);
void shade_row_cylindrical(int y, const uint8_t* classes, const ViewVec& sun_view, uint8_t* row);

// Whether the row routines work four doubles at a time (processors with
// AVX2) rather than two; set when the program starts. Both ways give the
// same rows, which the tests check by setting it.
extern bool shade_wide_lanes;

// The same for the map rows y .. y + n - 1 (n from 1 to map_rows_at_once)
// at once, with exactly the results of one row at a time: classes[k] and
// rows[k] belong to row y + k.
inline constexpr int map_rows_at_once = 8;
void shade_rows_mercator(int y, int n, const uint8_t* const* classes, const ViewVec& sun_view,
                         uint8_t* const* rows);
void shade_rows_cylindrical(int y, int n, const uint8_t* const* classes, const ViewVec& sun_view,
                            uint8_t* const* rows);

}  // namespace orbvis
