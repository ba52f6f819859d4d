/*
 * Finds a font file through fontconfig, opens it with FreeType and turns texts into coverage
 * bitmaps. TextFont::open passes a pattern through find_font to get a file, face index and pixel
 * size, and open_face turns these into a sized face. render then reads code points one by one,
 * places their glyphs along a pen and merges them into one box that just encloses the ink. Both
 * libraries are reached through the one table that font_calls returns, so its error text must be
 * looked at before the first call. render needs a face that open has set.
 */
#include "text/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "dynlib/shared_library.h"

namespace orbvis {

namespace {

// The calls this file makes into fontconfig and FreeType. The libraries
// are opened at the first font a run asks for, so that a picture without
// text loads neither (nor the libraries they load in turn).
struct FontCalls {
  // decltype only names the library functions to take their types from the headers, so these lines
  // make no link-time reference to either library.
  decltype(&::FcConfigDestroy) FcConfigDestroy = nullptr;
  decltype(&::FcConfigSubstitute) FcConfigSubstitute = nullptr;
  decltype(&::FcDefaultSubstitute) FcDefaultSubstitute = nullptr;
  decltype(&::FcFontMatch) FcFontMatch = nullptr;
  decltype(&::FcInitLoadConfigAndFonts) FcInitLoadConfigAndFonts = nullptr;
  decltype(&::FcNameParse) FcNameParse = nullptr;
  decltype(&::FcPatternDestroy) FcPatternDestroy = nullptr;
  decltype(&::FcPatternGetDouble) FcPatternGetDouble = nullptr;
  decltype(&::FcPatternGetInteger) FcPatternGetInteger = nullptr;
  decltype(&::FcPatternGetString) FcPatternGetString = nullptr;
  decltype(&::FcStrCmpIgnoreCase) FcStrCmpIgnoreCase = nullptr;
  decltype(&::FT_Done_Face) FT_Done_Face = nullptr;
  decltype(&::FT_Done_FreeType) FT_Done_FreeType = nullptr;
  decltype(&::FT_Init_FreeType) FT_Init_FreeType = nullptr;
  decltype(&::FT_Load_Char) FT_Load_Char = nullptr;
  decltype(&::FT_New_Face) FT_New_Face = nullptr;
  decltype(&::FT_Set_Char_Size) FT_Set_Char_Size = nullptr;
  std::string error;  // why the libraries cannot be used; empty when they can
};

FontCalls load_font_calls() {
  FontCalls calls;
  SharedLibrary fc = open_shared_library(ORBVIS_SONAME_FONTCONFIG, "fontconfig");
  ORBVIS_FIND_ENTRY(fc, calls, FcConfigDestroy);
  ORBVIS_FIND_ENTRY(fc, calls, FcConfigSubstitute);
  ORBVIS_FIND_ENTRY(fc, calls, FcDefaultSubstitute);
  ORBVIS_FIND_ENTRY(fc, calls, FcFontMatch);
  ORBVIS_FIND_ENTRY(fc, calls, FcInitLoadConfigAndFonts);
  ORBVIS_FIND_ENTRY(fc, calls, FcNameParse);
  ORBVIS_FIND_ENTRY(fc, calls, FcPatternDestroy);
  ORBVIS_FIND_ENTRY(fc, calls, FcPatternGetDouble);
  ORBVIS_FIND_ENTRY(fc, calls, FcPatternGetInteger);
  ORBVIS_FIND_ENTRY(fc, calls, FcPatternGetString);
  ORBVIS_FIND_ENTRY(fc, calls, FcStrCmpIgnoreCase);
  SharedLibrary ft = open_shared_library(ORBVIS_SONAME_FREETYPE, "FreeType");
  ORBVIS_FIND_ENTRY(ft, calls, FT_Done_Face);
  ORBVIS_FIND_ENTRY(ft, calls, FT_Done_FreeType);
  ORBVIS_FIND_ENTRY(ft, calls, FT_Init_FreeType);
  ORBVIS_FIND_ENTRY(ft, calls, FT_Load_Char);
  ORBVIS_FIND_ENTRY(ft, calls, FT_New_Face);
  ORBVIS_FIND_ENTRY(ft, calls, FT_Set_Char_Size);
  // Only one reason is kept: fontconfig's comes first, FreeType's shows when fontconfig loaded.
  calls.error = !fc.error.empty() ? fc.error : ft.error;
  return calls;
}

// The calls, loaded once for the run (by whichever thread asks first).
const FontCalls& font_calls() {
  // A failed load is kept as well, so later fonts get the same error text without another try.
  static const FontCalls calls = load_font_calls();
  return calls;
}

// What a match leaves behind, in copies that outlive fontconfig's objects. `index` picks the face
// in a file that holds several; `pixel_size` is the size before scaling.
struct FontChoice {
  std::string file;
  int index = 0;
  double pixel_size = 0;
};

// Families that fontconfig's configuration stands for real ones: any font
// it gives for them is a match.
bool generic_family(const char* family) {
  const FontCalls& api = font_calls();
  static const char* const generic[] = {"sans",    "sans-serif", "serif", "monospace", "mono",
                                        "system-ui", "cursive",  "fantasy", "emoji",   "math"};
  // The whole name must agree, apart from case: "Sans" is generic, "DejaVu Sans" is not.
  for (const char* g : generic)
    if (api.FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(family),
                           reinterpret_cast<const FcChar8*>(g)) == 0)
      return true;
  return false;
}

// A font can list several family names, so each is compared until fontconfig has no more to give.
bool has_family(FcPattern* font, const FcChar8* family) {
  const FontCalls& api = font_calls();
  FcChar8* name = nullptr;
  for (int i = 0; api.FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (api.FcStrCmpIgnoreCase(name, family) == 0) return true;
  return false;
}

// fontconfig always answers with some font; the answer counts only when
// it has the family the pattern asks for (or a generic one stands there).
bool find_font_in(FcConfig* config, const char* text, FontChoice& out) {
  const FontCalls& api = font_calls();
  FcPattern* pattern = api.FcNameParse(reinterpret_cast<const FcChar8*>(text));
  if (!pattern) return false;
  // The family is copied before the substitutions below, which edit the pattern and can put other
  // families ahead of the one asked for. It stays empty for a pattern such as ":bold", and then
  // any family will do.
  FcChar8* asked = nullptr;
  std::string family;
  if (api.FcPatternGetString(pattern, FC_FAMILY, 0, &asked) == FcResultMatch)
    family = reinterpret_cast<const char*>(asked);
  // FcFontMatch expects both substitutions to have been made on the pattern.
  api.FcConfigSubstitute(config, pattern, FcMatchPattern);
  api.FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = api.FcFontMatch(config, pattern, &result);
  bool found = false;
  if (font) {
    FcChar8* file = nullptr;
    double pixels = 0;
    // A match counts only with a file, a size from the font or else from the pattern, that size
    // within 1 to 1000 pixels, and a fitting family. `out` is untouched otherwise.
    if (api.FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch &&
        (api.FcPatternGetDouble(font, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch ||
         api.FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch) &&
        pixels >= 1 && pixels <= 1000 &&
        (family.empty() || generic_family(family.c_str()) ||
         has_family(font, reinterpret_cast<const FcChar8*>(family.c_str())))) {
      // Copied now, because the string belongs to `font`, which is destroyed below.
      out.file = reinterpret_cast<const char*>(file);
      out.index = 0;
      api.FcPatternGetInteger(font, FC_INDEX, 0, &out.index);
      out.pixel_size = pixels;
      found = true;
    }
    api.FcPatternDestroy(font);
  }
  api.FcPatternDestroy(pattern);
  return found;
}

bool find_font(const char* text, FontChoice& out) {
  const FontCalls& api = font_calls();
  // A configuration of our own, released with everything it holds once the
  // font is found.
  FcConfig* config = api.FcInitLoadConfigAndFonts();
  if (!config) return false;
  const bool found = find_font_in(config, text, out);
  api.FcConfigDestroy(config);
  return found;
}

// Sets the face and its height only when every step succeeds. The FreeType library is created once
// and stays in `font` even if the face fails, so the next attempt reuses it.
bool open_face(TextFont& font, const FontChoice& choice, double scale) {
  const FontCalls& api = font_calls();
  FT_Library library = static_cast<FT_Library>(font.library);
  if (!library) {
    if (api.FT_Init_FreeType(&library) != 0) return false;
    font.library = library;
  }
  FT_Face opened = nullptr;
  if (api.FT_New_Face(library, choice.file.c_str(), choice.index, &opened) != 0) return false;
  // The size is in 64ths of a point, and at 72 dpi a point is a pixel: 12 pixels at scale 2 give
  // 12 * 2 * 64 = 1536. The width of 0 means the same as the height.
  if (api.FT_Set_Char_Size(opened, 0, static_cast<FT_F26Dot6>(std::lround(choice.pixel_size * scale * 64)), 72,
                       72) != 0) {
    api.FT_Done_Face(opened);
    return false;
  }
  font.face = opened;
  const FT_Size_Metrics& m = opened->size->metrics;
  // Metrics are in 64ths of a pixel and round up to whole ones: 705 gives (705 + 63) >> 6 = 12.
  // FreeType's descender is negative below the baseline, hence the sign change: -180 gives 3.
  font.height.ascent = static_cast<int>((m.ascender + 63) >> 6);
  font.height.descent = static_cast<int>((-m.descender + 63) >> 6);
  return true;
}

// The next code point of UTF-8 text; a byte that starts no valid sequence
// is taken as a Latin-1 character.
unsigned long next_code_point(const unsigned char*& p) {
  const unsigned char c = *p;
  // The lead byte tells how many bytes follow. 0xc3 0xa9 has one: 0x03 << 6 | 0x29 = 0xe9. Stray
  // continuation bytes and 0xc0 or 0xc1 get none and so stand for themselves.
  int extra = c >= 0xf0 && c < 0xf5 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 && c < 0xe0 ? 1 : 0;
  // Bytes from 0xf5 up fail the first test above but pass the one for 0xe0, so their count is
  // reset here.
  if (c >= 0xf5) extra = 0;
  unsigned long cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0f : c & 0x1f;
  for (int i = 1; i <= extra; ++i) {
    // The terminating zero is no continuation byte either, so a sequence cut short by the end of
    // the text stops here and is never read past it.
    if ((p[i] & 0xc0) != 0x80) {
      extra = 0;
      break;
    }
    cp = (cp << 6) | (p[i] & 0x3f);
  }
  if (extra == 0) {
    ++p;
    return c;
  }
  p += extra + 1;
  return cp;
}

}  // namespace

void TextFont::open(const std::string& wanted, double at_scale) {
  // After a close the face is null, so even the same pattern and scale open anew.
  if (face && wanted == pattern && at_scale == scale) return;
  close();
  // Kept even if the default font ends up open, so asking again for the same unusable pattern
  // neither searches nor warns again.
  pattern = wanted;
  scale = at_scale;
  const std::string& missing = font_calls().error;
  if (!missing.empty()) issue_fatal("no font for the markers and the label: " + missing);
  FontChoice choice;
  if (!pattern.empty()) {
    if (find_font(pattern.c_str(), choice) && open_face(*this, choice, scale)) return;
    char message[1200];
    std::snprintf(message, sizeof message, "unable to load font \"%s\", reverting to default",
                  pattern.c_str());
    issue_warning(message);
  }
  if (find_font(default_font_pattern, choice) && open_face(*this, choice, scale)) return;
  issue_fatal("no font for the markers and the label (fontconfig finds no sans font)");
}

// Works in two passes: the first renders and places the glyphs, the second merges them once the
// box is known. Although const, it overwrites the glyph slot of the shared face with each
// character.
TextBitmap TextFont::render(const char* text) const {
  const FontCalls& api = font_calls();
  const FT_Face face = static_cast<FT_Face>(this->face);
  struct Placed {
    int x, top, width, rows;
    std::vector<uint8_t> pixels;
  };
  std::vector<Placed> glyphs;
  int pen = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    const unsigned long cp = next_code_point(p);
    // A character that fails to load is left out and does not move the pen.
    if (api.FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    // A space has no pixels, so it adds no glyph, but its advance below still moves the pen.
    if (b.pixel_mode == FT_PIXEL_MODE_GRAY && b.width > 0 && b.rows > 0) {
      Placed placed{pen + g->bitmap_left, g->bitmap_top, static_cast<int>(b.width),
                    static_cast<int>(b.rows), {}};
      // The pixels are copied because the next load reuses the slot's bitmap. Rows are `pitch`
      // bytes apart, which can be more than the width.
      for (unsigned r = 0; r < b.rows; ++r) {
        const unsigned char* row = b.buffer + static_cast<long>(r) * b.pitch;
        placed.pixels.insert(placed.pixels.end(), row, row + b.width);
      }
      glyphs.push_back(std::move(placed));
    }
    // Advances round to the nearest whole pixel: 450 gives (450 + 32) >> 6 = 7.
    pen += static_cast<int>((g->advance.x + 32) >> 6);
  }

  TextBitmap out;
  // Without this return the extreme starting values below would go into the width.
  if (glyphs.empty()) return out;
  TextInk& ink = out.ink;
  ink.lbearing = INT_MAX;
  ink.rbearing = INT_MIN;
  for (const Placed& g : glyphs) {
    ink.lbearing = std::min(ink.lbearing, g.x);
    ink.rbearing = std::max(ink.rbearing, g.x + g.width);
    ink.ascent = std::max(ink.ascent, g.top);
    ink.descent = std::max(ink.descent, g.rows - g.top);
  }
  out.width = ink.rbearing - ink.lbearing;
  out.height = ink.ascent + ink.descent;
  out.coverage.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  for (const Placed& g : glyphs)
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.width; ++c) {
        // `top` counts up from the baseline, rows count down from the box's top: with an ascent of
        // 9, a glyph whose top is 6 starts in row 3.
        uint8_t& cell = out.coverage[static_cast<std::size_t>(ink.ascent - g.top + r) * out.width +
                                     (g.x - ink.lbearing + c)];
        // Where neighbouring glyphs overlap the stronger coverage wins, so a glyph's empty corner
        // erases nothing and no sum can exceed 255.
        cell = std::max(cell, g.pixels[static_cast<std::size_t>(r) * g.width + c]);
      }
  return out;
}

// Leaves the library, pattern and scale in place for the next open. The early return also keeps a
// font that was never opened from loading the libraries.
void TextFont::close() {
  if (!face) return;
  font_calls().FT_Done_Face(static_cast<FT_Face>(face));
  face = nullptr;
}

TextFont::~TextFont() {
  // The face goes first, since FT_Done_FreeType also frees the faces still open in its library.
  close();
  if (library) font_calls().FT_Done_FreeType(static_cast<FT_Library>(library));
}

}  // namespace orbvis
