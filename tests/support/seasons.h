// The year's turning points (the 2025 equinox in March and both
// solstices), for the tests that check the Sun's light and its lines
// against the Sun's geometry in every season.
#pragma once

#include <cstdint>

namespace orbvis_test {

struct Moment {
  const char* what;
  int64_t time;  // seconds since 1970 (UTC)
};

inline constexpr Moment season_moments[] = {
    {"March equinox 2025", 1742462460},      // 2025-03-20 09:21 UTC
    {"June solstice 2025", 1750474920},      // 2025-06-21 03:02 UTC
    {"December solstice 2025", 1766330580},  // 2025-12-21 15:23 UTC
};

}  // namespace orbvis_test
