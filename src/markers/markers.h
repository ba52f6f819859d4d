// The marker list: named places drawn on the X11 picture, read from a
// marker file or from the built-in list, checked line by line (bad lines
// are reported and skipped, never fatal), and printed back in marker-file
// form for -showmarkers.
#pragma once

#include "scan/extarr.h"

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
  char* label;        // owned by the list; null only in the terminator
  MarkerAlign align;
};

// The list, ending with a terminator entry whose label is null.
extern ExtArr* marker_list;
// Address of the first entry after the last load.
extern MarkerInfo* marker_info;

// Rebuilds the list from `name`: "built-in" or a marker file.
void marker_list_load(const char* name);
// Prints the list from `name` on standard output and ends with status 0.
[[noreturn]] void marker_list_dump(const char* name);

}  // namespace orbvis
