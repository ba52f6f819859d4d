#include "core/dates.h"

#include <cctype>

namespace orbvis {

namespace {

// Exactly `n` digits at `p`, moved past them.
bool digits(const char*& p, int n, int& value) {
  value = 0;
  for (int i = 0; i < n; ++i, ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    value = value * 10 + (*p - '0');
  }
  return true;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

void skip_space(const char*& p) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
}

}  // namespace

// Counted in eras of 400 years (146097 days), from a year that starts in
// March so that the leap day is the last day of its year.
int64_t days_from_civil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

bool read_utc_date(const char* text, int64_t& seconds) {
  const char* p = text;
  skip_space(p);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(p, 4, year) || *p++ != '-' || !digits(p, 2, month) || *p++ != '-' ||
      !digits(p, 2, day))
    return false;
  // A blank separates the time only when a time follows it.
  bool timed = false;
  if (*p == 'T' || (*p == ' ' && std::isdigit(static_cast<unsigned char>(p[1])))) {
    ++p;
    if (!digits(p, 2, hour) || *p++ != ':' || !digits(p, 2, minute)) return false;
    if (*p == ':') {
      ++p;
      if (!digits(p, 2, second)) return false;
    }
    timed = true;
  }
  // The offset of the local time from UTC: +HH:MM, +HHMM or +HH (or with
  // a minus), after a time of day only.
  int offset = 0;
  if (*p == 'Z') {
    ++p;
  } else if (timed && (*p == '+' || *p == '-')) {
    const int sign = *p++ == '-' ? -1 : 1;
    int offset_hours = 0, offset_minutes = 0;
    if (!digits(p, 2, offset_hours)) return false;
    if (*p == ':') ++p;
    if (std::isdigit(static_cast<unsigned char>(*p)) && !digits(p, 2, offset_minutes)) return false;
    if (offset_hours > 23 || offset_minutes > 59) return false;
    offset = sign * (offset_hours * 3600 + offset_minutes * 60);
  }
  skip_space(p);
  if (*p != '\0') return false;
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return false;
  seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  return true;
}

}  // namespace orbvis
