// The file of one month from a name with "%m" in it: "%m" stands for the
// month, 01 .. 12, so that one set of monthly images follows the seasons.
// When the month's own file does not exist the nearest month that does is
// taken (around the year, so December is next to January; of two equally
// near, the earlier month), which lets a set of a few months cover the
// whole year.
#pragma once

#include <string>

namespace orbvis {

// `pattern` with every "%m" replaced by the two digits of `month` (1..12).
std::string month_name(const std::string& pattern, int month);

// The file for `month`: the pattern itself when it has no "%m", else the
// nearest month whose file exists, else the month's own name (which the
// caller then fails to open, and names in its message).
std::string month_file(const std::string& pattern, int month);

}  // namespace orbvis
