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

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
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

// The file a list was read from, as it was then, so that an unchanged
// file is not read again for every picture.
struct MarkerFileStamp {
  std::string name;
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified, changed;
};

// How much more the file being read may give (markers.cpp).
struct MarkerFileBudget;

// A marker list and where it came from. A run keeps one and loads it
// again for every picture, so that edits of the marker file show in the
// next picture.
struct MarkerList {
  std::vector<MarkerInfo> markers;  // in the order of their lines
  bool from_stamp = false;          // the list is what `stamp` describes
  MarkerFileStamp stamp{};
  MarkerFileBudget* budget = nullptr;  // the file being read, while it is

  // Rebuilds the list from `name`: "built-in" (also a null or empty
  // name) or a marker file, unless it is the unchanged file read last. A
  // file that cannot be opened or read gives a warning.
  void load(const char* name);

  // The pieces of a load, for the tests and the fuzzers: `clear` empties
  // the list, the other two append to it.
  void clear();
  // Reads the lines of `stream`, reporting problems under the name `source`.
  void read(std::FILE* stream, const char* source);
  // Checks one line (split in place) and appends its marker when it is good.
  void process_line(char* text, const char* source, int line);
};

// The built-in marker lines, in marker-file form, and how many there are.
extern const char* const builtin_marker_lines[];
extern const int builtin_marker_count;

// Prints the list from `name` on standard output and ends with status 0.
[[noreturn]] void marker_list_dump(const char* name);

}  // namespace orbvis
