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

namespace orbvis {

namespace {

struct FontChoice {
  std::string file;
  int index = 0;
  double pixel_size = 0;
};

// Families that fontconfig's configuration stands for real ones: any font
// it gives for them is a match.
bool generic_family(const char* family) {
  static const char* const generic[] = {"sans",    "sans-serif", "serif", "monospace", "mono",
                                        "system-ui", "cursive",  "fantasy", "emoji",   "math"};
  for (const char* g : generic)
    if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(family),
                           reinterpret_cast<const FcChar8*>(g)) == 0)
      return true;
  return false;
}

bool has_family(FcPattern* font, const FcChar8* family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (FcStrCmpIgnoreCase(name, family) == 0) return true;
  return false;
}

// fontconfig always answers with some font; the answer counts only when
// it has the family the pattern asks for (or a generic one stands there).
bool find_font_in(FcConfig* config, const char* text, FontChoice& out) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(text));
  if (!pattern) return false;
  FcChar8* asked = nullptr;
  std::string family;
  if (FcPatternGetString(pattern, FC_FAMILY, 0, &asked) == FcResultMatch)
    family = reinterpret_cast<const char*>(asked);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(config, pattern, &result);
  bool found = false;
  if (font) {
    FcChar8* file = nullptr;
    double pixels = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch &&
        (FcPatternGetDouble(font, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch ||
         FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch) &&
        pixels >= 1 && pixels <= 1000 &&
        (family.empty() || generic_family(family.c_str()) ||
         has_family(font, reinterpret_cast<const FcChar8*>(family.c_str())))) {
      out.file = reinterpret_cast<const char*>(file);
      out.index = 0;
      FcPatternGetInteger(font, FC_INDEX, 0, &out.index);
      out.pixel_size = pixels;
      found = true;
    }
    FcPatternDestroy(font);
  }
  FcPatternDestroy(pattern);
  return found;
}

bool find_font(const char* text, FontChoice& out) {
  // A configuration of our own, released with everything it holds once the
  // font is found.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return false;
  const bool found = find_font_in(config, text, out);
  FcConfigDestroy(config);
  return found;
}

bool open_face(TextFont& font, const FontChoice& choice, double scale) {
  FT_Library library = static_cast<FT_Library>(font.library);
  if (!library) {
    if (FT_Init_FreeType(&library) != 0) return false;
    font.library = library;
  }
  FT_Face opened = nullptr;
  if (FT_New_Face(library, choice.file.c_str(), choice.index, &opened) != 0) return false;
  if (FT_Set_Char_Size(opened, 0, static_cast<FT_F26Dot6>(std::lround(choice.pixel_size * scale * 64)), 72,
                       72) != 0) {
    FT_Done_Face(opened);
    return false;
  }
  font.face = opened;
  const FT_Size_Metrics& m = opened->size->metrics;
  font.height.ascent = static_cast<int>((m.ascender + 63) >> 6);
  font.height.descent = static_cast<int>((-m.descender + 63) >> 6);
  return true;
}

// The next code point of UTF-8 text; a byte that starts no valid sequence
// is taken as a Latin-1 character.
unsigned long next_code_point(const unsigned char*& p) {
  const unsigned char c = *p;
  int extra = c >= 0xf0 && c < 0xf5 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 && c < 0xe0 ? 1 : 0;
  if (c >= 0xf5) extra = 0;
  unsigned long cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0f : c & 0x1f;
  for (int i = 1; i <= extra; ++i) {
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
  if (face && wanted == pattern && at_scale == scale) return;
  close();
  pattern = wanted;
  scale = at_scale;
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

TextBitmap TextFont::render(const char* text) const {
  const FT_Face face = static_cast<FT_Face>(this->face);
  struct Placed {
    int x, top, width, rows;
    std::vector<uint8_t> pixels;
  };
  std::vector<Placed> glyphs;
  int pen = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    const unsigned long cp = next_code_point(p);
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    if (b.pixel_mode == FT_PIXEL_MODE_GRAY && b.width > 0 && b.rows > 0) {
      Placed placed{pen + g->bitmap_left, g->bitmap_top, static_cast<int>(b.width),
                    static_cast<int>(b.rows), {}};
      for (unsigned r = 0; r < b.rows; ++r) {
        const unsigned char* row = b.buffer + static_cast<long>(r) * b.pitch;
        placed.pixels.insert(placed.pixels.end(), row, row + b.width);
      }
      glyphs.push_back(std::move(placed));
    }
    pen += static_cast<int>((g->advance.x + 32) >> 6);
  }

  TextBitmap out;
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
        uint8_t& cell = out.coverage[static_cast<std::size_t>(ink.ascent - g.top + r) * out.width +
                                     (g.x - ink.lbearing + c)];
        cell = std::max(cell, g.pixels[static_cast<std::size_t>(r) * g.width + c]);
      }
  return out;
}

void TextFont::close() {
  if (face) FT_Done_Face(static_cast<FT_Face>(face));
  face = nullptr;
}

TextFont::~TextFont() {
  close();
  if (library) FT_Done_FreeType(static_cast<FT_Library>(library));
}

}  // namespace orbvis
