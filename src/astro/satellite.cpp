#include "astro/satellite.h"

#include <cmath>

#include "astro/sunpos.h"
#include "core/angles.h"

namespace orbvis {

namespace {

// WGS-84.
constexpr double wgs84_a = 6378.137;                 // km
constexpr double wgs84_f = 1.0 / 298.257223563;
constexpr double wgs84_e2 = wgs84_f * (2.0 - wgs84_f);
// The Earth's mean radius, km, for the footprint on a round Earth.
constexpr double mean_radius = 6371.0;
constexpr double radians_per_sidereal_hour = pi / 12.0;

}  // namespace

void teme_to_earth_fixed(const double r[3], int64_t t, double out[3]) {
  const double g = greenwich_sidereal_time(t) * radians_per_sidereal_hour;
  const double c = std::cos(g), s = std::sin(g);
  out[0] = c * r[0] + s * r[1];
  out[1] = -s * r[0] + c * r[1];
  out[2] = r[2];
}

void earth_fixed_to_geodetic(const double r[3], double& lat, double& lon, double& height_km) {
  const double p = std::hypot(r[0], r[1]);
  lon = std::atan2(r[1], r[0]) * rad_to_deg;
  // Fixed-point iteration on the latitude: each pass gains several
  // digits at satellite heights; six leave it far below a metre.
  double phi = std::atan2(r[2], p * (1.0 - wgs84_e2));
  double n = wgs84_a;
  for (int i = 0; i < 6; ++i) {
    const double sp = std::sin(phi);
    n = wgs84_a / std::sqrt(1.0 - wgs84_e2 * sp * sp);
    phi = std::atan2(r[2] + n * wgs84_e2 * sp, p);
  }
  const double sp = std::sin(phi), cp = std::cos(phi);
  n = wgs84_a / std::sqrt(1.0 - wgs84_e2 * sp * sp);
  // Near the poles the height comes from z, elsewhere from the distance
  // to the axis, so neither divides by a cosine near zero.
  height_km = std::fabs(cp) > 0.1 ? p / cp - n : r[2] / sp - n * (1.0 - wgs84_e2);
  lat = phi * rad_to_deg;
}

Satellite satellite_from_set(const TleSet& set) {
  Satellite sat;
  sat.name = set.name;
  sat.catalog_number = set.catalog_number;
  sat.model = sgp4_model(set.elements);
  sat.epoch = tle_epoch_unix(set.elements);
  return sat;
}

GroundPoint satellite_ground_point(const Satellite& sat, int64_t t) {
  GroundPoint g{};
  const double minutes = (static_cast<double>(t) - sat.epoch) / 60.0;
  const Sgp4State s = sgp4_state(sat.model, minutes);
  if (s.error != Sgp4Error::none) {
    g.error = s.error;
    return g;
  }
  double ef[3];
  teme_to_earth_fixed(s.r, t, ef);
  earth_fixed_to_geodetic(ef, g.lat, g.lon, g.height_km);
  return g;
}

double footprint_radius_deg(double height_km) {
  if (!(height_km > 0)) return 0;
  return std::acos(mean_radius / (mean_radius + height_km)) * rad_to_deg;
}

}  // namespace orbvis
