#include "texture/month_file.h"

#include <unistd.h>

#include <cstdio>

namespace orbvis {

std::string month_name(const std::string& pattern, int month) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02d", month);
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); i++) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'm') {
      out += digits;
      i++;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string month_file(const std::string& pattern, int month) {
  if (pattern.find("%m") == std::string::npos) return pattern;
  for (int d = 0; d <= 6; d++)
    for (int m : {month - d, month + d}) {
      const int wrapped = (m + 11) % 12 + 1;
      const std::string name = month_name(pattern, wrapped);
      if (access(name.c_str(), F_OK) == 0) return name;
    }
  return month_name(pattern, month);
}

}  // namespace orbvis
