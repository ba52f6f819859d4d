#include "core/numbers.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace orbvis {

bool scan_int64(const char* text, int64_t& out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);  // saturates on overflow, sets ERANGE
  if (end == text) return false;
  out = static_cast<int64_t>(v);
  return true;
}

bool scan_int(const char* text, int& out) {
  int64_t v = 0;
  if (!scan_int64(text, v)) return false;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  out = static_cast<int>(v);
  return true;
}

// Read by sscanf itself: it refuses some words whose longest prefix strtod
// would still take, such as "0x" (strtod: 0), and such a word must leave
// the setting as it was. Doubles have no overflow to guard against: a
// value too large reads as an infinity.
bool scan_double(const char* text, double& out) {
  double v = 0;
  if (std::sscanf(text, "%lf", &v) != 1) return false;
  out = v;
  return true;
}

namespace {

bool only_space_from(const char* p) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  return *p == '\0';
}

}  // namespace

bool read_whole_int64(const char* text, int64_t& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  if (!std::isdigit(*p)) return false;
  while (std::isdigit(*p)) ++p;
  if (!only_space_from(reinterpret_cast<const char*>(p))) return false;
  return scan_int64(text, out);
}

bool read_whole_int(const char* text, int& out) {
  int64_t v = 0;
  if (!read_whole_int64(text, v)) return false;
  return scan_int(text, out);
}

bool read_whole_double(const char* text, double& out) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || !only_space_from(end)) return false;
  out = v;
  return true;
}

}  // namespace orbvis
