#include "core/specifiers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/settings.h"

namespace orbvis {

namespace {

// sscanf reads "inf" and "nan" as numbers; no position or angle is one.
void require_finite(double value, const char* what) {
  if (!std::isfinite(value)) issue_fatal(std::string(what) + " must be a finite number");
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// The word list starts with room for 4 words and doubles when full.
void add_word(std::vector<char*>& words, char* word) {
  if (words.size() == words.capacity()) words.reserve(words.empty() ? 4 : words.capacity() * 2);
  words.push_back(word);
}

// Splits `text` and reports an unterminated quote as a warning headed by
// `what`; the words found are used all the same.
std::vector<char*> split_specifier(char* text, const char* what, int& count) {
  const char* error = nullptr;
  std::vector<char*> words = tokenize_spec(text, count, error);
  if (error) {
    issue_warning((std::string(what) + " specifier: " + error).c_str());
  }
  return words;
}

}  // namespace

std::vector<char*> tokenize_spec(char* text, int& count_out, const char*& error_out) {
  std::vector<char*> words;
  error_out = nullptr;
  char* p = text;
  for (;;) {
    char c = *p;
    if (is_separator(c)) {
      *p++ = '\0';
      continue;
    }
    if (c == '\0') break;
    if (c == '#') {
      *p = '\0';
      break;
    }
    if (c == '"') {
      *p++ = '\0';
      char* word = p;
      while (*p != '\0' && *p != '"') ++p;
      add_word(words, word);
      if (*p == '\0') {
        error_out = "unterminated string (missing \")";
        break;
      }
      *p++ = '\0';
      continue;
    }
    // A bare word ends at the next separator, quote, number sign or end;
    // that character is overwritten when the loop comes back to it, so a
    // quote or a number sign right after a word starts a quoted word or
    // the comment.
    char* word = p;
    while (*p != '\0' && !is_separator(*p) && *p != '"' && *p != '#') ++p;
    add_word(words, word);
  }
  count_out = static_cast<int>(words.size());
  return words;
}

void parse_proj_spec(Settings& settings, char* text) {
  if (std::strcmp(text, "orthographic") == 0 || std::strcmp(text, "orth") == 0) {
    settings.proj = ProjectionOrthographic;
  } else if (std::strcmp(text, "mercator") == 0 || std::strcmp(text, "merc") == 0) {
    settings.proj = ProjectionMercator;
  } else if (std::strcmp(text, "cylindrical") == 0 || std::strcmp(text, "cyl") == 0) {
    settings.proj = ProjectionCylindrical;
  } else {
    issue_fatal(("unknown projection type (" + std::string(text) + ")").c_str());
  }
}

void parse_satfile_spec(Settings& settings, char* text) {
  if (text[0] == '\0') return;
  if (!settings.run.satfile.empty()) settings.run.satfile += ',';
  settings.run.satfile += text;
}

void parse_pos_spec(Settings& settings, char* text) {
  int count = 0;
  std::vector<char*> words = split_specifier(text, "viewing position", count);
  double a = 0, b = 0;
  if (count == 3) {
    scan_double(words[1], a);
    scan_double(words[2], b);
  }
  // No word at all is an unknown keyword too: the empty one.
  const char* keyword = count > 0 ? words[0] : "";
  auto require = [count](int n) {
    if (count != n) issue_fatal("wrong number of args in viewing position specifier");
  };

  if (std::strcmp(keyword, "fixed") == 0) {
    require(3);
    require_finite(a, "viewing latitude");
    require_finite(b, "viewing longitude");
    if (!within(a, -90, 90)) issue_fatal("viewing latitude must be between -90 and 90");
    if (!within(b, -180, 180)) issue_fatal("viewing longitude must be between -180 and 180");
    settings.view_lat = a;
    settings.view_lon = b;
    settings.viewpoint_kind = ViewpointFixed;
  } else if (std::strcmp(keyword, "sunrel") == 0) {
    require(3);
    require_finite(a, "latitude relative to sun");
    require_finite(b, "longitude relative to sun");
    if (!within(a, -90, 90)) issue_fatal("latitude relative to sun must be between -90 and 90");
    if (!within(b, -180, 180))
      issue_fatal("longitude relative to sun must be between -180 and 180");
    settings.sun_rel_lat = a;
    settings.sun_rel_lon = b;
    settings.viewpoint_kind = ViewpointSunrel;
  } else if (std::strcmp(keyword, "orbit") == 0) {
    require(3);
    require_finite(a, "orbital period");
    require_finite(b, "orbital inclination");
    // Hours in the specifier, seconds in the setting. The upper bound only
    // keeps the seconds finite; the orbit's angle is taken from the time
    // modulo the period, so even the shortest period gives a position.
    if (!(a > 0 && a <= max_orbit_period_hours))
      issue_fatal("orbital period must be positive and at most 1e300 hours");
    const double period = 3600 * a;
    if (!within(b, -90, 90)) issue_fatal("orbital inclination must be between -90 and 90");
    settings.orbit_period = period;
    settings.orbit_inclination = b;
    settings.viewpoint_kind = ViewpointOrbit;
  } else if (std::strcmp(keyword, "random") == 0) {
    require(1);
    settings.viewpoint_kind = ViewpointRandom;
  } else if (std::strcmp(keyword, "moon") == 0) {
    require(1);
    settings.viewpoint_kind = ViewpointMoon;
  } else if (std::strcmp(keyword, "sat") == 0) {
    // The rest is the satellite's name, which may hold blanks.
    if (count < 2) issue_fatal("wrong number of args in viewing position specifier");
    std::string name = words[1];
    for (int i = 2; i < count; ++i) name += std::string(" ") + words[i];
    settings.view_satellite = name;
    settings.viewpoint_kind = ViewpointSatellite;
  } else {
    std::fflush(stdout);
    std::fprintf(stderr, "`%s'\n", keyword);
    issue_fatal_with_hint("unrecognized keyword in viewing position specifier",
                          "(a position starts with fixed, sunrel, orbit, random or moon, as in "
                          "fixed,50,10)");
  }
}

void parse_rot_spec(Settings& settings, char* text) {
  int count = 0;
  std::vector<char*> words = split_specifier(text, "rotation", count);
  if (count != 1) issue_fatal("wrong number of args in rotation specifier");
  if (std::strcmp(words[0], "galactic") == 0) {
    // The rotation itself is recomputed for every picture.
    settings.rot_galactic = true;
    return;
  }
  scan_double(words[0], settings.rot);
  require_finite(settings.rot, "viewing rotation");
  if (!within(settings.rot, -180, 360)) issue_fatal("viewing rotation must be between -180 and 360");
}

void parse_sunpos_spec(Settings& settings, char* text) {
  int count = 0;
  std::vector<char*> words = split_specifier(text, "sun position", count);
  if (count != 2) issue_fatal("wrong number of args in sun position specifier");
  scan_double(words[0], settings.sun_lat);
  scan_double(words[1], settings.sun_lon);
  require_finite(settings.sun_lat, "sun latitude");
  require_finite(settings.sun_lon, "sun longitude");
  if (!within(settings.sun_lat, -90, 90)) issue_fatal("sun latitude must be between -90 and 90");
  if (!within(settings.sun_lon, -180, 180)) issue_fatal("sun longitude must be between -180 and 180");
  settings.track_sun = false;
}

void parse_size_spec(Settings& settings, char* text) {
  int count = 0;
  std::vector<char*> words = split_specifier(text, "size", count);
  // WIDTHxHEIGHT, as a geometry gives a size, is the same two words.
  if (count == 1) {
    char* x = std::strpbrk(words[0], "xX");
    if (x && x != words[0] && x[1] != '\0') {
      *x = '\0';
      words.push_back(x + 1);
      count = 2;
    }
  }
  if (count != 2) issue_fatal("wrong number of args in size specifier");
  scan_int(words[0], settings.wdth);
  scan_int(words[1], settings.hght);
  if (settings.wdth <= 0) issue_fatal("wdth arg must be positive");
  if (settings.hght <= 0) issue_fatal("hght arg must be positive");
}

void parse_shift_spec(Settings& settings, char* text) {
  int count = 0;
  std::vector<char*> words = split_specifier(text, "shift", count);
  if (count != 2) issue_fatal("wrong number of args in shift specifier");
  scan_int(words[0], settings.shift_x);
  scan_int(words[1], settings.shift_y);
}

namespace {

// An optional sign and decimal digits, as Xlib reads them (the value wraps
// around as its unsigned arithmetic does).
int read_geometry_integer(const char*& p) {
  bool negative = false;
  if (*p == '+') {
    ++p;
  } else if (*p == '-') {
    ++p;
    negative = true;
  }
  unsigned value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<unsigned>(*p - '0');
  return static_cast<int>(negative ? 0u - value : value);
}

}  // namespace

int parse_geometry(const char* text, int& x, int& y, unsigned& width, unsigned& height) {
  if (!text || !*text) return 0;
  if (*text == '=') ++text;
  const char* p = text;
  int mask = 0, tx = 0, ty = 0;
  unsigned tw = 0, th = 0;
  // Each part must take at least one character, or the text is no geometry.
  auto part = [&p](int& value) {
    const char* start = p;
    value = read_geometry_integer(p);
    return p != start;
  };
  int v = 0;
  if (*p != '+' && *p != '-' && *p != 'x') {
    if (!part(v)) return 0;
    tw = static_cast<unsigned>(v);
    mask |= GeometryWidth;
  }
  if (*p == 'x' || *p == 'X') {
    ++p;
    if (!part(v)) return 0;
    th = static_cast<unsigned>(v);
    mask |= GeometryHeight;
  }
  // An offset: its sign, then a number of its own (which may bring
  // another sign, as Xlib allows).
  auto offset = [&](int& out, int found, int negative_bit) {
    const bool negative = *p++ == '-';
    if (!part(v)) return false;
    out = negative ? static_cast<int>(0u - static_cast<unsigned>(v)) : v;
    mask |= found | (negative ? negative_bit : 0);
    return true;
  };
  if (*p == '+' || *p == '-') {
    if (!offset(tx, GeometryX, GeometryXNegative)) return 0;
    if ((*p == '+' || *p == '-') && !offset(ty, GeometryY, GeometryYNegative)) return 0;
  }
  if (*p != '\0') return 0;
  if (mask & GeometryX) x = tx;
  if (mask & GeometryY) y = ty;
  if (mask & GeometryWidth) width = tw;
  if (mask & GeometryHeight) height = th;
  return mask;
}

LabelPosition parse_label_position(const char* text) {
  // Without a usable position the label goes where "-5-5" puts it.
  LabelPosition position;
  int x = 0, y = 0;
  unsigned w = 0, h = 0;
  const int mask = parse_geometry(text, x, y, w, h);
  if (mask & (GeometryWidth | GeometryHeight)) issue_warning("width and height ignored in label position");
  if ((mask & GeometryX) && (mask & GeometryY)) {
    position.x = x;
    position.y = y;
    position.from_left = !(mask & GeometryXNegative);
    position.from_top = !(mask & GeometryYNegative);
  } else {
    issue_warning("label position must specify x and y offsets");
  }
  return position;
}

}  // namespace orbvis
