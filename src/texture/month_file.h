// The file of one month from a name with "%m" in it: "%m" stands for the
// month, 01 .. 12, so that one set of monthly images follows the seasons.
// When the month's own file does not exist the nearest month that does is
// taken (around the year, so December is next to January; of two equally
// near, the earlier month), which lets a set of a few months cover the
// whole year. "%%" stands for one "%", so that a name may hold a "%m" of
// its own ("100%%m.png" is the file "100%m.png").
#pragma once

#include <string>

namespace orbvis {

// `pattern` with the fields of a moment filled in as strftime does: "%Y"
// the year, "%d" the day of the month (01 .. 31), "%H" the hour (00 ..
// 23); "%m" and "%%" are left for month_file, and so is every other "%".
std::string moment_pattern(const std::string& pattern, long long year, int day, int hour);

// `pattern` with every "%m" replaced by the two digits of `month` (1..12)
// and every "%%" by "%".
std::string month_name(const std::string& pattern, int month);

// Whether `pattern` holds a "%m" (not one written "%%m").
bool names_a_month(const std::string& pattern);

// The file for `month`: the pattern (its "%%" made "%") when it has no "%m", else the
// nearest month whose file exists, else the month's own name (which the
// caller then fails to open, and names in its message).
std::string month_file(const std::string& pattern, int month);

}  // namespace orbvis
