// The calendar, sidereal time, Kepler solver and the Sun's and Moon's
// points: known dates and figures, and a sweep over two centuries checked
// against an independent low-precision solar formula.
#include "astro/sunpos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "support/test_names.h"

namespace orbvis {
namespace {

constexpr double pi = 3.141592653589793;
constexpr double deg = 0.017453292519943295;

struct CivilCase {
  int64_t t;
  UtcFields want;
};

class UtcFieldsTest : public testing::TestWithParam<CivilCase> {};

TEST_P(UtcFieldsTest, MatchesKnownDate) {
  const CivilCase& c = GetParam();
  const UtcFields f = utc_fields(c.t);
  EXPECT_EQ(f.year, c.want.year);
  EXPECT_EQ(f.month, c.want.month);
  EXPECT_EQ(f.day, c.want.day);
  EXPECT_EQ(f.hour, c.want.hour);
  EXPECT_EQ(f.minute, c.want.minute);
  EXPECT_EQ(f.second, c.want.second);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, UtcFieldsTest,
    testing::Values(CivilCase{0, {1970, 1, 1, 0, 0, 0}},
                    CivilCase{-1, {1969, 12, 31, 23, 59, 59}},
                    CivilCase{-86400, {1969, 12, 31, 0, 0, 0}},
                    CivilCase{-86401, {1969, 12, 30, 23, 59, 59}},
                    CivilCase{500000000, {1985, 11, 5, 0, 53, 20}},
                    CivilCase{951782400, {2000, 2, 29, 0, 0, 0}},
                    CivilCase{1709251199, {2024, 2, 29, 23, 59, 59}},
                    CivilCase{2147483648, {2038, 1, 19, 3, 14, 8}},
                    CivilCase{4107456000 + 86399, {2100, 2, 28, 23, 59, 59}},
                    CivilCase{4107542400, {2100, 3, 1, 0, 0, 0}},
                    CivilCase{-2208988800, {1900, 1, 1, 0, 0, 0}},
                    CivilCase{-2203891200 - 1, {1900, 2, 28, 23, 59, 59}},
                    CivilCase{-11670998400, {1600, 2, 29, 0, 0, 0}},
                    CivilCase{earliest_supported_time, {1583, 1, 1, 0, 0, 0}},
                    CivilCase{latest_supported_time, {9999, 12, 31, 23, 59, 59}}),
    orbvis_test::case_names([](const CivilCase& c) { return "t " + std::to_string(c.t); }));

TEST(JulianDate, KnownDates) {
  EXPECT_EQ(julian_date(2000, 1, 1), 2451544.5);
  EXPECT_EQ(julian_date(1990, 1, 1), 2447892.5);
  EXPECT_EQ(julian_date(1583, 1, 1), 2299238.5);
  EXPECT_EQ(julian_date(1970, 1, 1), 2440587.5);
  // January and February count as months 13 and 14 of the year before.
  EXPECT_EQ(julian_date(2000, 1, 1), julian_date(1999, 13, 1));
  EXPECT_EQ(julian_date(2000, 2, 29), julian_date(1999, 14, 29));
}

TEST(JulianDate, CountsLeapDaysOfTheGregorianCalendar) {
  EXPECT_EQ(julian_date(2000, 3, 1) - julian_date(2000, 2, 28), 2.0);
  EXPECT_EQ(julian_date(1900, 3, 1) - julian_date(1900, 2, 28), 1.0);
  EXPECT_EQ(julian_date(2100, 3, 1) - julian_date(2100, 2, 28), 1.0);
  EXPECT_EQ(julian_date(2024, 3, 1) - julian_date(2024, 2, 28), 2.0);
  EXPECT_EQ(julian_date(2001, 1, 1) - julian_date(2000, 1, 1), 366.0);
}

TEST(JulianDate, AgreesWithTheCalendarConversionDayByDay) {
  // Every day from 1583 to 9999 in steps of 997 days: the Julian date at
  // 0h is the Unix day count plus 2440587.5.
  for (int64_t day = earliest_supported_time / 86400; day <= latest_supported_time / 86400;
       day += 997) {
    const UtcFields f = utc_fields(day * 86400);
    ASSERT_EQ(julian_date(f.year, f.month, f.day), static_cast<double>(day) + 2440587.5)
        << f.year << "-" << f.month << "-" << f.day;
  }
}

TEST(JulianDateDeathTest, YearBefore1583IsAnAssertionStop) {
  EXPECT_DEATH(julian_date(1582, 12, 31), "Failed assertion year >= 1583 at line [0-9]+ of `sunpos.cpp'\\.");
}

TEST(SiderealTime, KnownMoments) {
  EXPECT_NEAR(greenwich_sidereal_time(946684800), 6.664520, 5e-7);   // 2000-01-01 00:00
  EXPECT_NEAR(greenwich_sidereal_time(1704067200), 6.676842, 5e-7);  // 2024-01-01 00:00
  // A sidereal day is 3 minutes 56 seconds shorter than a solar one:
  // twelve solar hours later the sidereal clock is 12.0329 hours on.
  EXPECT_NEAR(greenwich_sidereal_time(946684800 + 12 * 3600), 6.664520 + 12.032855, 5e-6);
}

TEST(SiderealTime, StaysInItsRangeForEveryInt64Time) {
  for (int64_t t : {int64_t{0}, latest_supported_time, std::numeric_limits<int64_t>::max(),
                    int64_t{946684800 - 1}}) {
    const double gst = greenwich_sidereal_time(t);
    EXPECT_GE(gst, 0.0) << t;
    EXPECT_LT(gst, 24.0) << t;
  }
}

TEST(SunMeanAnomaly, EpochAndBefore) {
  // At the epoch the difference of the two longitudes is negative and is
  // raised by one turn.
  EXPECT_EQ(sun_mean_anomaly(0.0), 4.87650757829735 - 4.935239984568769 + 6.283185307179586);
  // One tropical year on, the anomaly is back where it was.
  EXPECT_NEAR(sun_mean_anomaly(365.242191), sun_mean_anomaly(0.0), 1e-12);
  // Days before the epoch still give an anomaly in 0 .. 2 pi.
  for (double d : {-1.0, -1513.0, -36524.0, -150000.5}) {
    const double m = sun_mean_anomaly(d);
    EXPECT_GE(m, 0.0) << d;
    EXPECT_LT(m, 2 * pi) << d;
  }
  EXPECT_NEAR(sun_mean_anomaly(-1.0), sun_mean_anomaly(0.0) - 0.017202791632524146, 1e-12);
}

TEST(SolveKepler, FixedPointsAndTheEquation) {
  EXPECT_EQ(solve_kepler(0.0), 0.0);
  EXPECT_EQ(solve_kepler(pi), pi);
  for (double m : {0.1, 1.0, 2.5, 3.5, 5.0, 6.2}) {
    const double e = solve_kepler(m);
    EXPECT_NEAR(e - 0.016713 * std::sin(e), m, 1e-10) << m;
  }
}

TEST(EclipticToEquatorial, AxesAndPoles) {
  double ra, dec;
  ecliptic_to_equatorial(0.0, 0.0, ra, dec);  // vernal equinox
  EXPECT_EQ(ra, 0.0);
  EXPECT_EQ(dec, 0.0);
  ecliptic_to_equatorial(pi / 2, 0.0, ra, dec);  // summer solstice
  EXPECT_NEAR(ra, pi / 2, 1e-15);
  EXPECT_NEAR(dec / deg, 23.440592, 1e-12);
  ecliptic_to_equatorial(pi, 0.0, ra, dec);
  EXPECT_NEAR(std::fabs(ra), pi, 1e-15);
  EXPECT_NEAR(dec, 0.0, 1e-15);
  // The ecliptic's north pole sits at right ascension 18h, 90 - obliquity.
  ecliptic_to_equatorial(0.0, pi / 2 - 1e-9, ra, dec);
  EXPECT_NEAR(ra, -pi / 2, 1e-6);
  EXPECT_NEAR(dec / deg, 90 - 23.440592, 1e-6);
}

struct PointCase {
  const char* when;
  int64_t t;
  double lat, lon;  // degrees
};

class SubsolarPoint : public testing::TestWithParam<PointCase> {};

TEST_P(SubsolarPoint, KnownMoment) {
  const PointCase& c = GetParam();
  double lat = 99, lon = 999;
  subsolar_point(c.t, lat, lon);
  EXPECT_NEAR(lat, c.lat, 0.001);
  EXPECT_NEAR(lon, c.lon, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Moments, SubsolarPoint,
                         testing::Values(PointCase{"2000-01-01 00:00", 946684800, -23.073, -179.22},
                                         PointCase{"2000-06-21 12:00", 961588800, 23.440, 0.457}),
                         [](const auto& info) { return info.index == 0 ? "Y2000Jan01" : "Y2000Jun21Noon"; });

class SublunarPoint : public testing::TestWithParam<PointCase> {};

TEST_P(SublunarPoint, KnownMoment) {
  const PointCase& c = GetParam();
  double lat = 99, lon = 999;
  sublunar_point(c.t, lat, lon);
  EXPECT_NEAR(lat, c.lat, 0.001);
  EXPECT_NEAR(lon, c.lon, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Moments, SublunarPoint,
                         testing::Values(PointCase{"2000-01-01 00:00", 946684800, -8.956, 116.30},
                                         PointCase{"2024-01-01 00:00", 1704067200, 12.910, 58.52}),
                         [](const auto& info) { return info.index == 0 ? "Y2000Jan01" : "Y2024Jan01"; });

TEST(SublunarPoint, MovesWestAbout14AndAHalfDegreesAnHour) {
  double lat0, lon0, lat1, lon1;
  sublunar_point(1704067200, lat0, lon0);
  sublunar_point(1704067200 + 3600, lat1, lon1);
  EXPECT_NEAR(std::remainder(lon0 - lon1, 360.0), 14.5, 0.3);
}

// The sub-solar point from the Astronomical Almanac's low-precision
// formula (mean elements of J2000, obliquity varying with time, mean
// sidereal time): an independent check good to about 0.01 degree.
void almanac_subsolar(int64_t t, double& lat, double& lon) {
  const double n = static_cast<double>(t) / 86400.0 + 2440587.5 - 2451545.0;
  const double l = 280.460 + 0.9856474 * n;
  const double g = (357.528 + 0.9856003 * n) * deg;
  const double lambda = (l + 1.915 * std::sin(g) + 0.020 * std::sin(2 * g)) * deg;
  const double eps = (23.439 - 0.0000004 * n) * deg;
  const double ra = std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda));
  const double dec = std::asin(std::sin(eps) * std::sin(lambda));
  const double gmst_deg = 280.46061837 + 360.98564736629 * n;
  lat = dec / deg;
  lon = std::remainder(ra / deg - gmst_deg, 360.0);
}

struct EpochCase {
  int64_t t;
  double lambda;  // the Sun's ecliptic longitude, degrees, from the almanac formula
};

class AroundTheEpoch : public testing::TestWithParam<EpochCase> {};

TEST_P(AroundTheEpoch, FollowsTheSun) {
  const EpochCase& c = GetParam();
  EXPECT_NEAR(std::remainder(sun_ecliptic_longitude(c.t) / deg - c.lambda, 360.0), 0.0, 0.02);
  double lat, lon, ref_lat, ref_lon;
  subsolar_point(c.t, lat, lon);
  almanac_subsolar(c.t, ref_lat, ref_lon);
  EXPECT_NEAR(lat, ref_lat, 0.02);
  EXPECT_NEAR(std::remainder(lon - ref_lon, 360.0), 0.0, 0.05);
}

// The epoch itself (day count 0), a moment before it (1985-11-05 00:53:20,
// a negative day count) and 1988-07-27 00:00.
INSTANTIATE_TEST_SUITE_P(Moments, AroundTheEpoch,
                         testing::Values(EpochCase{631065600, 279.2826}, EpochCase{500000000, 222.5563},
                                         EpochCase{585964800, 124.1811}),
    orbvis_test::case_names([](const EpochCase& c) { return "t " + std::to_string(c.t); }));

TEST(Sweep, TwoCenturiesStayInRangeAndFollowTheSun) {
  // Every 7 hours from 1900 to 2100 (so every hour of the day comes
  // round), across 2038 and the three century years.
  const int64_t from = -2208988800;  // 1900-01-01
  const int64_t to = 4102444800;     // 2100-01-01
  double max_sun_lat = 0, max_moon_lat = 0, worst_lat = 0, worst_lon = 0;
  for (int64_t t = from; t <= to; t += 7 * 3600) {
    double lat, lon;
    subsolar_point(t, lat, lon);
    ASSERT_LE(std::fabs(lat), 23.4406) << t;
    ASSERT_GE(lon, -180.0) << t;
    ASSERT_LE(lon, 180.0) << t;
    max_sun_lat = std::fmax(max_sun_lat, std::fabs(lat));

    double ref_lat, ref_lon;
    almanac_subsolar(t, ref_lat, ref_lon);
    worst_lat = std::fmax(worst_lat, std::fabs(lat - ref_lat));
    worst_lon = std::fmax(worst_lon, std::fabs(std::remainder(lon - ref_lon, 360.0)));

    sublunar_point(t, lat, lon);
    ASSERT_LE(std::fabs(lat), 28.6) << t;
    ASSERT_GE(lon, -180.0) << t;
    ASSERT_LE(lon, 180.0) << t;
    max_moon_lat = std::fmax(max_moon_lat, std::fabs(lat));
  }
  // The extremes are reached: the solstices, and the Moon's major
  // standstills (1913, 1932, ... 2006, 2025).
  EXPECT_GT(max_sun_lat, 23.43);
  EXPECT_GT(max_moon_lat, 28.3);
  EXPECT_LT(worst_lat, 0.05);
  EXPECT_LT(worst_lon, 0.1);
}

}  // namespace
}  // namespace orbvis
