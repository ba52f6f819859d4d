// The SGP4/SDP4 orbit model: where a satellite is, minutes after the epoch
// of its mean elements, in the true-equator mean-equinox (TEME) frame of
// the model. Near-Earth orbits (periods under 225 minutes) use the
// drag and zonal-harmonic terms; deep-space orbits add the lunar and solar
// terms and the half-day and one-day resonances. WGS-72 constants, as the
// model defines them; the 2006 revision of the model, with the
// sidereal time at epoch of its "improved" mode.
//
// Everything is a value: sgp4_model turns one element set into the fixed
// coefficients, sgp4_state reads them and keeps no state of its own (the
// resonance integrator starts from the epoch on every call), so one model
// may be read from several threads at once.
#pragma once

namespace orbvis {

// The mean elements of one set, in the model's units.
struct MeanElements {
  double epoch_jd = 0;        // Julian date of the epoch, UTC (whole and fraction)
  double inclination = 0;     // radians
  double raan = 0;            // right ascension of the ascending node, radians
  double eccentricity = 0;    // 0 <= e < 1
  double arg_perigee = 0;     // radians
  double mean_anomaly = 0;    // radians
  double mean_motion = 0;     // Kozai mean motion, radians per minute
  double bstar = 0;           // drag term, 1 / Earth radii
};

// The model's errors, numbered as the model's reference output numbers
// them, so that a test can hold the two side by side.
enum class Sgp4Error {
  none = 0,
  mean_eccentricity = 1,       // the mean eccentricity left 0 .. 1
  mean_motion = 2,             // the mean motion fell to zero or below
  perturbed_eccentricity = 3,  // the deep-space terms pushed e out of 0 .. 1
  semi_latus_rectum = 4,       // the orbit's semi-latus rectum is negative
  decayed = 6,                 // the satellite is below the Earth's surface
  no_finite_state = 7,         // not the model's own: the terms overflowed
};

// A short English description of an error, for messages.
const char* sgp4_error_text(Sgp4Error e);

// Coefficients of the deep-space terms (lunar-solar and resonance).
struct DeepSpaceTerms {
  // Long-period lunar-solar periodics, solar (s..) and lunar (x.., e..).
  double se2, se3, si2, si3, sl2, sl3, sl4, sgh2, sgh3, sgh4, sh2, sh3;
  double ee2, e3, xi2, xi3, xl2, xl3, xl4, xgh2, xgh3, xgh4, xh2, xh3;
  double zmol, zmos;  // lunar and solar mean anomalies at epoch
  // Secular rates of e, i, M, argument of perigee and node.
  double dedt, didt, dmdt, domdt, dnodt;
  // Resonance: 0 none, 1 one-day (synchronous), 2 half-day.
  int resonance;
  double d2201, d2211, d3210, d3222, d4410, d4422, d5220, d5232, d5421, d5433;
  double del1, del2, del3;
  double xfact, xlamo;
};

// The fixed coefficients of one element set.
struct Sgp4Model {
  MeanElements el;
  double no;           // un-Kozai'd mean motion, radians per minute
  double ao;           // semi-major axis, Earth radii
  double gsto;         // Greenwich sidereal angle at epoch, radians
  bool simple;         // perigee below 220 km: the short drag expansion
  bool deep;           // period of 225 minutes or more
  double eta, cc1, cc4, cc5, d2, d3, d4, delmo, sinmao;
  double mdot, argpdot, nodedot, omgcof, xmcof, nodecf;
  double t2cof, t3cof, t4cof, t5cof;
  double xlcof, aycof, con41, x1mth2, x7thm1;
  DeepSpaceTerms ds;
};

Sgp4Model sgp4_model(const MeanElements& el);

// Position (km) and velocity (km/s) in TEME, or an error (the vectors are
// then zero, except for `decayed`, which keeps the computed ones).
struct Sgp4State {
  double r[3];
  double v[3];
  Sgp4Error error;
};

Sgp4State sgp4_state(const Sgp4Model& m, double minutes_since_epoch);

// The model's equatorial radius of the Earth, km (WGS-72).
inline constexpr double sgp4_earth_radius_km = 6378.135;

}  // namespace orbvis
