// The point under a satellite: the ISS against python3-sgp4 with the same
// sidereal time and ellipsoid (tests/data/sgp4/iss_track.txt), the
// geodetic conversion at known points, and the footprint's size.
#include "astro/satellite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace orbvis {
namespace {

const std::string data_dir = std::string(ORBVIS_SOURCE_DIR) + "/tests/data/";

Satellite read_iss() {
  std::ifstream in(data_dir + "iss.tle");
  std::string name, l1, l2;
  std::getline(in, name);
  std::getline(in, l1);
  std::getline(in, l2);
  TleSet set{};
  set.name = name;
  int bad = 0;
  EXPECT_EQ(tle_parse(l1, l2, true, set, bad), nullptr);
  return satellite_from_set(set);
}

TEST(SatelliteGroundPoint, IssMatchesTheOracle) {
  const Satellite iss = read_iss();
  std::ifstream in(data_dir + "sgp4/iss_track.txt");
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    int64_t t = 0;
    double lat = 0, lon = 0, h = 0;
    words >> t >> lat >> lon >> h;
    const GroundPoint g = satellite_ground_point(iss, t);
    ASSERT_EQ(g.error, Sgp4Error::none);
    // 1e-5 degrees is about a metre on the ground.
    EXPECT_NEAR(g.lat, lat, 1e-5) << t;
    EXPECT_NEAR(g.lon, lon, 1e-5) << t;
    EXPECT_NEAR(g.height_km, h, 1e-3) << t;
    rows++;
  }
  EXPECT_EQ(rows, 9);
}

TEST(SatelliteGroundPoint, GeodeticAtKnownPoints) {
  struct Case {
    double r[3];
    double lat, lon, h;
  } cases[] = {
      {{6378.137 + 400, 0, 0}, 0, 0, 400},
      {{0, -(6378.137 + 35786), 0}, 0, -90, 35786},
      {{0, 0, 6356.752314245 + 500}, 90, 0, 500},  // on the axis: height from z
      {{0, 0, -6356.752314245}, -90, 0, 0},
      {{-7000, 0, 0}, 0, 180, 7000 - 6378.137},
  };
  for (const Case& c : cases) {
    double lat, lon, h;
    earth_fixed_to_geodetic(c.r, lat, lon, h);
    EXPECT_NEAR(lat, c.lat, 1e-9);
    EXPECT_NEAR(lon, c.lon, 1e-9);
    EXPECT_NEAR(h, c.h, 1e-6);
  }
  // 45 degrees geodetic at 1000 km, built from the ellipsoid's formulas.
  const double f = 1 / 298.257223563, e2 = f * (2 - f), a = 6378.137;
  const double phi = 45 * 0.017453292519943295, lam = 30 * 0.017453292519943295;
  const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  const double r[3] = {(n + 1000) * std::cos(phi) * std::cos(lam),
                       (n + 1000) * std::cos(phi) * std::sin(lam),
                       (n * (1 - e2) + 1000) * std::sin(phi)};
  double lat, lon, h;
  earth_fixed_to_geodetic(r, lat, lon, h);
  EXPECT_NEAR(lat, 45, 1e-9);
  EXPECT_NEAR(lon, 30, 1e-9);
  EXPECT_NEAR(h, 1000, 1e-6);
}

TEST(SatelliteGroundPoint, ModelErrorsComeBackAsValues) {
  // A set far past its decay: the point is an error, not a NaN.
  TleSet set{};
  int bad = 0;
  ASSERT_EQ(tle_parse("1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534",
                      "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708",
                      false, set, bad),
            nullptr);
  const Satellite sat = satellite_from_set(set);
  const GroundPoint g = satellite_ground_point(sat, static_cast<int64_t>(sat.epoch) + 3600);
  EXPECT_NE(g.error, Sgp4Error::none);
  EXPECT_EQ(g.lat, 0);
  // Centuries away the terms overflow or fail; never a NaN.
  for (double years : {-300.0, 300.0, 5000.0}) {
    const GroundPoint far =
        satellite_ground_point(read_iss(), static_cast<int64_t>(1.5e9 + years * 3.15e7));
    EXPECT_TRUE(far.error != Sgp4Error::none || (std::isfinite(far.lat) && std::isfinite(far.lon)));
  }
}

TEST(SatelliteFootprint, RadiusOfTheVisibleCircle) {
  EXPECT_NEAR(footprint_radius_deg(408), std::acos(6371.0 / 6779.0) * 57.29577951308232, 1e-12);
  EXPECT_NEAR(footprint_radius_deg(35786), 81.3, 0.05);  // geostationary
  EXPECT_EQ(footprint_radius_deg(0), 0);
  EXPECT_EQ(footprint_radius_deg(-5), 0);
  EXPECT_EQ(footprint_radius_deg(NAN), 0);
}

}  // namespace
}  // namespace orbvis
