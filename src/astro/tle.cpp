#include "astro/tle.h"

#include <cstdint>

#include "astro/sunpos.h"
#include "core/angles.h"

namespace orbvis {

namespace {

constexpr std::size_t line_length = 69;
constexpr double minutes_per_day = 1440.0;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A field of the set: `width` characters from column `first` (1-based, as
// the format's description counts them).
std::string_view field(std::string_view line, std::size_t first, std::size_t width) {
  // The view points into the caller's line, and substr throws if the start lies past its end, so
  // the length must be tested before.
  return line.substr(first - 1, width);
}

// Leading and trailing blanks off.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A catalogue number: five digits, or a letter and four digits.
bool read_catalog(std::string_view f, int& out) {
  // Trimming lets a short number padded with blanks through; a blank inside it still fails the
  // digit test.
  f = trimmed(f);
  if (f.empty() || f.size() > 5) return false;
  int value = 0;
  std::size_t i = 0;
  if (f.size() == 5 && f[0] >= 'A' && f[0] <= 'Z') {
    const char c = f[0];
    if (c == 'I' || c == 'O') return false;
    int letter = c - 'A' + 10;
    if (c > 'I') letter--;
    if (c > 'O') letter--;
    value = letter;
    i = 1;
  }
  for (; i < f.size(); ++i) {
    if (!is_digit(f[i])) return false;
    value = value * 10 + (f[i] - '0');
  }
  out = value;
  return true;
}

// A decimal number with an optional sign and point ("-.00000084",
// " 34.2682", "10.82419157"), blanks around it. Digits are gathered into
// one integer and scaled once, so the result is the correctly rounded
// value of the text for the widths the format has.
bool read_decimal(std::string_view f, double& out) {
  f = trimmed(f);
  if (f.empty()) return false;
  bool negative = false;
  if (f[0] == '+' || f[0] == '-') {
    negative = f[0] == '-';
    f.remove_prefix(1);
  }
  uint64_t digits = 0;
  int decimals = 0, count = 0;
  bool point = false;
  for (char c : f) {
    if (c == '.' && !point) {
      point = true;
    } else if (is_digit(c)) {
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      if (point) decimals++;
      // Fifteen digits stay below 2^53, so both the integer and the power of ten are exact doubles
      // and the single division rounds once. Leading zeros count towards the limit.
      if (++count > 15) return false;
    } else {
      return false;
    }
  }
  // A lone sign or point gets this far without a digit.
  if (count == 0) return false;
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const double v = static_cast<double>(digits) / scale;
  out = negative ? -v : v;
  return true;
}

// A number with an assumed leading point and a power of ten: "-11606-4"
// is -0.11606e-4. A blank field is zero.
bool read_assumed_point(std::string_view f, double& out) {
  // The field is tested trimmed but read untrimmed below, since each character's meaning depends
  // on its position.
  if (trimmed(f).empty()) {
    out = 0;
    return true;
  }
  // Sign (or blank), five mantissa digits, the exponent's sign and digit.
  if (f.size() != 8) return false;
  const char sign = f[0];
  if (sign != ' ' && sign != '+' && sign != '-') return false;
  int mantissa = 0;
  for (std::size_t i = 1; i <= 5; ++i) {
    const char c = f[i] == ' ' ? '0' : f[i];
    if (!is_digit(c)) return false;
    mantissa = mantissa * 10 + (c - '0');
  }
  if ((f[6] != '+' && f[6] != '-' && f[6] != ' ') || !is_digit(f[7])) return false;
  const int exponent = (f[6] == '-' ? -1 : 1) * (f[7] - '0');
  // For "-11606-4" the mantissa 11606 becomes 0.11606, and four divisions by ten give 0.000011606
  // before the sign is applied. At most one of the two loops runs.
  double v = mantissa / 1.0e5;
  for (int i = 0; i < exponent; ++i) v *= 10;
  for (int i = 0; i < -exponent; ++i) v /= 10;
  out = sign == '-' ? -v : v;
  return true;
}

// Blanks where the format puts them between fields.
bool blanks_at(std::string_view line, std::initializer_list<std::size_t> columns) {
  for (std::size_t c : columns)
    if (line[c - 1] != ' ') return false;
  return true;
}

bool within_degrees(double v, double hi) { return v >= 0 && v <= hi; }

}  // namespace

int tle_checksum(std::string_view line) {
  int sum = 0;
  // The sum stops before column 69, which holds the checksum itself. A digit adds its value, a
  // minus sign 1 and other characters nothing: "-11606-4" adds 20.
  for (std::size_t i = 0; i < line.size() && i < line_length - 1; ++i) {
    if (is_digit(line[i]))
      sum += line[i] - '0';
    else if (line[i] == '-')
      sum += 1;
  }
  return sum % 10;
}

// Returns null on success, otherwise a fixed message for the first check that failed, with
// bad_line set to 1 or 2. Text beyond column 69 is ignored.
const char* tle_parse(std::string_view line1, std::string_view line2, bool check_sums,
                      TleSet& out, int& bad_line) {
  bad_line = 1;
  if (line1.size() < line_length || line1[0] != '1' || line1[1] != ' ')
    return "line 1 of the set is not 69 columns starting with \"1 \"";
  if (!blanks_at(line1, {9, 18, 33, 44, 53, 62, 64}))
    return "line 1 of the set has characters between its fields";
  if (check_sums && (!is_digit(line1[68]) || line1[68] - '0' != tle_checksum(line1)))
    return "checksum of line 1 is wrong";
  int number1 = 0;
  if (!read_catalog(field(line1, 3, 5), number1)) return "bad catalogue number on line 1";
  const std::string_view year_field = field(line1, 19, 2);
  if (!is_digit(year_field[0]) || !is_digit(year_field[1])) return "bad epoch year";
  double day = 0;
  // Days count from 1.0, which is 0h on January 1, so the bound of 367 admits the whole of day
  // 366.
  if (!read_decimal(field(line1, 21, 12), day) || !(day >= 1.0 && day < 367.0))
    return "bad epoch day";
  double bstar = 0;
  if (!read_assumed_point(field(line1, 54, 8), bstar)) return "bad drag term (B*)";

  bad_line = 2;
  if (line2.size() < line_length || line2[0] != '2' || line2[1] != ' ')
    return "line 2 of the set is not 69 columns starting with \"2 \"";
  if (!blanks_at(line2, {8, 17, 26, 34, 43, 52}))
    return "line 2 of the set has characters between its fields";
  if (check_sums && (!is_digit(line2[68]) || line2[68] - '0' != tle_checksum(line2)))
    return "checksum of line 2 is wrong";
  int number2 = 0;
  if (!read_catalog(field(line2, 3, 5), number2)) return "bad catalogue number on line 2";
  // The numbers are compared as values, so "    5" and "00005" match.
  if (number2 != number1) return "lines 1 and 2 are of different satellites";
  double incl = 0, raan = 0, argp = 0, anomaly = 0, motion = 0;
  if (!read_decimal(field(line2, 9, 8), incl) || !within_degrees(incl, 180))
    return "bad inclination";
  if (!read_decimal(field(line2, 18, 8), raan) || !within_degrees(raan, 360))
    return "bad right ascension of the node";
  // Seven digits after an assumed point; blanks read as zeros.
  const std::string_view ecc_field = field(line2, 27, 7);
  // Seven digits over 1e7 give at most 0.9999999, which keeps the eccentricity below 1 without a
  // range test: "0006703" becomes 0.0006703.
  int64_t ecc_digits = 0;
  for (char c : ecc_field) {
    if (c != ' ' && !is_digit(c)) return "bad eccentricity";
    ecc_digits = ecc_digits * 10 + (c == ' ' ? 0 : c - '0');
  }
  if (!read_decimal(field(line2, 35, 8), argp) || !within_degrees(argp, 360))
    return "bad argument of perigee";
  if (!read_decimal(field(line2, 44, 8), anomaly) || !within_degrees(anomaly, 360))
    return "bad mean anomaly";
  if (!read_decimal(field(line2, 53, 11), motion) || !(motion > 0 && motion < 100))
    return "bad mean motion";

  // Two-digit years 57 to 99 mean 1957 to 1999, and 00 to 56 mean 2000 to 2056.
  const int yy = (year_field[0] - '0') * 10 + (year_field[1] - '0');
  const int year = yy < 57 ? 2000 + yy : 1900 + yy;
  MeanElements& el = out.elements;
  // Day 1.5 of 2000 gives 2451544.5 + 0.5 = 2451545.0.
  el.epoch_jd = julian_date(year, 1, 1) + (day - 1.0);
  el.inclination = incl * deg_to_rad;
  el.raan = raan * deg_to_rad;
  el.eccentricity = static_cast<double>(ecc_digits) / 1.0e7;
  el.arg_perigee = argp * deg_to_rad;
  el.mean_anomaly = anomaly * deg_to_rad;
  // Revolutions per day become radians per minute: 14.4 a day is 0.01 a minute, or about 0.0628
  // radians.
  el.mean_motion = motion * two_pi / minutes_per_day;
  el.bstar = bstar;
  out.catalog_number = number1;
  bad_line = 0;
  return nullptr;
}

// 2440587.5 is the Julian date of 1970-01-01 00:00, so 2451545.0 gives 946728000. A double holds
// present-day Julian dates only in steps of about 40 microseconds, which limits the fraction of a
// second.
double tle_epoch_unix(const MeanElements& el) {
  return (el.epoch_jd - 2440587.5) * 86400.0;
}

}  // namespace orbvis
