// The per-picture view: the rotation that brings the viewing position to
// the centre of the picture and turns it by the viewing rotation, and the
// three projections (orthographic, Mercator, central cylindrical) from view
// coordinates to projected (u, v) and to pixel coordinates. Pixel (i, j) is
// the unit square from (i, j) to (i + 1, j + 1); rows grow downward.
#pragma once

#include "core/angles.h"
#include "core/settings.h"

namespace orbvis {
// Projected v of the unreachable poles in the map projections.
inline constexpr double pole_v = 1000000.0;
// Upper bound of pixels_per_unit (reached only at magnifications beyond
// about 1e295).
inline constexpr double max_pixels_per_unit = 1e300;

struct ViewFrame {
  double view_lat, view_lon; // the centre of the view, degrees
  double lat_cos, lat_sin;   // of view_lat
  double lon_cos, lon_sin;   // of view_lon
  double rot_cos, rot_sin;   // of rot
  double pixels_per_unit;    // pixels per unit of projected coordinates
  double origin_x, origin_y; // pixel position of projected (0, 0)
  double units_per_pixel;    // 1 / pixels_per_unit
};

// View coordinates: X right, Y up, Z toward the viewer.
struct ViewVec {
  double X, Y, Z;
};

// The view of a picture of these settings (projection, size, shift,
// magnification) centred on (view_lat, view_lon) and turned by `rot`
// (degrees), as the picture's positions give them.
ViewFrame make_view_frame(const Settings& settings, double view_lat, double view_lon, double rot);

// Rotates an Earth unit vector (x toward 0N 90E, y north, z toward 0N 0E)
// into view coordinates with the view frame: about the polar axis by the
// view longitude, about the new x axis by the view latitude, about the
// line of sight by the rotation.
inline ViewVec view_rotate(const ViewFrame& f, double x, double y, double z) {
  const double x1 = x * f.lon_cos - z * f.lon_sin;
  const double z1 = x * f.lon_sin + z * f.lon_cos;
  const double y1 = y * f.lat_cos - z1 * f.lat_sin;
  const double Z = y * f.lat_sin + z1 * f.lat_cos;
  const double X = x1 * f.rot_cos - y1 * f.rot_sin;
  const double Y = x1 * f.rot_sin + y1 * f.rot_cos;
  return ViewVec{X, Y, Z};
}

// The map projections' v of a view Y (or of a seam crossing's y):
// +-1,000,000 at the poles, else Mercator ln(tan(asin(Y)/2 + pi/4)) or
// cylindrical tan(asin(Y)). The template serves loops over many points
// of one picture, whose projection does not change.
double map_v(double Y, Projection proj);
template <Projection P>
double map_v(double Y);

// Projected to pixel coordinates.
inline double pixel_x(const ViewFrame& f, double u) { return f.origin_x + f.pixels_per_unit * u; }
inline double pixel_y(const ViewFrame& f, double v) { return f.origin_y - f.pixels_per_unit * v; }

}  // namespace orbvis
