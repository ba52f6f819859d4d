#include "astro/sunpos.h"

#include <cmath>

#include "core/messages.h"
#include "core/angles.h"

namespace orbvis {

namespace {

// Angular constants are the degree values times pi/180, written out as the
// doubles they round to so that every build computes the same positions
// (pi, two_pi and the degree conversions come from the angle constants).
constexpr double radians_per_sidereal_hour = 0.2617993877991494;  // pi/12

// 1990 January 0.0, that is 1989-12-31 00:00:00 UTC.
constexpr double epoch_seconds = 631065600.0;
constexpr double days_per_second = 1.1574074074074073e-05;  // 1/86400

// The Sun.
constexpr double mean_daily_motion = 0.017202791632524146;  // 2 pi / 365.242191, rad/day
constexpr double eps_g = 4.87650757829735;      // 279.403303 deg, ecliptic longitude at the epoch
constexpr double varpi_g = 4.935239984568769;   // 282.768422 deg, longitude of perigee
constexpr double ecc = 0.016713;                // eccentricity of the Earth's orbit
constexpr double anomaly_factor = 1.033994144130859;  // (1 + e) / (1 - e)
constexpr double obliquity = 0.4091155090166426;      // 23.440592 deg
constexpr double kepler_tolerance = 1e-10;

// The Moon.
constexpr double sidereal_month = 27.3217;           // days
constexpr double moon_l0 = 5.556284436750021;        // 318.351648 deg, mean longitude at the epoch
constexpr double perigee_rate = 0.1114041;           // deg/day
constexpr double moon_p0 = 0.6342598060246725;       // 36.340410 deg, longitude of perigee
constexpr double node_rate = 0.0529539;              // deg/day, regression
constexpr double moon_n0 = 5.559050068029439;        // 318.510107 deg, longitude of the node
constexpr double evection = 0.022233749341155764;    // 1.2739 deg
constexpr double annual_equation = 0.003242821750205464;  // 0.1858 deg
constexpr double third_correction = 0.006457718232379019; // 0.37 deg
constexpr double equation_of_centre = 0.10975677534091541; // 6.2886 deg
constexpr double fourth_correction = 0.003735004599267865; // 0.214 deg
constexpr double variation = 0.011489502465878671;   // 0.6583 deg
constexpr double node_correction = 0.0027925268031909274; // 0.16 deg
constexpr double moon_inclination = 0.08980410151894615;  // 5.145396 deg
constexpr double cosine_threshold = 1e-12;

// Days since the epoch; negative before it. The subtraction is done in
// floating point so that no int64 time can overflow it; inside the
// supported range both operands and the difference are exact doubles.
double days_since_epoch(int64_t t) {
  return (static_cast<double>(t) - epoch_seconds) * days_per_second;
}

// Into -pi .. pi by whole turns; the repeated steps (rather than fmod)
// keep the rounding of each angle the same on every platform.
double reduce_angle(double x) {
  if (x < -pi) {
    while (x < -pi) x += two_pi;
  } else if (x > pi) {
    while (x > pi) x -= two_pi;
  }
  return x;
}

// Floor division: the day of a negative time starts at or before it.
int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Earth point of a body at right ascension ra, declination dec, at t.
void ground_point(int64_t t, double ra, double dec, double& lat_out, double& lon_out) {
  const double lon = reduce_angle(ra - greenwich_sidereal_time(t) * radians_per_sidereal_hour);
  lat_out = dec * rad_to_deg;
  lon_out = lon * rad_to_deg;
}

}  // namespace

UtcFields utc_fields(int64_t t) {
  const int64_t days = floor_div(t, 86400);
  const int64_t secs = t - days * 86400;  // 0 .. 86399

  // Civil date of a day count, in 400-year eras of 146097 days that start
  // on 0000-03-01, so the leap day is the last day of its year.
  const int64_t z = days + 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;                                  // 0 .. 146096
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0 .. 399
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);          // 0 .. 365
  const int64_t mp = (5 * doy + 2) / 153;                                // 0 .. 11, March first
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  UtcFields f;
  f.year = year;
  f.month = month;
  f.day = day;
  f.hour = static_cast<int>(secs / 3600);
  f.minute = static_cast<int>(secs / 60 % 60);
  f.second = static_cast<int>(secs % 60);
  return f;
}

double julian_date(int64_t year, int month, int day) {
  OV_ASSERT(year >= 1583);
  if (month == 1 || month == 2) {
    year -= 1;
    month += 12;
  }
  const int64_t cent = year / 100;
  const int64_t corr = 2 - cent + cent / 4;
  const int64_t ydays = static_cast<int64_t>(365.25 * static_cast<double>(year));
  const int64_t mdays = static_cast<int64_t>(30.6001 * (month + 1));
  return static_cast<double>(corr + ydays + mdays + day) + 1720994.5;
}

double greenwich_sidereal_time(int64_t t) {
  const UtcFields f = utc_fields(t);
  const double jd = julian_date(f.year, f.month, f.day);
  const double cent = (jd - 2451545.0) / 36525.0;
  double t0 = 6.697374558 + 2400.051336 * cent + 0.000025862 * cent * cent;
  t0 = std::fmod(t0, 24.0);
  if (t0 < 0) t0 += 24.0;
  const double ut = ((f.second / 60.0 + f.minute) / 60.0) + f.hour;
  double gst = std::fmod(t0 + ut * 1.002737909, 24.0);
  if (gst < 0) gst += 24.0;
  return gst;
}

double sun_mean_anomaly(double d) {
  double n = std::fmod(d * mean_daily_motion, two_pi);
  if (n < 0) n += two_pi;
  double m = n + eps_g - varpi_g;
  if (m < 0) m += two_pi;
  return m;
}

double solve_kepler(double m) {
  double e = m;
  // Newton's method converges in a handful of steps for so small an
  // eccentricity; the bound only keeps a non-finite input from spinning.
  for (int i = 0; i < 100; ++i) {
    const double delta = e - ecc * std::sin(e) - m;
    if (std::fabs(delta) <= kepler_tolerance) break;
    e -= delta / (1.0 - ecc * std::cos(e));
  }
  return e;
}

double sun_ecliptic_longitude(int64_t t) {
  const double d = days_since_epoch(t);
  const double e = solve_kepler(sun_mean_anomaly(d));
  const double v = 2.0 * std::atan(std::sqrt(anomaly_factor) * std::tan(e / 2.0));
  return v + varpi_g;
}

void ecliptic_to_equatorial(double lambda, double beta, double& ra_out, double& dec_out) {
  const double sin_e = std::sin(obliquity);
  const double cos_e = std::cos(obliquity);
  ra_out = std::atan2(std::sin(lambda) * cos_e - std::tan(beta) * sin_e, std::cos(lambda));
  dec_out = std::asin(std::sin(beta) * cos_e + std::cos(beta) * sin_e * std::sin(lambda));
}

void subsolar_point(int64_t t, double& lat_out, double& lon_out) {
  const double lambda = sun_ecliptic_longitude(t);
  double ra, dec;
  ecliptic_to_equatorial(lambda, 0.0, ra, dec);
  ground_point(t, ra, dec, lat_out, lon_out);
}

void sublunar_point(int64_t t, double& lat_out, double& lon_out) {
  const double d = days_since_epoch(t);
  const double lambda_s = sun_ecliptic_longitude(t);
  const double ms = sun_mean_anomaly(d);

  const double l = reduce_angle(std::fmod(d / sidereal_month, 1.0) * two_pi + moon_l0);
  const double mm = reduce_angle(l - perigee_rate * d * deg_to_rad - moon_p0);
  const double n = reduce_angle(moon_n0 - node_rate * d * deg_to_rad);

  const double ev = evection * std::sin(2.0 * (l - lambda_s) - mm);
  const double ae = annual_equation * std::sin(ms);
  const double a3 = third_correction * std::sin(ms);
  const double mm1 = mm + ev - ae - a3;
  const double ec = equation_of_centre * std::sin(mm1);
  const double a4 = fourth_correction * std::sin(2.0 * mm1);
  const double l1 = l + ev + ec - ae + a4;
  const double v = variation * std::sin(2.0 * (l1 - lambda_s));
  const double l2 = l1 + v;
  const double n1 = n - node_correction * std::sin(ms);

  const double x = l2 - n1;
  const double a = std::fabs(std::cos(x)) < cosine_threshold
                       ? std::sin(x) * std::cos(moon_inclination) * pi / 2.0
                       : std::atan2(std::sin(x) * std::cos(moon_inclination), std::cos(x));
  const double lambda_m = reduce_angle(a + n1);
  const double beta_m = std::asin(std::sin(x) * std::sin(moon_inclination));

  double ra, dec;
  ecliptic_to_equatorial(lambda_m, beta_m, ra, dec);
  ground_point(t, ra, dec, lat_out, lon_out);
}

}  // namespace orbvis
