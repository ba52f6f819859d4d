// Where the Sun and the Moon stand over the Earth at a given moment: the
// points of the surface with either in the zenith. A low-precision theory
// with mean elements referred to 1990 January 0.0, good to a fraction of a
// degree, which is all a picture of the lit Earth needs. The per-picture
// positions call subsolar_point (and sublunar_point for the view from the
// Moon); the calendar and sidereal-time routines are shared by both.
//
// Times are signed seconds since 1970-01-01 00:00:00 UTC; angles are
// radians inside and degrees in the two results.
#pragma once

#include <cstdint>

#include "core/time_range.h"

namespace orbvis {

// UTC calendar fields of a moment, in the manner of gmtime but with the
// real year and a month counted 1 to 12.
struct UtcFields {
  int64_t year;
  int month;   // 1 .. 12
  int day;     // 1 .. 31
  int hour;    // 0 .. 23
  int minute;  // 0 .. 59
  int second;  // 0 .. 59
};

// Exact for every int64 time whose year fits in int64; independent of the
// local time zone.
UtcFields utc_fields(int64_t t);

// Julian date at 0h UT of a Gregorian date (month 1 to 12); the year must
// be at least 1583. The year is 64-bit so that every int64 time has one.
double julian_date(int64_t year, int month, int day);
// Greenwich sidereal time at t, hours, 0 <= value < 24.
double greenwich_sidereal_time(int64_t t);
// The Sun's mean anomaly, radians, for d days since 1990 January 0.0.
double sun_mean_anomaly(double d);
// Eccentric anomaly E with E - e sin E = m, for the Earth's orbit.
double solve_kepler(double m);
// The Sun's geocentric ecliptic longitude at t, radians, not reduced.
double sun_ecliptic_longitude(int64_t t);
// Ecliptic longitude and latitude to right ascension and declination,
// all in radians.
void ecliptic_to_equatorial(double lambda, double beta, double& ra_out, double& dec_out);

// The point with the Sun in the zenith: latitude -23.44 .. 23.44 and
// longitude -180 .. 180 (east positive), degrees.
void subsolar_point(int64_t t, double& lat_out, double& lon_out);
// The point with the Moon in the zenith: latitude within about +-28.6 and
// longitude -180 .. 180, degrees.
void sublunar_point(int64_t t, double& lat_out, double& lon_out);

}  // namespace orbvis
