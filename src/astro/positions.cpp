#include "astro/positions.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "astro/satellite_catalog.h"
#include "astro/sunpos.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/angles.h"

namespace orbvis {

namespace {

constexpr double seconds_per_day = 86400.0;

// The warped moment is formed in floating point; a large warp or a long
// run can carry it past what the calendar handles (or past int64, where
// the conversion would be undefined), so it stops at the last supported
// second instead.
int64_t warped_time(const Settings& settings, int64_t start_time, int64_t now) {
  const double elapsed = static_cast<double>(now) - static_cast<double>(start_time);
  const double shown = static_cast<double>(start_time) + elapsed * settings.timewarp;
  if (!(shown >= static_cast<double>(earliest_supported_time))) return earliest_supported_time;
  if (shown > static_cast<double>(latest_supported_time)) return latest_supported_time;
  return static_cast<int64_t>(shown);
}

void set_sunrel_viewpoint(const Settings& settings, Positions& p) {
  double lat = p.sun_lat + settings.sun_rel_lat;
  double lon = p.sun_lon + settings.sun_rel_lon;
  OV_ASSERT(lat >= -180 && lat <= 180);
  OV_ASSERT(lon >= -360 && lon <= 360);
  // Past a pole the point lies on the far meridian.
  if (lat > 90) {
    lat = 180 - lat;
    lon += 180;
  } else if (lat < -90) {
    lat = -180 - lat;
    lon += 180;
  }
  if (lon > 180) {
    while (lon > 180) lon -= 360;
  } else if (lon < -180) {
    while (lon < -180) lon += 360;
  }
  p.view_lat = lat;
  p.view_lon = lon;
}

void set_orbit_viewpoint(const Settings& settings, Positions& p) {
  const double t = static_cast<double>(p.time);
  // The phase within the current revolution first: t / period alone
  // overflows for a tiny period, and its sine and cosine are then NaN.
  const double a1 = std::fmod(t, settings.orbit_period) / settings.orbit_period * two_pi;
  const double x = std::cos(a1);
  const double y = std::sin(a1);
  const double z = 0.0;

  const double a2 = settings.orbit_inclination * deg_to_rad;
  const double y1 = y * std::cos(a2) - z * std::sin(a2);
  const double z1 = y * std::sin(a2) + z * std::cos(a2);

  // The Earth turns under the orbit once a day.
  const double a3 = t / seconds_per_day * two_pi;
  const double x2 = x * std::cos(a3) + y1 * std::sin(a3);
  const double y2 = y1 * std::cos(a3) - x * std::sin(a3);

  p.view_lat = std::asin(z1) * rad_to_deg;
  p.view_lon = std::atan2(y2, x2) * rad_to_deg;
}

// Above the point under the satellite; where the model gives no position
// (a warning, once) the view stays where it was.
void set_satellite_viewpoint(const Settings& settings, PictureClock& clock, Positions& p) {
  if (clock.have_satellite_view) {
    p.view_lat = clock.satellite_view_lat;
    p.view_lon = clock.satellite_view_lon;
  }
  if (!settings.run.satellite_catalog || !settings.run.satellite_catalog->view) return;
  const GroundPoint g = catalog_ground_point(*settings.run.satellite_catalog->view, p.time);
  if (g.error != Sgp4Error::none) return;
  p.view_lat = clock.satellite_view_lat = g.lat;
  p.view_lon = clock.satellite_view_lon = g.lon;
  clock.have_satellite_view = true;
}

// One coordinate of the random sample: -1.0 to 1.0 in steps of 0.0001.
double random_coordinate() { return static_cast<double>(random() % 20001) * 0.0001 - 1.0; }

void set_random_viewpoint(Positions& p) {
  double px, py, pz, s;
  // Rejection keeps the points in a shell of the unit ball, so that once
  // projected onto the sphere they are spread evenly. The three draws are
  // taken in this order from the one sequence the stars draw from next.
  do {
    px = random_coordinate();
    py = random_coordinate();
    pz = random_coordinate();
    s = px * px + py * py + pz * pz;
  } while (s > 1.0 || s < 0.01);
  random_point_lat_lon(px, py, pz, p.view_lat, p.view_lon);
}

}  // namespace

int64_t system_clock_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

Positions given_positions(const Settings& settings) {
  Positions p;
  p.time = settings.fixed_time;
  p.sun_lat = settings.sun_lat;
  p.sun_lon = settings.sun_lon;
  p.view_lat = settings.view_lat;
  p.view_lon = settings.view_lon;
  p.rot = settings.rot;
  return p;
}

void random_point_lat_lon(double px, double py, double pz, double& lat_out, double& lon_out) {
  const double m = std::sqrt(px * px + py * py + pz * pz);
  px /= m;
  py /= m;
  pz /= m;
  const double c = std::sqrt(1.0 - py * py);
  lat_out = std::atan2(py, c) * rad_to_deg;
  // On the polar axis every longitude is the same point; dividing by c = 0
  // there would give 0/0. atan2 of the unscaled pair is the sample's own
  // longitude, 0 for the axis itself.
  lon_out = c == 0.0 ? std::atan2(px, pz) * rad_to_deg : std::atan2(px / c, pz / c) * rad_to_deg;
}

Positions picture_positions(const Settings& settings, PictureClock& clock) {
  Positions p = given_positions(settings);
  if (settings.fixed_time == 0 && !settings.moment_fixed) {
    const int64_t now = clock.read();
    if (clock.start_time == 0) {
      clock.start_time = now;
      p.time = now;
    } else {
      p.time = warped_time(settings, clock.start_time, now);
    }
  }

  if (settings.track_sun) subsolar_point(p.time, p.sun_lat, p.sun_lon);

  switch (settings.viewpoint_kind) {
    case ViewpointFixed:
      break;
    case ViewpointSunrel:
      set_sunrel_viewpoint(settings, p);
      break;
    case ViewpointOrbit:
      set_orbit_viewpoint(settings, p);
      break;
    case ViewpointRandom:
      set_random_viewpoint(p);
      break;
    case ViewpointMoon:
      sublunar_point(p.time, p.view_lat, p.view_lon);
      break;
    case ViewpointSatellite:
      set_satellite_viewpoint(settings, clock, p);
      break;
  }

  if (settings.rot_galactic) p.rot = p.sun_lat * std::sin((p.view_lon - p.sun_lon) * deg_to_rad);
  return p;
}

}  // namespace orbvis
