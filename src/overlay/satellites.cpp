/*
 * Computes, for each shown satellite with a valid position, a marker and optionally its ground
 * track and footprint. Both lines start as lists of latitudes and longitudes, which LineWalk
 * rotates into the view and turns into pixel pieces, cut at the globe's limb or the map's edge. A
 * NaN coordinate stands for a break in the line. The walk carries the previous point and the open
 * piece from one point to the next, so points must come in order and finish must follow the last
 * one. Lines leave here as pixels, markers still in degrees.
 */
#include "overlay/satellites.h"

#include <cmath>

#include "astro/satellite_catalog.h"
#include "core/angles.h"
#include "core/time_range.h"
#include "scan/view.h"

namespace orbvis {

namespace {

// Seconds between the points of a ground track: about 150 km for a low
// orbit, short enough that the straight pieces follow the curve.
constexpr int64_t track_step = 20;
// Degrees of azimuth between the points of a footprint.
constexpr int footprint_step = 2;

// Rounds down rather than towards zero, so -0.5 becomes -1 and pixel 0 is no wider than the
// others. NaN fails the first test and gives -30000.
int to_pixel(double v) {
  if (!(v > -30000)) return -30000;
  if (v > 30000) return 30000;
  return static_cast<int>(std::floor(v));
}

// Builds the pieces of one line point by point.
struct LineWalk {
  LineWalk(const ViewFrame& v, Projection p, std::vector<std::vector<PixelPoint>>& o)
      : view(v), proj(p), out(o) {}
  // The view and the output list are held by reference, so both must outlive the walk.
  const ViewFrame& view;
  Projection proj;
  std::vector<std::vector<PixelPoint>>& out;
  bool have_last = false;
  // The globe path remembers the last point here, the map path in last_u and last_v; proj is fixed
  // for a walk, so only one of the two is in use.
  ViewVec last{};
  double last_u = 0, last_v = 0;
  std::vector<PixelPoint> piece;

  PixelPoint pixel_of(double u, double v) const {
    return {to_pixel(pixel_x(view, u)), to_pixel(pixel_y(view, v))};
  }

  ViewVec view_of(double lat, double lon) const {
    const double phi = lat * deg_to_rad, lambda = lon * deg_to_rad;
    return view_rotate(view, std::sin(lambda) * std::cos(phi), std::sin(phi),
                       std::cos(lambda) * std::cos(phi));
  }

  // Moves the open piece to the output. A piece with a single point has no segment to draw and is
  // dropped.
  void finish() {
    if (piece.size() >= 2) out.push_back(piece);
    piece.clear();
  }
  // Skips a point that falls on the same pixel as the one before, so a line that stays within one
  // pixel ends up with one point and is dropped by finish.
  void add(PixelPoint p) {
    if (piece.empty() || piece.back().x != p.x || piece.back().y != p.y) piece.push_back(p);
  }
  // Forgetting the last point matters as much as closing the piece: otherwise the next point would
  // be joined to the one before the gap at the limb or edge.
  void gap() {
    finish();
    have_last = false;
  }

  void globe(const ViewVec& p) {
    const bool seen = p.Z > 0;
    if (have_last) {
      const bool last_seen = last.Z > 0;
      if (seen != last_seen) {
        // Where the segment meets the limb, pushed out onto the circle.
        const double s = last.Z / (last.Z - p.Z);
        // s is the fraction of the segment at which Z reaches 0: from Z = 0.2 to Z = -0.6 it is
        // 0.25. One end is above 0 and the other is not, so the divisor is never zero.
        const double x = last.X + s * (p.X - last.X), y = last.Y + s * (p.Y - last.Y);
        const double r = std::hypot(x, y);
        // The straight segment cuts inside the sphere, so its crossing lies within the unit
        // circle; dividing by r moves it out to radius 1. At r = 0 there is no direction to push
        // in.
        const PixelPoint limb = r > 0 ? pixel_of(x / r, y / r) : pixel_of(x, y);
        if (last_seen) {
          add(limb);
          finish();
        } else {
          // Coming into view, the limb point opens a new piece and the visible point follows it
          // below.
          add(limb);
        }
      }
    }
    if (seen) add(pixel_of(p.X, p.Y));
    last = p;
    have_last = true;
  }

  void map(const ViewVec& p) {
    const double u = std::atan2(p.X, p.Z), v = map_v(p.Y, proj);
    if (have_last) {
      const double du = u - last_u;
      // A step of more than half a turn is taken as the short way round across the edge, so
      // successive points must lie less than half a turn apart.
      if (std::fabs(du) > pi) {
        // Across the map's edge: to the edge, then on from the other one.
        const double edge = du > 0 ? -pi : pi;
        // Unwraps u past the edge to interpolate: from 3.0 to -3.1, u_next is about 3.18 and the
        // edge at pi is reached at s of about 0.77.
        const double u_next = du > 0 ? u - two_pi : u + two_pi;
        const double s = (edge - last_u) / (u_next - last_u);
        const double v_edge = last_v + s * (v - last_v);
        add(pixel_of(edge, v_edge));
        finish();
        add(pixel_of(-edge, v_edge));
      }
    }
    add(pixel_of(u, v));
    last_u = u;
    last_v = v;
    have_last = true;
  }

  void point(double lat, double lon) {
    if (!std::isfinite(lat) || !std::isfinite(lon)) {
      gap();
      return;
    }
    const ViewVec p = view_of(lat, lon);
    if (proj == ProjectionOrthographic)
      globe(p);
    else
      map(p);
  }
};

// The point at angular distance `rho` (radians) from (lat, lon) toward
// azimuth `az` (radians from north), degrees.
void destination(double lat, double lon, double rho, double az, double& out_lat, double& out_lon) {
  // Solves the spherical triangle with the pole: s is the sine of the new latitude, and dl the
  // change in longitude.
  const double phi = lat * deg_to_rad;
  const double s = std::sin(phi) * std::cos(rho) + std::cos(phi) * std::sin(rho) * std::cos(az);
  // Rounding can carry s just past 1 or -1, where asin would return NaN and break the footprint.
  const double phi2 = std::asin(std::fmax(-1.0, std::fmin(1.0, s)));
  const double dl = std::atan2(std::sin(az) * std::sin(rho) * std::cos(phi),
                               std::cos(rho) - std::sin(phi) * s);
  out_lat = phi2 * rad_to_deg;
  // Brings the longitude back to -180 to 180: 170 plus 20 becomes -170.
  out_lon = std::remainder(lon + dl * rad_to_deg, 360.0);
}

std::string label_of(const Satellite& sat) {
  return sat.name.empty() ? std::to_string(sat.catalog_number) : sat.name;
}

}  // namespace

// Also the null check for the catalog, which satellite_overlay relies on before it dereferences
// the pointer.
bool satellites_wanted(const Settings& s) {
  return s.run.satellite_catalog && !s.run.satellite_catalog->shown.empty();
}

void add_ground_line(const ViewFrame& view, const std::vector<double>& lat,
                     const std::vector<double>& lon, Projection proj,
                     std::vector<std::vector<PixelPoint>>& out) {
  LineWalk walk(view, proj, out);
  for (std::size_t i = 0; i < lat.size() && i < lon.size(); ++i) walk.point(lat[i], lon[i]);
  walk.finish();
}

SatelliteOverlay satellite_overlay(const Settings& s, const ViewFrame& view, int64_t t) {
  SatelliteOverlay out;
  if (!satellites_wanted(s)) return out;
  for (const CatalogSatellite& cs : s.run.satellite_catalog->shown) {
    const GroundPoint g = catalog_ground_point(cs, t);
    // Without a position at t the satellite is left out entirely, track and footprint included.
    if (g.error != Sgp4Error::none) continue;

    if (s.sattrack > 0) {
      std::vector<double> lat, lon;
      // sattrack counts minutes to either side of t: 10 gives dt from -600 to 600, which is 61
      // points with t itself in the middle.
      const int64_t span = int64_t{s.sattrack} * 60;
      for (int64_t dt = -span; dt <= span; dt += track_step) {
        // Earth's turning is known within the supported times only: the
        // track stops where they end, as at a model error.
        if (t + dt < earliest_supported_time || t + dt > latest_supported_time) {
          // The NaN pair keeps the two lists in step and makes the walk break the line here
          // instead of bridging the hole.
          lat.push_back(NAN);
          lon.push_back(NAN);
          continue;
        }
        const GroundPoint p = satellite_ground_point(cs.sat, t + dt);
        lat.push_back(p.error == Sgp4Error::none ? p.lat : NAN);
        lon.push_back(p.error == Sgp4Error::none ? p.lon : NAN);
      }
      add_ground_line(view, lat, lon, s.proj, out.lines);
    }
    if (s.satfootprint) {
      const double rho = footprint_radius_deg(g.height_km) * deg_to_rad;
      if (rho > 0) {
        std::vector<double> lat, lon;
        // 360 is included on purpose: it repeats the point at azimuth 0 and so closes the ring.
        for (int az = 0; az <= 360; az += footprint_step) {
          double a = 0, b = 0;
          destination(g.lat, g.lon, rho, az * deg_to_rad, a, b);
          lat.push_back(a);
          lon.push_back(b);
        }
        add_ground_line(view, lat, lon, s.proj, out.lines);
      }
    }
    out.markers.push_back(MarkerInfo{static_cast<float>(g.lat), static_cast<float>(g.lon),
                                     label_of(cs.sat), MarkerAlignDefault});
  }
  return out;
}

}  // namespace orbvis
