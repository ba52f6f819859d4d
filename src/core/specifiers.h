// Specifiers: short texts that set several settings at once (projection,
// viewing position, rotation, Sun position, size, shift). Holds the word
// splitter, shared with the marker-file reader, and the six parsers, which
// check what they store in the settings they are given and end the run
// with a fatal message on an error.
#pragma once

#include <vector>

#include "core/settings.h"

namespace orbvis {

// Splits `text` in place (separators and quotes become NUL) into words
// that point into it. `count_out` receives the number of words;
// `error_out` receives null, or "unterminated string (missing \")".
std::vector<char*> tokenize_spec(char* text, int& count_out, const char*& error_out);

void parse_proj_spec(Settings& settings, char* text);
// The longest orbital period "-pos orbit" accepts, in hours (its seconds
// stay finite).
inline constexpr double max_orbit_period_hours = 1e300;

void parse_pos_spec(Settings& settings, char* text);
// -satfile: adds the file (or comma list of files) to the run's satfile.
void parse_satfile_spec(Settings& settings, char* text);
void parse_rot_spec(Settings& settings, char* text);
void parse_sunpos_spec(Settings& settings, char* text);
// WIDTH HEIGHT, or WIDTHxHEIGHT as in a geometry.
void parse_size_spec(Settings& settings, char* text);
void parse_shift_spec(Settings& settings, char* text);

// The bits of an X geometry that parse_geometry found, with X's values.
enum GeometryParts : int {
  GeometryX = 0x1,
  GeometryY = 0x2,
  GeometryWidth = 0x4,
  GeometryHeight = 0x8,
  GeometryXNegative = 0x10,
  GeometryYNegative = 0x20,
};
// Reads an X geometry "[=][W][xH][{+-}X[{+-}Y]]" as Xlib's XParseGeometry
// reads it (without needing a display): the parts found, or 0 when the
// text is not a geometry. A negative offset counts from the right or the
// bottom ("-0" included).
int parse_geometry(const char* text, int& x, int& y, unsigned& width, unsigned& height);
// The label position a geometry text gives: a size is ignored with a
// warning, and missing offsets give a warning and the default.
LabelPosition parse_label_position(const char* text);

}  // namespace orbvis
