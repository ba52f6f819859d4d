// Two-line element sets: the fixed-column text in which the mean elements
// of a satellite are published, read into the model's units. A set is two
// lines of 69 characters ("1 ..." and "2 ..."), optionally after a line
// with the satellite's name (the three-line form). Each line ends in a
// checksum: the sum of its digits, a minus sign counting one, modulo 10.
//
// Only the fields the orbit model needs are read, with the columns the
// format gives them; the optional fields (international designator,
// element set number, revolution count, the mean motion's derivatives)
// may be blank. Five-digit catalogue numbers may start with a letter
// ("Alpha-5": A = 10, ..., Z = 33, without I and O).
#pragma once

#include <string>
#include <string_view>

#include "astro/sgp4.h"

namespace orbvis {

struct TleSet {
  std::string name;    // the name line, trimmed; empty for a two-line set
  int catalog_number;  // 0 .. 339999
  MeanElements elements;
};

// Reads one set from its two lines (without line ends; characters past
// column 69 are not looked at). On success fills `out.catalog_number` and
// `out.elements` and returns null; else returns what is wrong and sets
// `bad_line` to 1 or 2. With `check_sums` false the checksums are not
// compared (the model's reference cases carry some that do not add up).
const char* tle_parse(std::string_view line1, std::string_view line2, bool check_sums,
                      TleSet& out, int& bad_line);

// The checksum digit a line's first 68 characters call for.
int tle_checksum(std::string_view line);

// Unix time (seconds, with fraction) of a set's epoch.
double tle_epoch_unix(const MeanElements& el);

}  // namespace orbvis
