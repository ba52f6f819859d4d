// The marker list: named places drawn on the X11 picture, read from a
// marker file or from the built-in list, checked line by line (bad lines
// are reported and skipped, never fatal), and printed back in marker-file
// form for -showmarkers.
//
// A marker file holds one marker a line: latitude, longitude, label and
// optional "align=left|right|above|below" settings, split into words by
// the specifier tokeniser. Every problem with a line is written to
// standard error as "<source>, line <n>: <message>" and the run goes on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orbvis {

enum MarkerAlign : int32_t {
  MarkerAlignDefault = 0,
  MarkerAlignLeft = 1,
  MarkerAlignRight = 2,
  MarkerAlignAbove = 3,
  MarkerAlignBelow = 4,
};

struct MarkerInfo {
  float lat;          // degrees, -90 .. 90
  float lon;          // degrees east, -180 .. 180
  std::string label;
  MarkerAlign align;  // where the label goes
};

// The markers of the last load, in the order of their lines.
extern std::vector<MarkerInfo> marker_list;

// The built-in marker lines, in marker-file form, and how many there are.
extern const char* const builtin_marker_lines[];
extern const int builtin_marker_count;

// Rebuilds the list from `name`: "built-in" (also a null or empty name)
// or a marker file. A file that cannot be opened or read gives a warning.
void marker_list_load(const char* name);
// Prints the list from `name` on standard output and ends with status 0.
[[noreturn]] void marker_list_dump(const char* name);

// The pieces of a load, for the tests and the fuzzers: `marker_list_clear`
// empties the list, the other two append to it.
void marker_list_clear();
// Reads the lines of `stream`, reporting problems under the name `source`.
void marker_list_read(std::FILE* stream, const char* source);
// Checks one line (split in place) and appends its marker when it is good.
void marker_process_line(char* text, const char* source, int line);

}  // namespace orbvis
