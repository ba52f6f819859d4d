// Satellite files: text files of two-line element sets, with or without a
// name line before each set (CelesTrak's and Space-Track's "3LE" form, the
// name optionally after "0 "). Every problem is written to standard error
// as "<file>, line <n>: <message>", the set it touches is left out and the
// reading goes on; a file gives at most `satfile_max_sets` sets and
// `satfile_max_bytes` bytes, and the rest is left out with a warning, so
// that a device, a runaway file or a file of something else cannot hold up
// the run or fill the memory. CRLF line ends are read as LF.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "astro/tle.h"

namespace orbvis {

inline constexpr long satfile_max_bytes = 16L * 1024 * 1024;
inline constexpr std::size_t satfile_max_sets = 100000;
// Line problems shown per file; the rest are only counted.
inline constexpr int satfile_max_reports = 5;

// The sets of `stream`, problems reported under the name `source`.
std::vector<TleSet> satfile_read(std::FILE* stream, const char* source);

// The sets of the file `name`; a file that cannot be opened or read is a
// warning and gives none (or those read before the failure).
std::vector<TleSet> satfile_load(const char* name);

// Adds `more` to `sets`: a satellite (by catalogue number) already there
// keeps whichever of its sets has the later epoch, in the place of the
// first one.
void satfile_merge(std::vector<TleSet>& sets, const std::vector<TleSet>& more);

}  // namespace orbvis
