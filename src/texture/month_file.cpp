/*
 * Fills the "%" fields of a file name in two passes, the year, day and hour first and then the
 * month, whose file is looked for on disk. Run the other way, "%%Y" would become "%Y" and then be
 * taken for the year.
 */
#include "texture/month_file.h"

#include <unistd.h>

#include <cstdio>

namespace orbvis {

std::string moment_pattern(const std::string& pattern, long long year, int day, int hour) {
  std::string out;
  char field[24];
  for (std::size_t i = 0; i < pattern.size(); i++) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (pattern[i] != '%' || next == '\0') {
      out += pattern[i];
      continue;
    }
    if (next == 'Y')
      std::snprintf(field, sizeof field, "%lld", year);
    else if (next == 'd')
      std::snprintf(field, sizeof field, "%02d", day);
    else if (next == 'H')
      std::snprintf(field, sizeof field, "%02d", hour);
    else
      std::snprintf(field, sizeof field, "%%%c", next);  // "%m", "%%" and the rest stay
    // Both characters are consumed even when they are kept, so the second "%" of "%%d" never
    // starts a field.
    out += field;
    i++;
  }
  return out;
}

std::string month_name(const std::string& pattern, int month) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02d", month);
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); i++) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (pattern[i] == '%' && next == 'm') {
      out += digits;
      i++;
    } else if (pattern[i] == '%' && next == '%') {
      out += '%';
      i++;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

bool names_a_month(const std::string& pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); i++)
    if (pattern[i] == '%') {
      if (pattern[i + 1] == 'm') return true;
      // Steps over the pair: "%%m" holds no month, "%%%m" does.
      if (pattern[i + 1] == '%') i++;
    }
  return false;
}

std::string month_file(const std::string& pattern, int month) {
  if (!names_a_month(pattern)) return month_name(pattern, month);
  // Around the year no month is more than six away.
  for (int d = 0; d <= 6; d++)
    for (int m : {month - d, month + d}) {
      // Adding 11 keeps the remainder from going negative: January less 2 is -1, giving 10 + 1,
      // November.
      const int wrapped = (m + 11) % 12 + 1;
      const std::string name = month_name(pattern, wrapped);
      if (access(name.c_str(), F_OK) == 0) return name;
    }
  return month_name(pattern, month);
}

}  // namespace orbvis
