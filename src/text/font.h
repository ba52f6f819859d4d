// Text for picture files: a font found by fontconfig from a pattern such
// as "DejaVu Sans:bold:size=12", opened with FreeType, and texts turned
// into anti-aliased coverage bitmaps with X-style ink measurements, so
// that they can be placed as the screen places its texts. fontconfig and
// FreeType are opened at the first font a run asks for: a run without
// text does not load them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "overlay/placement.h"

namespace orbvis {

// A bold sans of the size the screen's label font ("variable", Helvetica
// bold of 12 pixels) has.
inline constexpr const char* default_font_pattern = "sans:bold:pixelsize=12";

// A text drawn at origin (0, 0): its ink and the coverage (0..255) of the
// ink's box, `ink.rbearing - ink.lbearing` wide and `ink.ascent +
// ink.descent` high, row by row from the top.
struct TextBitmap {
  TextInk ink;
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;
};

// One open font and FreeType's state of it. A run keeps one, so that the
// font is found and opened once, not for every picture.
struct TextFont {
  TextFont() = default;
  TextFont(const TextFont&) = delete;
  TextFont& operator=(const TextFont&) = delete;
  ~TextFont();

  // Opens the font for `pattern` (empty: the default) at `scale` times
  // its pixel size (a screen of scale 2 draws its text twice as large); a
  // pattern that matches no font gives a warning and the default, and no
  // default font at all ends the run with a message. Later calls with the
  // same pattern and scale keep the font that is open; others open anew.
  void open(const std::string& pattern, double scale = 1);
  // Renders `text` (UTF-8; bytes that are no UTF-8 count as Latin-1).
  TextBitmap render(const char* text) const;
  // Closes the font (the next open finds it again).
  void close();

  FontHeight height;         // the open font's ascent and descent
  std::string pattern;       // what the open face was asked for
  double scale = 1;
  void* library = nullptr;   // FT_Library
  void* face = nullptr;      // FT_Face
};

}  // namespace orbvis
