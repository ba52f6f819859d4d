// Number conversion. Specifier words and marker lines are read in the
// manner of sscanf's "%d" and "%lf": leading white space is skipped, the
// longest valid prefix is converted, trailing characters are ignored.
// Option values are read whole. Unlike sscanf, an integer that does not fit saturates to the
// int limits, so that range checks refuse it instead of meeting undefined
// behaviour.
#pragma once

#include <cmath>
#include <cstdint>

namespace orbvis {

// Returns false (and leaves `out` unchanged) when the text holds no number.
bool scan_int(const char* text, int& out);
// As scan_int, for a 64-bit result (saturating to the int64 limits).
bool scan_int64(const char* text, int64_t& out);
// Accepts what "%lf" accepts, "nan" and "inf" included: callers that
// range-check must treat non-finite values as out of range.
bool scan_double(const char* text, double& out);

// Option values must be whole numbers: a number of the kind with nothing
// but white space around it. Integers saturate as scan_int does; reals are
// what strtod reads ("nan" and "inf" included). False (and `out`
// unchanged) for anything else, the empty text included.
bool read_whole_int(const char* text, int& out);
bool read_whole_int64(const char* text, int64_t& out);
bool read_whole_double(const char* text, double& out);

// Range checks of settings, both ends included. Written so that NaN fails
// (every comparison with it is false) and, with finite bounds, so do the
// infinities.
template <class T, class Bound>
bool within(T v, Bound lo, Bound hi) {
  return lo <= v && v <= hi;
}
// Finite and > 0: "inf" would pass a plain "> 0" check and then spoil
// every computation it reaches.
inline bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

}  // namespace orbvis
