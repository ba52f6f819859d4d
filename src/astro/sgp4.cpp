/*
 * Predicts a satellite's position and velocity from mean orbital elements with the SGP4 analytic
 * model. The work splits in two: sgp4_model turns the elements into time-independent coefficients,
 * and sgp4_state evaluates them at a time in minutes from the epoch. Orbits with periods of 225
 * minutes or more also get lunar-solar and resonance terms, prepared by deep_space_terms and
 * applied by deep_space_secular and then lunar_solar_periodics. The model is passed as const and
 * the resonance integration restarts at the epoch in each call, so states may be asked for in
 * whatever order. Failures come back in the state's error field, and sgp4_error_text puts them
 * into words.
 */
#include "astro/sgp4.h"

#include <cmath>

#include "core/angles.h"

namespace orbvis {

namespace {

// WGS-72, as the model defines it.
constexpr double mu = 398600.8;             // km^3/s^2
// Inside the model lengths are in Earth radii and times in minutes; re brings in kilometres for
// the perigee height limits and the final position and velocity.
constexpr double re = sgp4_earth_radius_km;  // km
constexpr double j2 = 0.001082616;
constexpr double j3 = -0.00000253881;
constexpr double j4 = -0.00000165597;
constexpr double j3oj2 = j3 / j2;
// Kepler's third law in these units reads n = xke / a^1.5, which is why pow(xke / n, two_thirds)
// gives a semi-major axis throughout.
const double xke = 60.0 / std::sqrt(re * re * re / mu);  // sqrt(mu) in Earth radii^1.5 / minute
// The factor contains xke, so it suits speeds expressed in units of xke Earth radii per minute.
// sgp4_state forms them that way: its two-body rates leave xke out and its J2 rate corrections are
// divided by it.
const double vkmpersec = re * xke / 60.0;                 // Earth radii per minute to km/s
constexpr double two_thirds = 2.0 / 3.0;

// Lunar and solar constants of the deep-space terms.
constexpr double zns = 1.19459e-5;   // solar mean motion, rad/min
constexpr double zes = 0.01675;      // solar eccentricity
constexpr double znl = 1.5835218e-4; // lunar mean motion, rad/min
constexpr double zel = 0.05490;      // lunar eccentricity
constexpr double rptim = 4.37526908801129966e-3;  // Earth's rotation, rad/min

// Julian date of 1950 January 0.0, the deep-space terms' origin.
constexpr double jd1950 = 2433281.5;

// Greenwich mean sidereal angle (IAU 1982) at a UT1 Julian date, radians.
double sidereal_angle(double jd) {
  // Julian centuries of 36525 days from J2000.
  const double tut1 = (jd - 2451545.0) / 36525.0;
  double s = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1 +
             (876600.0 * 3600.0 + 8640184.812866) * tut1 + 67310.54841;  // seconds of time
  // A day of 86400 seconds is 360 degrees, so 240 seconds of time make one degree. fmod keeps the
  // sign of its dividend, so dates well before 2000 give a negative remainder that needs the turn
  // added below.
  s = std::fmod(s * deg_to_rad / 240.0, two_pi);
  if (s < 0) s += two_pi;
  return s;
}

// The lunar-solar terms' geometry at epoch: the coefficients that both the
// long-period periodics and the secular rates are built from, for the Sun
// (index 0) and the Moon (index 1).
struct ThirdBody {
  // s1 to s4 carry the body's strength divided by the satellite's mean motion; s5 to s7 and the z
  // values are dimensionless products of direction components.
  double s1, s2, s3, s4, s5, s6, s7;
  double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
};

struct LunarSolar {
  ThirdBody body[2];
  // Phases of the Moon and the Sun at epoch, in radians, which lunar_solar_periodics advances at
  // the rates znl and zns.
  double zmol, zmos;
};

// One loop body serves both bodies: it starts with the Sun's orientation and strength, and the end
// of the first pass swaps in the Moon's. The mean motion must not be zero and the eccentricity
// must be below 1, because both 1 / no and 1 / rtemsq are used.
LunarSolar lunar_solar_geometry(const MeanElements& el, double no) {
  const double c1ss = 2.9864797e-6;
  const double c1l = 4.7968065e-7;
  const double zsinis = 0.39785416;
  const double zcosis = 0.91744867;
  const double zcosgs = 0.1945905;
  const double zsings = -0.98088458;

  const double em = el.eccentricity;
  const double snodm = std::sin(el.raan), cnodm = std::cos(el.raan);
  const double sinomm = std::sin(el.arg_perigee), cosomm = std::cos(el.arg_perigee);
  const double sinim = std::sin(el.inclination), cosim = std::cos(el.inclination);
  const double emsq = em * em;
  const double betasq = 1.0 - emsq;
  const double rtemsq = std::sqrt(betasq);

  // The Moon's node and argument, days since 1950 January 0.0 (plus the
  // offset the model counts from).
  const double day = (el.epoch_jd - jd1950) + 18261.5;
  // The node runs backwards, one turn in about 6798 days or 18.6 years, so the Moon's orientation
  // has to be worked out for the epoch while the Sun's is constant.
  const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, two_pi);
  const double stem = std::sin(xnodce), ctem = std::cos(xnodce);
  const double zcosil = 0.91375164 - 0.03568096 * ctem;
  // zcosil stays between about 0.878 and 0.949, so this sine is at least 0.31 and can be divided
  // by. It also holds zsinhl below 0.29 in size, which keeps the next root real.
  const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
  const double zsinhl = 0.089683511 * stem / zsinil;
  const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
  const double gam = 5.8351514 + 0.0019443680 * day;
  double zx = 0.39785416 * stem / zsinil;
  const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
  zx = gam + std::atan2(zx, zy) - xnodce;
  const double zcosgl = std::cos(zx), zsingl = std::sin(zx);

  LunarSolar out{};
  double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis;
  double zcosh = cnodm, zsinh = snodm, cc = c1ss;
  const double xnoi = 1.0 / no;
  for (int k = 0; k < 2; ++k) {
    // The a values express the body's orbit axes in a frame tied to the satellite's node and orbit
    // plane; a5 and a6 are the components normal to that plane. The x values then turn the frame
    // on by the argument of perigee.
    const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
    const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
    const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
    const double a8 = zsing * zsini;
    const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
    const double a10 = zcosg * zsini;
    const double a2 = cosim * a7 + sinim * a8;
    const double a4 = cosim * a9 + sinim * a10;
    const double a5 = -sinim * a7 + cosim * a8;
    const double a6 = -sinim * a9 + cosim * a10;

    const double x1 = a1 * cosomm + a2 * sinomm;
    const double x2 = a3 * cosomm + a4 * sinomm;
    const double x3 = -a1 * sinomm + a2 * cosomm;
    const double x4 = -a3 * sinomm + a4 * cosomm;
    const double x5 = a5 * sinomm;
    const double x6 = a6 * sinomm;
    const double x7 = a5 * cosomm;
    const double x8 = a6 * cosomm;

    ThirdBody& b = out.body[k];
    // z31, z32 and z33 come first because z1, z2 and z3 are built on them, both just below and
    // again when they are completed.
    b.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
    b.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
    b.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
    b.z1 = 3.0 * (a1 * a1 + a2 * a2) + b.z31 * emsq;
    b.z2 = 6.0 * (a1 * a3 + a2 * a4) + b.z32 * emsq;
    b.z3 = 3.0 * (a3 * a3 + a4 * a4) + b.z33 * emsq;
    b.z11 = -6.0 * a1 * a5 + emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
    b.z12 = -6.0 * (a1 * a6 + a3 * a5) +
            emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
    b.z13 = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
    b.z21 = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
    b.z22 = 6.0 * (a4 * a5 + a2 * a6) +
            emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
    b.z23 = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
    // Completes z1, z2 and z3, which until here held intermediate sums. The doubling must happen
    // once, after the z3x values are known.
    b.z1 = b.z1 + b.z1 + betasq * b.z31;
    b.z2 = b.z2 + b.z2 + betasq * b.z32;
    b.z3 = b.z3 + b.z3 + betasq * b.z33;
    // The order matters: s2 and s4 derive from s3, and s1 from s4. s1 is proportional to the
    // eccentricity, so a circular orbit gets no lunar-solar change of eccentricity.
    b.s3 = cc * xnoi;
    b.s2 = -0.5 * b.s3 / rtemsq;
    b.s4 = b.s3 * rtemsq;
    b.s1 = -15.0 * em * b.s4;
    b.s5 = x1 * x3 + x2 * x4;
    b.s6 = x2 * x3 + x1 * x4;
    b.s7 = x2 * x4 - x1 * x3;

    // The Moon's orientation for the second pass.
    zcosg = zcosgl;
    zsing = zsingl;
    zcosi = zcosil;
    zsini = zsinil;
    // Cosine and sine of the satellite's node measured from the Moon's, by the angle difference
    // formulas. The Sun's pass uses the satellite's node directly.
    zcosh = zcoshl * cnodm + zsinhl * snodm;
    zsinh = snodm * zcoshl - cnodm * zsinhl;
    cc = c1l;
  }
  // fmod may leave these phases negative, which does no harm because they are used through sines
  // and cosines.
  out.zmol = std::fmod(4.7199672 + 0.22997150 * day - gam, two_pi);
  out.zmos = std::fmod(6.2565837 + 0.017201977 * day, two_pi);
  return out;
}

// The deep-space coefficients: long-period periodics, secular rates and,
// for orbits near a half or a whole day, the resonance terms.
DeepSpaceTerms deep_space_terms(const Sgp4Model& m) {
  const MeanElements& el = m.el;
  const LunarSolar ls = lunar_solar_geometry(el, m.no);
  const ThirdBody& s = ls.body[0];
  const ThirdBody& l = ls.body[1];
  const double emsq = el.eccentricity * el.eccentricity;
  const double sinim = std::sin(el.inclination), cosim = std::cos(el.inclination);

  DeepSpaceTerms d{};
  d.zmol = ls.zmol;
  d.zmos = ls.zmos;
  // In these names the final 2, 3 and 4 tell which factor the coefficient meets in
  // lunar_solar_periodics: f2, f3 or sinzf. The first block is the Sun's, the one from ee2 on the
  // Moon's.
  d.se2 = 2.0 * s.s1 * s.s6;
  d.se3 = 2.0 * s.s1 * s.s7;
  d.si2 = 2.0 * s.s2 * s.z12;
  d.si3 = 2.0 * s.s2 * (s.z13 - s.z11);
  d.sl2 = -2.0 * s.s3 * s.z2;
  d.sl3 = -2.0 * s.s3 * (s.z3 - s.z1);
  d.sl4 = -2.0 * s.s3 * (-21.0 - 9.0 * emsq) * zes;
  d.sgh2 = 2.0 * s.s4 * s.z32;
  d.sgh3 = 2.0 * s.s4 * (s.z33 - s.z31);
  d.sgh4 = -18.0 * s.s4 * zes;
  d.sh2 = -2.0 * s.s2 * s.z22;
  d.sh3 = -2.0 * s.s2 * (s.z23 - s.z21);
  d.ee2 = 2.0 * l.s1 * l.s6;
  d.e3 = 2.0 * l.s1 * l.s7;
  d.xi2 = 2.0 * l.s2 * l.z12;
  d.xi3 = 2.0 * l.s2 * (l.z13 - l.z11);
  d.xl2 = -2.0 * l.s3 * l.z2;
  d.xl3 = -2.0 * l.s3 * (l.z3 - l.z1);
  d.xl4 = -2.0 * l.s3 * (-21.0 - 9.0 * emsq) * zel;
  d.xgh2 = 2.0 * l.s4 * l.z32;
  d.xgh3 = 2.0 * l.s4 * (l.z33 - l.z31);
  d.xgh4 = -18.0 * l.s4 * zel;
  d.xh2 = -2.0 * l.s2 * l.z22;
  d.xh3 = -2.0 * l.s2 * (l.z23 - l.z21);

  // Secular rates.
  const bool near_equatorial =
      el.inclination < 5.2359877e-2 || el.inclination > pi - 5.2359877e-2;
  const double ses = s.s1 * zns * s.s5;
  const double sis = s.s2 * zns * (s.z11 + s.z13);
  const double sls = -zns * s.s3 * (s.z1 + s.z3 - 14.0 - 6.0 * emsq);
  const double sghs = s.s4 * zns * (s.z31 + s.z33 - 6.0);
  // Within 3 degrees (5.2359877e-2 rad) of an equatorial orbit, prograde or retrograde, the node
  // rate is taken as zero, since dividing by a tiny sin i would blow it up. At exactly zero the
  // division is skipped, as 0 / 0 would give NaN.
  double shs = near_equatorial ? 0.0 : -zns * s.s2 * (s.z21 + s.z23);
  if (sinim != 0.0) shs /= sinim;
  // Uses shs after its division by sin i: the perigee is measured from the node, so the node's
  // motion times cos i comes off the perigee's rate.
  const double sgs = sghs - cosim * shs;
  d.dedt = ses + l.s1 * znl * l.s5;
  d.didt = sis + l.s2 * znl * (l.z11 + l.z13);
  d.dmdt = sls - znl * l.s3 * (l.z1 + l.z3 - 14.0 - 6.0 * emsq);
  const double sghl = l.s4 * znl * (l.z31 + l.z33 - 6.0);
  const double shll = near_equatorial ? 0.0 : -znl * l.s2 * (l.z21 + l.z23);
  d.domdt = sgs + sghl;
  d.dnodt = shs;
  if (sinim != 0.0) {
    // shll, unlike shs, has not been divided by sin i yet, so both lines divide here.
    d.domdt -= cosim / sinim * shll;
    d.dnodt += shll / sinim;
  }

  // Resonances: one-day orbits (mean motion 0.0034906585 .. 0.0052359877
  // rad/min) and eccentric half-day orbits.
  const double nm = m.no;
  const double em = el.eccentricity;
  d.resonance = 0;
  // As periods, the first band is 1200 to 1800 minutes and the second about 680 to 761. A
  // 1436-minute orbit gets 1; a 718-minute orbit gets 2 with eccentricity 0.7 but none with 0.01.
  if (nm < 0.0052359877 && nm > 0.0034906585) d.resonance = 1;
  if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) d.resonance = 2;
  // The resonance coefficients then stay zero, and deep_space_secular returns before it would read
  // them.
  if (d.resonance == 0) return d;

  const double theta = m.gsto;
  // The inverse of the semi-major axis in Earth radii; powers of it scale the resonance terms.
  const double aonv = std::pow(nm / xke, two_thirds);
  if (d.resonance == 2) {
    const double cosisq = cosim * cosim;
    const double eoc = em * emsq;
    const double g201 = -0.306 - (em - 0.64) * 0.440;
    // Polynomial fits in the eccentricity, which is at least 0.5 here. Those from g211 to g520
    // change at 0.65, with g520 changing again above 0.715, and g533, g521 and g532 change at 0.7.
    // For 0.71 the upper fits apply, with the quadratic one for g520.
    double g211, g310, g322, g410, g422, g520, g521, g532, g533;
    if (em <= 0.65) {
      g211 = 3.616 - 13.2470 * em + 16.2900 * emsq;
      g310 = -19.302 + 117.3900 * em - 228.4190 * emsq + 156.5910 * eoc;
      g322 = -18.9068 + 109.7927 * em - 214.6334 * emsq + 146.5816 * eoc;
      g410 = -41.122 + 242.6940 * em - 471.0940 * emsq + 313.9530 * eoc;
      g422 = -146.407 + 841.8800 * em - 1629.014 * emsq + 1083.4350 * eoc;
      g520 = -532.114 + 3017.977 * em - 5740.032 * emsq + 3708.2760 * eoc;
    } else {
      g211 = -72.099 + 331.819 * em - 508.738 * emsq + 266.724 * eoc;
      g310 = -346.844 + 1582.851 * em - 2415.925 * emsq + 1246.113 * eoc;
      g322 = -342.585 + 1554.908 * em - 2366.899 * emsq + 1215.972 * eoc;
      g410 = -1052.797 + 4758.686 * em - 7193.992 * emsq + 3651.957 * eoc;
      g422 = -3581.690 + 16178.110 * em - 24462.770 * emsq + 12422.520 * eoc;
      if (em > 0.715)
        g520 = -5149.66 + 29936.92 * em - 54087.36 * emsq + 31324.56 * eoc;
      else
        g520 = 1464.74 - 4664.75 * em + 3763.64 * emsq;
    }
    if (em < 0.7) {
      g533 = -919.22770 + 4988.6100 * em - 9064.7700 * emsq + 5542.21 * eoc;
      g521 = -822.71072 + 4568.6173 * em - 8491.4146 * emsq + 5337.524 * eoc;
      g532 = -853.66600 + 4690.2500 * em - 8624.7700 * emsq + 5341.4 * eoc;
    } else {
      g533 = -37995.780 + 161616.52 * em - 229838.20 * emsq + 109377.94 * eoc;
      g521 = -51752.104 + 218913.95 * em - 309468.16 * emsq + 146349.42 * eoc;
      g532 = -40023.880 + 170470.89 * em - 242699.48 * emsq + 115605.82 * eoc;
    }
    const double sini2 = sinim * sinim;
    // The f factors depend on the inclination alone, as the g factors do on the eccentricity.
    const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
    const double f221 = 1.5 * sini2;
    const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
    const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
    const double f441 = 35.0 * sini2 * f220;
    const double f442 = 39.3750 * sini2 * sini2;
    const double f522 = 9.84375 * sinim *
                        (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) +
                         0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
    const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                 6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
    const double f542 = 29.53125 * sinim *
                        (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
    const double f543 = 29.53125 * sinim *
                        (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
    const double root22 = 1.7891679e-6, root32 = 3.7393792e-7, root44 = 7.3636953e-9;
    const double root52 = 1.1428639e-7, root54 = 2.1765803e-9;
    const double ainv2 = aonv * aonv;
    // temp1 starts with the inverse semi-major axis squared and gains one more power at each later
    // multiplication: 2 for the d22 terms, then 3, 4 and 5. The groups must therefore stay in this
    // order.
    double temp1 = 3.0 * nm * nm * ainv2;
    double temp = temp1 * root22;
    d.d2201 = temp * f220 * g201;
    d.d2211 = temp * f221 * g211;
    temp1 *= aonv;
    temp = temp1 * root32;
    d.d3210 = temp * f321 * g310;
    d.d3222 = temp * f322 * g322;
    temp1 *= aonv;
    temp = 2.0 * temp1 * root44;
    d.d4410 = temp * f441 * g410;
    d.d4422 = temp * f442 * g422;
    temp1 *= aonv;
    temp = temp1 * root52;
    d.d5220 = temp * f522 * g520;
    d.d5232 = temp * f523 * g532;
    temp = 2.0 * temp1 * root54;
    d.d5421 = temp * f542 * g521;
    d.d5433 = temp * f543 * g533;
    // The resonance angle M + 2 * node - 2 * sidereal angle. For a half-day orbit the mean anomaly
    // gains two turns a day, which the Earth's two turns nearly cancel, so the angle drifts
    // slowly.
    d.xlamo = std::fmod(el.mean_anomaly + el.raan + el.raan - theta - theta, two_pi);
    // m.no is subtracted because the integrator adds the current mean motion back: xni + xfact is
    // the angle's rate, and at the epoch it equals the full secular rate.
    d.xfact = m.mdot + d.dmdt + 2.0 * (m.nodedot + d.dnodt - rptim) - m.no;
  } else {
    const double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
    const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
    const double g310 = 1.0 + 2.0 * emsq;
    const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
    const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
    const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
    double f330 = 1.0 + cosim;
    f330 = 1.875 * f330 * f330 * f330;
    // This local del1 is the factor common to the three terms, not the stored d.del1, which is set
    // last from it. The q31 and q33 terms take one more power of aonv than the q22 term.
    const double del1 = 3.0 * nm * nm * aonv * aonv;
    d.del2 = 2.0 * del1 * f220 * g200 * q22;
    d.del3 = 3.0 * del1 * f330 * g300 * q33 * aonv;
    d.del1 = del1 * f311 * g310 * q31 * aonv;
    // For one-day orbits the angle includes the perigee and loses one sidereal turn, so the rate
    // below includes the perigee's rates and a single rptim.
    d.xlamo = std::fmod(el.mean_anomaly + el.raan + el.arg_perigee - theta, two_pi);
    d.xfact = m.mdot + (m.argpdot + m.nodedot) - rptim + d.dmdt + d.domdt + d.dnodt - m.no;
  }
  return d;
}

// The mean elements that the secular and resonance terms of deep space
// change, at some moment.
struct MeanState {
  // Angles here are in radians and may hold many turns; sgp4_state reduces them later. nm, in
  // rad/min, changes in deep_space_secular only for resonant orbits.
  double em, inclm, argpm, nodem, mm, nm;
};

// Deep-space secular effects and the resonance integration to time t
// (minutes). The integrator steps by 720 minutes from the epoch toward t.
void deep_space_secular(const Sgp4Model& m, double t, MeanState& s) {
  const DeepSpaceTerms& d = m.ds;
  // The linear drifts go in first because the conversion at the end, from resonance angle to mean
  // anomaly, needs the node and perigee already moved to time t.
  s.em += d.dedt * t;
  s.inclm += d.didt * t;
  s.argpm += d.domdt * t;
  s.nodem += d.dnodt * t;
  s.mm += d.dmdt * t;
  if (d.resonance == 0) return;

  const double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
  const double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998;
  const double g52 = 1.0508330, g54 = 4.4108898;
  // step2 is half the step squared, 720 * 720 / 2, the second-order factor of a Taylor step.
  const double step = 720.0, step2 = 259200.0;

  const double theta = std::fmod(m.gsto + t * rptim, two_pi);
  const double delt = t > 0 ? step : -step;
  // Starting from the epoch each time costs more steps the farther t lies from it. For t = 2000
  // the loop steps to 720 and 1440, then leaves ft = 560 for the closing expansion.
  double atime = 0.0;
  double xli = d.xlamo;
  double xni = m.no;
  double xndt, xldot, xnddt, ft;
  for (;;) {
    if (d.resonance == 1) {
      xndt = d.del1 * std::sin(xli - fasx2) + d.del2 * std::sin(2.0 * (xli - fasx4)) +
             d.del3 * std::sin(3.0 * (xli - fasx6));
      xldot = xni + d.xfact;
      // The derivative of xndt by the chain rule: each cosine carries the multiple of xli inside
      // it, and the sum is then multiplied by the angle's own rate.
      xnddt = d.del1 * std::cos(xli - fasx2) + 2.0 * d.del2 * std::cos(2.0 * (xli - fasx4)) +
              3.0 * d.del3 * std::cos(3.0 * (xli - fasx6));
      xnddt *= xldot;
    } else {
      // The half-day terms depend on the perigee too, so it is brought to the integrator's time
      // rather than to t.
      const double xomi = m.el.arg_perigee + m.argpdot * atime;
      const double x2omi = xomi + xomi;
      const double x2li = xli + xli;
      xndt = d.d2201 * std::sin(x2omi + xli - g22) + d.d2211 * std::sin(xli - g22) +
             d.d3210 * std::sin(xomi + xli - g32) + d.d3222 * std::sin(-xomi + xli - g32) +
             d.d4410 * std::sin(x2omi + x2li - g44) + d.d4422 * std::sin(x2li - g44) +
             d.d5220 * std::sin(xomi + xli - g52) + d.d5232 * std::sin(-xomi + xli - g52) +
             d.d5421 * std::sin(xomi + x2li - g54) + d.d5433 * std::sin(-xomi + x2li - g54);
      xldot = xni + d.xfact;
      // As in the one-day case, with the factor 2 on the terms that contain x2li. The perigee's
      // slow motion is left out of this derivative.
      xnddt = d.d2201 * std::cos(x2omi + xli - g22) + d.d2211 * std::cos(xli - g22) +
              d.d3210 * std::cos(xomi + xli - g32) + d.d3222 * std::cos(-xomi + xli - g32) +
              d.d5220 * std::cos(xomi + xli - g52) + d.d5232 * std::cos(-xomi + xli - g52) +
              2.0 * (d.d4410 * std::cos(x2omi + x2li - g44) + d.d4422 * std::cos(x2li - g44) +
                     d.d5421 * std::cos(xomi + x2li - g54) +
                     d.d5433 * std::cos(-xomi + x2li - g54));
      xnddt *= xldot;
    }
    // The test comes after the rates are computed, so that on leaving the loop they belong to
    // atime and can carry the state over the remaining ft, which has the sign of t or is zero.
    if (std::fabs(t - atime) < step) {
      ft = t - atime;
      break;
    }
    xli += xldot * delt + xndt * step2;
    xni += xndt * delt + xnddt * step2;
    atime += delt;
  }
  s.nm = xni + xndt * ft + xnddt * ft * ft * 0.5;
  // Inverts the definition of xlamo for its resonance type, with the sidereal angle now taken at
  // t. The result replaces the linearly drifted mean anomaly instead of adding to it.
  const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
  if (d.resonance == 1)
    s.mm = xl - s.nodem - s.argpm + theta;
  else
    s.mm = xl - 2.0 * s.nodem + 2.0 * theta;
}

// The osculating elements that the lunar-solar periodics move.
struct Osculating {
  double ep, inclp, nodep, argpp, mp;
};

// Lunar-solar long-period periodics at time t. The model takes their
// values at epoch as zero, so nothing is subtracted.
void lunar_solar_periodics(const DeepSpaceTerms& d, double t, Osculating& o) {
  double zm = d.zmos + zns * t;
  // First-order equation of centre, turning the body's mean anomaly into an approximate true
  // anomaly.
  double zf = zm + 2.0 * zes * std::sin(zm);
  double sinzf = std::sin(zf);
  // By the double-angle formulas f2 is -cos(2 zf) / 4 and f3 is -sin(2 zf) / 4, so these terms
  // swing twice per revolution of the body.
  double f2 = 0.5 * sinzf * sinzf - 0.25;
  double f3 = -0.5 * sinzf * std::cos(zf);
  const double ses = d.se2 * f2 + d.se3 * f3;
  const double sis = d.si2 * f2 + d.si3 * f3;
  const double sls = d.sl2 * f2 + d.sl3 * f3 + d.sl4 * sinzf;
  const double sghs = d.sgh2 * f2 + d.sgh3 * f3 + d.sgh4 * sinzf;
  const double shs = d.sh2 * f2 + d.sh3 * f3;
  zm = d.zmol + znl * t;
  zf = zm + 2.0 * zel * std::sin(zm);
  sinzf = std::sin(zf);
  f2 = 0.5 * sinzf * sinzf - 0.25;
  f3 = -0.5 * sinzf * std::cos(zf);
  const double sel = d.ee2 * f2 + d.e3 * f3;
  const double sil = d.xi2 * f2 + d.xi3 * f3;
  const double sll = d.xl2 * f2 + d.xl3 * f3 + d.xl4 * sinzf;
  const double sghl = d.xgh2 * f2 + d.xgh3 * f3 + d.xgh4 * sinzf;
  const double shll = d.xh2 * f2 + d.xh3 * f3;
  const double pe = ses + sel;
  const double pinc = sis + sil;
  const double pl = sls + sll;
  double pgh = sghs + sghl;
  double ph = shs + shll;

  // The inclination moves first, because its new value selects the branch and supplies the sine
  // and cosine.
  o.inclp += pinc;
  o.ep += pe;
  const double sinip = std::sin(o.inclp), cosip = std::cos(o.inclp);
  if (o.inclp >= 0.2) {
    // ph must be divided before the next line uses it. The limit of 0.2 rad is about 11.5 degrees.
    ph /= sinip;
    pgh -= cosip * ph;
    o.argpp += pgh;
    o.nodep += ph;
    o.mp += pl;
  } else {
    // Near the equator the node is ill defined: apply the periodics to
    // the components of the orbit's pole instead (Lyddane's form), then
    // keep the node on the same turn as before.
    const double sinop = std::sin(o.nodep), cosop = std::cos(o.nodep);
    // The pole components are sin i * sin(node) and sin i * cos(node). Their changes use ph
    // undivided, so a vanishing sin i causes no trouble.
    double alfdp = sinip * sinop;
    double betdp = sinip * cosop;
    alfdp += ph * cosop + pinc * cosip * sinop;
    betdp += -ph * sinop + pinc * cosip * cosop;
    o.nodep = std::fmod(o.nodep, two_pi);
    // xls collects mean anomaly, perigee and cos i times the node. This sum stays well behaved
    // near the equator, where perigee and node separately do not.
    double xls = o.mp + o.argpp + cosip * o.nodep;
    xls += pl + pgh - pinc * o.nodep * sinip;
    const double xnoh = o.nodep;
    o.nodep = std::atan2(alfdp, betdp);
    // atan2 answers within half a turn of zero, while the old node may lie up to a full turn away.
    // With 6.2 before and -0.05 after, one turn is added to give 6.233, so the perigee below does
    // not jump.
    if (std::fabs(xnoh - o.nodep) > pi) {
      if (o.nodep < xnoh)
        o.nodep += two_pi;
      else
        o.nodep -= two_pi;
    }
    o.mp += pl;
    // The perigee takes what is left of xls, so the mean anomaly and node must have their final
    // values by now.
    o.argpp = xls - o.mp - cosip * o.nodep;
  }
}

}  // namespace

// Returns string literals, which the caller must not free. The switch has no default case; a value
// outside the listed ones falls through to the last return.
const char* sgp4_error_text(Sgp4Error e) {
  switch (e) {
    case Sgp4Error::none: return "no error";
    case Sgp4Error::mean_eccentricity: return "mean eccentricity out of range";
    case Sgp4Error::mean_motion: return "mean motion below zero";
    case Sgp4Error::perturbed_eccentricity: return "perturbed eccentricity out of range";
    case Sgp4Error::semi_latus_rectum: return "semi-latus rectum below zero";
    case Sgp4Error::decayed: return "decayed (below the Earth's surface)";
    case Sgp4Error::no_finite_state: return "no finite position";
  }
  return "unknown error";
}

// Needs angles in radians, a positive mean motion in rad/min and an eccentricity from 0 to below
// 1. Errors are reported by sgp4_state, not here.
Sgp4Model sgp4_model(const MeanElements& el) {
  Sgp4Model m{};
  m.el = el;

  // Un-Kozai the mean motion: the Brouwer mean motion and semi-major axis.
  const double ecco = el.eccentricity;
  const double eccsq = ecco * ecco;
  const double omeosq = 1.0 - eccsq;
  const double rteosq = std::sqrt(omeosq);
  const double cosio = std::cos(el.inclination);
  const double cosio2 = cosio * cosio;
  const double sinio = std::sin(el.inclination);
  // Kepler's law gives a first semi-major axis, del corrects it once for J2, and del taken again
  // from the corrected axis yields the final mean motion. There is no iteration.
  const double ak = std::pow(xke / el.mean_motion, two_thirds);
  const double d1 = 0.75 * j2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
  double del = d1 / (ak * ak);
  const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
  del = d1 / (adel * adel);
  m.no = el.mean_motion / (1.0 + del);
  m.ao = std::pow(xke / m.no, two_thirds);
  const double po = m.ao * omeosq;
  const double con42 = 1.0 - 5.0 * cosio2;
  // Works out to 3 * cos^2 i - 1, the form sgp4_state uses when it recomputes it.
  m.con41 = -con42 - cosio2 - cosio2;
  const double posq = po * po;
  const double rp = m.ao * (1.0 - ecco);
  m.gsto = sidereal_angle(el.epoch_jd);

  // Perigees below 220 km drop the higher drag terms.
  m.simple = rp < 220.0 / re + 1.0;

  // The density function's s and (q0 - s)^4, lowered for low perigees.
  double sfour = 78.0 / re + 1.0;
  double qzms24 = std::pow((120.0 - 78.0) / re, 4.0);
  const double perige = (rp - 1.0) * re;
  if (perige < 156.0) {
    // sfour is in kilometres until the last line of this block makes it a radius in Earth radii. A
    // perigee of 130 km gives 52 and (68 / re)^4; one of 90 km gives the floor of 20. The pieces
    // join: 156 - 78 = 78 and 98 - 78 = 20.
    sfour = perige - 78.0;
    if (perige < 98.0) sfour = 20.0;
    qzms24 = std::pow((120.0 - sfour) / re, 4.0);
    sfour = sfour / re + 1.0;
  }
  const double pinvsq = 1.0 / posq;
  const double tsi = 1.0 / (m.ao - sfour);
  m.eta = m.ao * ecco * tsi;
  const double etasq = m.eta * m.eta;
  const double eeta = ecco * m.eta;
  // The absolute value keeps the base of the power 3.5 from going negative, which would give NaN.
  const double psisq = std::fabs(1.0 - etasq);
  const double coef = qzms24 * std::pow(tsi, 4.0);
  const double coef1 = coef / std::pow(psisq, 3.5);
  const double cc2 =
      coef1 * m.no *
      (m.ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
       0.375 * j2 * tsi / psisq * m.con41 * (8.0 + 3.0 * etasq * (8.0 + etasq)));
  // cc1 already contains bstar, while cc4 and cc5 do not and are multiplied by it in sgp4_state.
  // With bstar zero the drag terms vanish.
  m.cc1 = el.bstar * cc2;
  // Nearly circular orbits, up to an eccentricity of 1e-4, drop this term and xmcof, because both
  // divide by the eccentricity.
  const double cc3 = ecco > 1.0e-4 ? -2.0 * coef * tsi * j3oj2 * m.no * sinio / ecco : 0.0;
  m.x1mth2 = 1.0 - cosio2;
  m.cc4 = 2.0 * m.no * coef1 * m.ao * omeosq *
          (m.eta * (2.0 + 0.5 * etasq) + ecco * (0.5 + 2.0 * etasq) -
           j2 * tsi / (m.ao * psisq) *
               (-3.0 * m.con41 * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                0.75 * m.x1mth2 * (2.0 * etasq - eeta * (1.0 + etasq)) *
                    std::cos(2.0 * el.arg_perigee)));
  m.cc5 = 2.0 * coef1 * m.ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);

  // Secular rates of the mean anomaly, perigee and node by J2 and J4.
  const double cosio4 = cosio2 * cosio2;
  const double temp1 = 1.5 * j2 * pinvsq * m.no;
  const double temp2 = 0.5 * temp1 * j2 * pinvsq;
  const double temp3 = -0.46875 * j4 * pinvsq * pinvsq * m.no;
  m.mdot = m.no + 0.5 * temp1 * rteosq * m.con41 +
           0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
  m.argpdot = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
              temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
  const double xhdot1 = -temp1 * cosio;
  m.nodedot = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
  m.omgcof = el.bstar * cc3 * std::cos(el.arg_perigee);
  m.xmcof = ecco > 1.0e-4 ? -two_thirds * coef * el.bstar / eeta : 0.0;
  m.nodecf = 3.5 * omeosq * xhdot1 * m.cc1;
  m.t2cof = 1.5 * m.cc1;
  // The long-period J3 terms divide by 1 + cos i: a floor keeps a
  // retrograde equatorial orbit finite.
  const double one_plus_cos = std::fabs(cosio + 1.0) > 1.5e-12 ? 1.0 + cosio : 1.5e-12;
  m.xlcof = -0.25 * j3oj2 * sinio * (3.0 + 5.0 * cosio) / one_plus_cos;
  m.aycof = -0.5 * j3oj2 * sinio;
  // delmo and sinmao are the epoch values of quantities that sgp4_state evaluates again at t.
  // Subtracting them makes the periodic drag corrections zero at t = 0.
  const double delmotemp = 1.0 + m.eta * std::cos(el.mean_anomaly);
  m.delmo = delmotemp * delmotemp * delmotemp;
  m.sinmao = std::sin(el.mean_anomaly);
  m.x7thm1 = 7.0 * cosio2 - 1.0;

  // Periods of 225 minutes or more: the deep-space terms, and the short
  // drag expansion.
  if (two_pi / m.no >= 225.0) {
    m.deep = true;
    m.simple = true;
    // Has to follow the code above, since it reads the mean motion, the sidereal angle and the
    // three secular rates from m.
    m.ds = deep_space_terms(m);
  }

  if (!m.simple) {
    // Each coefficient builds on the ones before it. For simple models they keep the zeros from
    // the initialisation, and sgp4_state does not read them.
    const double cc1sq = m.cc1 * m.cc1;
    m.d2 = 4.0 * m.ao * tsi * cc1sq;
    const double temp = m.d2 * tsi * m.cc1 / 3.0;
    m.d3 = (17.0 * m.ao + sfour) * temp;
    m.d4 = 0.5 * temp * m.ao * tsi * (221.0 * m.ao + 31.0 * sfour) * m.cc1;
    m.t3cof = m.d2 + 2.0 * cc1sq;
    m.t4cof = 0.25 * (3.0 * m.d3 + m.cc1 * (12.0 * m.d2 + 10.0 * cc1sq));
    m.t5cof = 0.2 * (3.0 * m.d4 + 12.0 * m.cc1 * m.d3 + 6.0 * m.d2 * m.d2 +
                     15.0 * cc1sq * (2.0 * m.d2 + cc1sq));
  }
  return m;
}

// Takes t in minutes, negative before the epoch. The early error returns leave position and
// velocity at zero, so callers should look at error before using them.
Sgp4State sgp4_state(const Sgp4Model& m, double t) {
  Sgp4State out{};
  const MeanElements& el = m.el;

  // Secular gravity and drag.
  const double xmdf = el.mean_anomaly + m.mdot * t;
  const double argpdf = el.arg_perigee + m.argpdot * t;
  const double nodedf = el.raan + m.nodedot * t;
  const double t2 = t * t;
  MeanState s{};
  s.argpm = argpdf;
  s.mm = xmdf;
  s.nodem = nodedf + m.nodecf * t2;
  // The drag factors: tempa scales the semi-major axis by its square, tempe comes off the
  // eccentricity, and templ, times the mean motion, advances the mean anomaly.
  double tempa = 1.0 - m.cc1 * t;
  double tempe = el.bstar * m.cc4 * t;
  double templ = m.t2cof * t2;
  if (!m.simple) {
    const double delomg = m.omgcof * t;
    const double delmtemp = 1.0 + m.eta * std::cos(xmdf);
    const double delm = m.xmcof * (delmtemp * delmtemp * delmtemp - m.delmo);
    // What the mean anomaly gains the perigee loses, so their sum is unchanged by these two
    // corrections. The sine in tempe below wants this corrected anomaly.
    s.mm = xmdf + delomg + delm;
    s.argpm = argpdf - delomg - delm;
    const double t3 = t2 * t, t4 = t3 * t;
    tempa = tempa - m.d2 * t2 - m.d3 * t3 - m.d4 * t4;
    tempe += el.bstar * m.cc5 * (std::sin(s.mm) - m.sinmao);
    templ += m.t3cof * t3 + t4 * (m.t4cof + t * m.t5cof);
  }
  s.nm = m.no;
  s.em = el.eccentricity;
  s.inclm = el.inclination;
  // The whole of s must be filled in beforehand, since this adds to most members and may replace
  // the mean anomaly and mean motion.
  if (m.deep) deep_space_secular(m, t, s);

  // Checked before the power below, where a negative base would give NaN and a zero one a division
  // by zero.
  if (s.nm <= 0.0) {
    out.error = Sgp4Error::mean_motion;
    return out;
  }
  const double am = std::pow(xke / s.nm, two_thirds) * tempa * tempa;
  // Drag has changed the semi-major axis, so the mean motion is derived again from it.
  const double nm = xke / std::pow(am, 1.5);
  double em = s.em - tempe;
  // Slightly negative values are tolerated as the drag term overshooting: -0.0005 passes and is
  // then raised to 1e-6, while -0.002 is an error.
  if (em >= 1.0 || em < -0.001) {
    out.error = Sgp4Error::mean_eccentricity;
    return out;
  }
  if (em < 1.0e-6) em = 1.0e-6;
  const double mm = s.mm + m.no * templ;
  double xlm = mm + s.argpm + s.nodem;
  Osculating o{};
  o.ep = em;
  o.inclp = s.inclm;
  o.nodep = std::fmod(s.nodem, two_pi);
  o.argpp = std::fmod(s.argpm, two_pi);
  xlm = std::fmod(xlm, two_pi);
  // Taking the mean anomaly from the reduced longitude keeps the three angles consistent with
  // their sum, up to whole turns.
  o.mp = std::fmod(xlm - o.argpp - o.nodep, two_pi);

  double sinip = std::sin(o.inclp), cosip = std::cos(o.inclp);
  // Near-Earth orbits keep the inclination of the epoch, so the stored factors hold. The
  // deep-space branch shifts the inclination and has to recompute them.
  double aycof = m.aycof, xlcof = m.xlcof;
  double con41 = m.con41, x1mth2 = m.x1mth2, x7thm1 = m.x7thm1;
  if (m.deep) {
    lunar_solar_periodics(m.ds, t, o);
    // The same plane and direction described with a positive inclination: the node moves half a
    // turn on and the perigee half a turn back.
    if (o.inclp < 0.0) {
      o.inclp = -o.inclp;
      o.nodep += pi;
      o.argpp -= pi;
    }
    if (o.ep < 0.0 || o.ep > 1.0) {
      out.error = Sgp4Error::perturbed_eccentricity;
      return out;
    }
    sinip = std::sin(o.inclp);
    cosip = std::cos(o.inclp);
    aycof = -0.5 * j3oj2 * sinip;
    const double one_plus_cos = std::fabs(cosip + 1.0) > 1.5e-12 ? 1.0 + cosip : 1.5e-12;
    xlcof = -0.25 * j3oj2 * sinip * (3.0 + 5.0 * cosip) / one_plus_cos;
    const double cosisq = cosip * cosip;
    con41 = 3.0 * cosisq - 1.0;
    x1mth2 = 1.0 - cosisq;
    x7thm1 = 7.0 * cosisq - 1.0;
  }

  // Long-period periodics (J3).
  const double axnl = o.ep * std::cos(o.argpp);
  double temp = 1.0 / (am * (1.0 - o.ep * o.ep));
  const double aynl = o.ep * std::sin(o.argpp) + temp * aycof;
  const double xl = o.mp + o.argpp + o.nodep + temp * xlcof * axnl;

  // Kepler's equation in the equinoctial form, Newton's method with the
  // step held to 0.95 radians.
  const double u = std::fmod(xl - o.nodep, two_pi);
  double eo1 = u;
  double sineo1 = 0, coseo1 = 0;
  // A large starting value, so that the loop runs at least once and sets sineo1 and coseo1.
  double tem5 = 9999.9;
  for (int k = 0; k < 10 && std::fabs(tem5) >= 1.0e-12; ++k) {
    sineo1 = std::sin(eo1);
    coseo1 = std::cos(eo1);
    // First the derivative of Kepler's equation, then, in the same variable, the Newton step.
    // After ten rounds the latest estimate is used as it stands, without an error.
    tem5 = 1.0 - coseo1 * axnl - sineo1 * aynl;
    tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
    if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0.0 ? 0.95 : -0.95;
    eo1 += tem5;
  }

  // Short-period periodics (J2).
  const double ecose = axnl * coseo1 + aynl * sineo1;
  const double esine = axnl * sineo1 - aynl * coseo1;
  const double el2 = axnl * axnl + aynl * aynl;
  const double pl = am * (1.0 - el2);
  // Negative when el2 exceeds 1, which the J3 shift of aynl can bring about. The check must
  // precede the square roots of pl and 1 - el2.
  if (pl < 0.0) {
    out.error = Sgp4Error::semi_latus_rectum;
    return out;
  }
  const double rl = am * (1.0 - ecose);
  const double rdotl = std::sqrt(am) * esine / rl;
  const double rvdotl = std::sqrt(pl) / rl;
  const double betal = std::sqrt(1.0 - el2);
  temp = esine / (1.0 + betal);
  const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
  const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
  double su = std::atan2(sinu, cosu);
  const double sin2u = (cosu + cosu) * sinu;
  const double cos2u = 1.0 - 2.0 * sinu * sinu;
  temp = 1.0 / pl;
  const double temp1 = 0.5 * j2 * temp;
  const double temp2 = temp1 * temp;
  // The radius in Earth radii with its J2 correction. The angle, node, inclination and both speeds
  // are corrected likewise, from sines and cosines of twice the uncorrected angle.
  const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
  su -= 0.25 * temp2 * x7thm1 * sin2u;
  const double xnode = o.nodep + 1.5 * temp2 * cosip * sin2u;
  const double xinc = o.inclp + 1.5 * temp2 * cosip * sinip * cos2u;
  const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / xke;
  const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / xke;

  // Orientation: unit vectors toward the satellite (u) and along its
  // motion in the orbit plane (w).
  const double sinsu = std::sin(su), cossu = std::cos(su);
  const double snod = std::sin(xnode), cnod = std::cos(xnode);
  const double sini = std::sin(xinc), cosi = std::cos(xinc);
  const double xmx = -snod * cosi;
  const double xmy = cnod * cosi;
  // With all three angles zero, u is (1, 0, 0) and w is (0, 1, 0). The velocity below is the
  // radial speed mvt along u plus the transverse speed rvdot along w.
  const double ux = xmx * sinsu + cnod * cossu;
  const double uy = xmy * sinsu + snod * cossu;
  const double uz = sini * sinsu;
  const double wx = xmx * cossu - cnod * sinsu;
  const double wy = xmy * cossu - snod * sinsu;
  const double wz = sini * cossu;
  out.r[0] = mrt * ux * re;
  out.r[1] = mrt * uy * re;
  out.r[2] = mrt * uz * re;
  out.v[0] = (mvt * ux + rvdot * wx) * vkmpersec;
  out.v[1] = (mvt * uy + rvdot * wy) * vkmpersec;
  out.v[2] = (mvt * uz + rvdot * wz) * vkmpersec;
  // Below one Earth radius from the centre. Unlike the errors above, this one leaves the computed
  // position and velocity in place.
  if (mrt < 1.0) out.error = Sgp4Error::decayed;
  // Far from the epoch, or from elements no real orbit has, the terms can
  // overflow: such a state is no position at all.
  for (int k = 0; k < 3; ++k) {
    // NaN makes the earlier range comparisons false and so passes them; it is caught here.
    // Resetting out clears all components, and this error replaces a decayed one.
    if (!std::isfinite(out.r[k]) || !std::isfinite(out.v[k])) {
      out = Sgp4State{};
      out.error = Sgp4Error::no_finite_state;
      break;
    }
  }
  return out;
}

}  // namespace orbvis
