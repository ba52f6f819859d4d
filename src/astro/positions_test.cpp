// The per-picture time, Sun and viewpoint, run against a fake clock so
// that the time warp can be followed picture by picture without sleeping.
#include "astro/positions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "astro/sunpos.h"
#include "core/settings.h"
#include "support/test_names.h"

namespace orbvis {
namespace {

int64_t fake_now = 0;
int clock_reads = 0;
int64_t fake_clock() {
  ++clock_reads;
  return fake_now;
}

// The settings of the pictures, the run's clock, and the positions of the
// last picture drawn.
class PicturePositions : public testing::Test {
 protected:
  void SetUp() override {
    settings = default_settings();
    settings.track_sun = false;
    settings.viewpoint_kind = ViewpointFixed;
    fake_now = 1700000000;
    clock_reads = 0;
  }
  // The next picture of the run.
  void update_positions() { picture = picture_positions(settings, clock); }
  // One picture at clock reading `t`, as the first of the run.
  void first_picture_at(int64_t t) {
    clock.start_time = 0;
    fake_now = t;
    update_positions();
  }

  Settings settings;
  PictureClock clock{fake_clock};
  Positions picture;
};

TEST_F(PicturePositions, FirstPictureShowsTheClockAndLaterOnesAreWarped) {
  settings.timewarp = 60;
  update_positions();
  EXPECT_EQ(picture.time, 1700000000);
  EXPECT_EQ(clock.start_time, 1700000000);
  // A minute of real time is an hour of shown time.
  fake_now += 60;
  update_positions();
  EXPECT_EQ(picture.time, 1700000000 + 3600);
  fake_now += 60;
  update_positions();
  EXPECT_EQ(picture.time, 1700000000 + 7200);
  EXPECT_EQ(clock.start_time, 1700000000);
}

TEST_F(PicturePositions, OnePictureIsNeverWarped) {
  settings.timewarp = 1000;
  update_positions();
  EXPECT_EQ(picture.time, 1700000000);
}

struct WarpCase {
  int64_t start;    // clock at the first picture
  int64_t elapsed;  // real seconds to the second picture, may be negative
  double warp;
  int64_t want;
};

class TimeWarp : public PicturePositions, public testing::WithParamInterface<WarpCase> {};

TEST_P(TimeWarp, SecondPicture) {
  const WarpCase& c = GetParam();
  settings.timewarp = c.warp;
  first_picture_at(c.start);
  fake_now = c.start + c.elapsed;
  update_positions();
  EXPECT_EQ(picture.time, c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeWarp,
    testing::Values(
        WarpCase{1700000000, 300, 1.0, 1700000300},
        // Fractions are cut off toward zero, on either side of 1970.
        WarpCase{1700000000, 3, 0.5, 1700000001},
        WarpCase{-1000, 3, 0.5, -998},
        WarpCase{-1000, -3, 0.5, -1001},
        // A clock set back runs the shown time backwards from the start.
        WarpCase{1700000000, -60, 60.0, 1700000000 - 3600},
        // Past the calendar's range (or int64's) the time stops at its ends.
        WarpCase{1700000000, 60, 1e10, latest_supported_time},
        WarpCase{1700000000, 60, 1e300, latest_supported_time},
        WarpCase{1700000000, -60, 1e300, earliest_supported_time}),
    orbvis_test::case_names([](const WarpCase& c) {
      return "start " + std::to_string(c.start) + " elapsed " + std::to_string(c.elapsed) +
             " warp " + orbvis_test::num(c.warp);
    }));

TEST_F(PicturePositions, HugeWarpStillGivesSunAndMoon) {
  settings.timewarp = 1e300;
  settings.track_sun = true;
  settings.viewpoint_kind = ViewpointMoon;
  update_positions();
  fake_now += 1;
  update_positions();
  EXPECT_EQ(picture.time, latest_supported_time);
  EXPECT_LE(std::fabs(picture.sun_lat), 23.4406);
  EXPECT_LE(std::fabs(picture.view_lat), 28.6);
}

TEST_F(PicturePositions, FixedTimeIgnoresClockAndWarp) {
  settings.fixed_time = 946684800;
  settings.timewarp = 1000;
  settings.track_sun = true;
  for (int i = 0; i < 3; ++i) {
    update_positions();
    EXPECT_EQ(picture.time, 946684800);
    fake_now += 300;
  }
  EXPECT_EQ(clock_reads, 0);
  EXPECT_EQ(clock.start_time, 0);
  EXPECT_NEAR(picture.sun_lat, -23.073, 0.001);
  EXPECT_NEAR(picture.sun_lon, -179.22, 0.01);
}

TEST_F(PicturePositions, SunIsTrackedOnlyWhenAsked) {
  settings.sun_lat = 12.5;
  settings.sun_lon = -45;
  update_positions();
  EXPECT_EQ(picture.sun_lat, 12.5);
  EXPECT_EQ(picture.sun_lon, -45);

  settings.track_sun = true;
  update_positions();
  double lat, lon;
  subsolar_point(picture.time, lat, lon);
  EXPECT_EQ(picture.sun_lat, lat);
  EXPECT_EQ(picture.sun_lon, lon);
}

TEST_F(PicturePositions, FixedAndMoonViewpoints) {
  settings.view_lat = 51.5;
  settings.view_lon = -0.1;
  update_positions();
  EXPECT_EQ(picture.view_lat, 51.5);
  EXPECT_EQ(picture.view_lon, -0.1);

  settings.viewpoint_kind = ViewpointMoon;
  first_picture_at(1704067200);
  EXPECT_NEAR(picture.view_lat, 12.910, 0.001);
  EXPECT_NEAR(picture.view_lon, 58.52, 0.01);
}

struct SunrelCase {
  double sun_lat, sun_lon, rel_lat, rel_lon;
  double want_lat, want_lon;
};

class SunRelative : public PicturePositions, public testing::WithParamInterface<SunrelCase> {};

TEST_P(SunRelative, FoldsOverThePolesAndWrapsTheLongitude) {
  const SunrelCase& c = GetParam();
  settings.viewpoint_kind = ViewpointSunrel;
  settings.sun_lat = c.sun_lat;
  settings.sun_lon = c.sun_lon;
  settings.sun_rel_lat = c.rel_lat;
  settings.sun_rel_lon = c.rel_lon;
  update_positions();
  EXPECT_EQ(picture.view_lat, c.want_lat);
  EXPECT_EQ(picture.view_lon, c.want_lon);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SunRelative,
    testing::Values(SunrelCase{10, 20, 5, -30, 15, -10},
                    // Past the north pole: the far meridian, wrapped.
                    SunrelCase{20, 10, 80, 0, 80, -170},
                    SunrelCase{23, 170, 90, 180, 67, 170},
                    SunrelCase{90, 0, 90, 0, 0, 180},
                    // Past the south pole.
                    SunrelCase{-30, 0, -90, 0, -60, 180},
                    SunrelCase{-90, -180, -90, -180, 0, -180},
                    // Wrapping; exactly +-180 stays.
                    SunrelCase{20, 170, 0, 20, 20, -170},
                    SunrelCase{-20, -170, 0, -10, -20, -180},
                    SunrelCase{0, 180, 0, 0, 0, 180},
                    SunrelCase{0, 180, 0, 180, 0, 0},
                    SunrelCase{0, -180, 0, -180, 0, 0}),
    orbvis_test::case_names([](const SunrelCase& c) {
      return "sun " + orbvis_test::num(c.sun_lat) + " " + orbvis_test::num(c.sun_lon) +
             " relative " + orbvis_test::num(c.rel_lat) + " " + orbvis_test::num(c.rel_lon);
    }));

TEST_F(PicturePositions, SunRelativeFollowsTheTrackedSun) {
  settings.viewpoint_kind = ViewpointSunrel;
  settings.track_sun = true;
  settings.sun_rel_lon = 90;
  first_picture_at(961588800);  // 2000-06-21 12:00, the Sun near 23.44 N, 0.457 E
  EXPECT_EQ(picture.view_lat, picture.sun_lat);
  EXPECT_NEAR(picture.view_lon, 90.457, 0.01);
}

TEST_F(PicturePositions, SunRelativeOutOfRangeIsAnAssertionStop) {
  settings.viewpoint_kind = ViewpointSunrel;
  settings.sun_lat = 100;  // beyond what -sunpos accepts
  settings.sun_rel_lat = 90;
  EXPECT_DEATH(update_positions(), "Failed assertion lat >= -180 && lat <= 180 at line [0-9]+ of `positions.cpp'");
  settings.sun_lat = 0;
  settings.sun_rel_lat = 0;
  settings.sun_lon = 200;
  settings.sun_rel_lon = 180;
  EXPECT_DEATH(update_positions(), "Failed assertion lon >= -360 && lon <= 360 at line [0-9]+ of `positions.cpp'");
}

struct OrbitCase {
  double period_hours, inclination;
  int64_t t;
  double want_lat, want_lon;
};

class Orbit : public PicturePositions, public testing::WithParamInterface<OrbitCase> {};

TEST_P(Orbit, ViewpointAtTime) {
  const OrbitCase& c = GetParam();
  settings.viewpoint_kind = ViewpointOrbit;
  settings.orbit_period = c.period_hours * 3600;
  settings.orbit_inclination = c.inclination;
  first_picture_at(c.t);
  // Near the poles asin turns rounding of the order of 1e-13 into 1e-5
  // degrees.
  EXPECT_NEAR(picture.view_lat, c.want_lat, 1e-4);
  EXPECT_GE(picture.view_lon, -180);
  EXPECT_LE(picture.view_lon, 180);
  if (!std::isnan(c.want_lon)) {
    EXPECT_NEAR(std::remainder(picture.view_lon - c.want_lon, 360.0), 0.0, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Orbit,
    testing::Values(
        // The phase is tied to the epoch: over 0 N 0 E at t = 0.
        OrbitCase{1.5, 51.6, 0, 0, 0},
        // Inclination 0 stays on the equator; half of a 12-hour orbit
        // less a quarter turn of the Earth puts it at 90 E.
        OrbitCase{12, 0, 21600, 0, 90},
        OrbitCase{1.5, 0, 1700000123, 0, std::nan("")},
        // (NaN: any longitude.) Inclination 90 reaches the pole a quarter period in (and past
        // any whole number of periods); -90 the south pole.
        OrbitCase{2, 90, 1800, 90, std::nan("")},
        OrbitCase{2, 90, 7200 * 1000 + 1800, 90, std::nan("")},
        OrbitCase{2, -90, 1800, -90, std::nan("")},
        // A 24-hour equatorial orbit turns with the Earth.
        OrbitCase{24, 0, 3600, 0, 0}, OrbitCase{24, 0, 43200, 0, 0},
        OrbitCase{24, 0, 1700000000, 0, 0}),
    orbvis_test::case_names([](const OrbitCase& c) {
      return "period " + orbvis_test::num(c.period_hours) + " inclination " +
             orbvis_test::num(c.inclination) + " t " + std::to_string(c.t);
    }));

TEST_F(PicturePositions, OrbitReachesItsInclination) {
  settings.viewpoint_kind = ViewpointOrbit;
  settings.orbit_period = 5400;
  settings.orbit_inclination = 51.6;
  double highest = -90, lowest = 90;
  for (int64_t t = 1700000000; t < 1700000000 + 5400; t += 10) {
    first_picture_at(t);
    highest = std::fmax(highest, picture.view_lat);
    lowest = std::fmin(lowest, picture.view_lat);
  }
  EXPECT_NEAR(highest, 51.6, 0.01);
  EXPECT_NEAR(lowest, -51.6, 0.01);
}

// Every period the position specifier accepts, from the shortest to the
// longest, gives a position on the globe at any moment: the time is taken
// modulo the period before it becomes an angle.
TEST_F(PicturePositions, OrbitOfAnyAcceptedPeriodStaysOnTheGlobe) {
  const double periods_hours[] = {1e-303, 4.9e-324, 1e-12, 1e300};
  const int64_t times[] = {0, 1, 1700000000, -12212553600, 253402300799};
  settings.viewpoint_kind = ViewpointOrbit;
  settings.orbit_inclination = 51.6;
  for (double hours : periods_hours) {
    for (int64_t t : times) {
      SCOPED_TRACE(testing::Message() << hours << " hours at " << t);
      settings.orbit_period = hours * 3600;
      first_picture_at(t);
      EXPECT_TRUE(std::isfinite(picture.view_lat) && std::fabs(picture.view_lat) <= 51.6 + 1e-9)
          << picture.view_lat;
      EXPECT_TRUE(std::isfinite(picture.view_lon) && std::fabs(picture.view_lon) <= 180)
          << picture.view_lon;
    }
  }
}

struct GalacticCase {
  double sun_lat, sun_lon, view_lon;
  double want_rot;
};

class Galactic : public PicturePositions, public testing::WithParamInterface<GalacticCase> {};

TEST_P(Galactic, RotationFromTheSunsLatitude) {
  const GalacticCase& c = GetParam();
  settings.rot_galactic = true;
  settings.rot = 999;
  settings.sun_lat = c.sun_lat;
  settings.sun_lon = c.sun_lon;
  settings.view_lon = c.view_lon;
  update_positions();
  EXPECT_NEAR(picture.rot, c.want_rot, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, Galactic,
                         testing::Values(GalacticCase{23, 10, 100, 23}, GalacticCase{23, 10, -80, -23},
                                         GalacticCase{23, 10, 10, 0}, GalacticCase{-23, 170, -100, -23},
                                         GalacticCase{20, 0, 30, 10}),
    orbvis_test::case_names([](const GalacticCase& c) {
      return "sun " + orbvis_test::num(c.sun_lat) + " " + orbvis_test::num(c.sun_lon) + " view " +
             orbvis_test::num(c.view_lon);
    }));

TEST_F(PicturePositions, RotationKeptWithoutTheGalacticRule) {
  settings.rot = 33;
  settings.sun_lat = 23;
  settings.view_lon = 90;
  update_positions();
  EXPECT_EQ(picture.rot, 33);
}

TEST_F(PicturePositions, RandomViewpointIsRedrawnEveryPictureAndSpreadEvenly) {
  settings.viewpoint_kind = ViewpointRandom;
  settings.fixed_time = 946684800;  // even with the time standing still
  srandom(12345);
  const int n = 4000;
  int near_equator = 0, first_quadrant = 0, repeats = 0;
  double last_lat = 1000, last_lon = 1000;
  for (int i = 0; i < n; ++i) {
    update_positions();
    const double lat = picture.view_lat, lon = picture.view_lon;
    ASSERT_GE(lat, -90);
    ASSERT_LE(lat, 90);
    ASSERT_GE(lon, -180);
    ASSERT_LE(lon, 180);
    if (lat == last_lat && lon == last_lon) ++repeats;
    last_lat = lat;
    last_lon = lon;
    // Half of the sphere's area lies within 30 degrees of the equator.
    if (std::fabs(lat) < 30) ++near_equator;
    if (lon >= 0 && lon < 90) ++first_quadrant;
  }
  EXPECT_EQ(repeats, 0);
  EXPECT_NEAR(near_equator / double(n), 0.5, 0.03);
  EXPECT_NEAR(first_quadrant / double(n), 0.25, 0.03);
}

TEST_F(PicturePositions, OnlyTheRandomViewpointDrawsRandomNumbers) {
  // The stars draw next from the same sequence, so the other kinds must
  // leave it alone.
  srandom(99);
  const long first = random();
  for (ViewpointKind kind : {ViewpointFixed, ViewpointSunrel, ViewpointOrbit, ViewpointMoon}) {
    settings.viewpoint_kind = kind;
    settings.orbit_period = 5400;
    settings.track_sun = true;
    settings.rot_galactic = true;
    srandom(99);
    update_positions();
    EXPECT_EQ(random(), first) << kind;
  }
  settings.viewpoint_kind = ViewpointRandom;
  srandom(99);
  update_positions();
  EXPECT_NE(random(), first);
}

struct DirectionCase {
  double px, py, pz;
  double want_lat, want_lon;
};

class RandomPoint : public testing::TestWithParam<DirectionCase> {};

TEST_P(RandomPoint, DirectionToLatitudeAndLongitude) {
  const DirectionCase& c = GetParam();
  double lat, lon;
  random_point_lat_lon(c.px, c.py, c.pz, lat, lon);
  EXPECT_NEAR(lat, c.want_lat, 1e-12);
  EXPECT_NEAR(lon, c.want_lon, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomPoint,
    testing::Values(DirectionCase{0, 0, 1, 0, 0}, DirectionCase{0.5, 0, 0, 0, 90},
                    DirectionCase{0, 0, -0.2, 0, 180}, DirectionCase{-0.7, 0, 0, 0, -90},
                    DirectionCase{0.3, 0.3 * std::sqrt(2.0), 0.3, 45, 45},
                    // On the polar axis the longitude is 0, not NaN.
                    DirectionCase{0, 0.5, 0, 90, 0}, DirectionCase{0, -1, 0, -90, 0}),
    orbvis_test::case_names([](const DirectionCase& c) {
      return orbvis_test::num(c.px) + " " + orbvis_test::num(c.py) + " " + orbvis_test::num(c.pz);
    }));

}  // namespace
}  // namespace orbvis
