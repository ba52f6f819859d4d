#include "x11/resources.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/time_range.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "core/specifiers.h"
#include "markers/markers.h"

namespace orbvis {

const char* const fallback_resources[fallback_resource_count + 1] = {
    "*proj:       orthographic",
    "*pos:        sunrel 0 0",
    "*rot:        0",
    "*shift:      0 0",
    "*mag:        1.0",
    "*shade:      on",
    "*label:      off",
    "*labelpos:   -5-5",
    "*markers:    on",
    "*markerfile: built-in",
    "*wait:       300",
    "*neat:       off",
    "*timewarp:   1",
    "*day:        100",
    "*night:      5",
    "*term:       1",
    "*twopix:     on",
    "*ncolors:    64",
    "*fork:       off",
    "*once:       off",
    "*nice:       0",
    "*stars:      on",
    "*starfreq:   0.002",
    "*bigstars:   0",
    "*grid:       off",
    "*grid1:      6",
    "*grid2:      15",
    "*gamma:      1.0",
    "*font:       variable",
    "*title:      orbvis",
    "*iconname:   orbvis",
    nullptr,
};

XrmDatabase res_database = nullptr;
std::string app_class = "Orbvis";
X11Settings x11_settings;
int x_screen_width = 0, x_screen_height = 0, x_screen_depth = 0;

namespace {

// "<prefix>.<part>" into `buf`; false when it does not fit.
bool compose_name(char (&buf)[resource_name_buffer_size], const char* prefix, const char* part) {
  int n = std::snprintf(buf, sizeof buf, "%s.%s", prefix, part);
  return n >= 0 && n < resource_name_buffer_size;
}

enum class Fetch { Found, Absent, NameTooLong };

// Looks the resource up; on Found, `out` holds a NUL-terminated copy.
Fetch fetch(const char* instance, const char* cls, std::unique_ptr<char[]>& out) {
  char full_name[resource_name_buffer_size];
  char full_class[resource_name_buffer_size];
  if (!compose_name(full_name, settings.progname.c_str(), instance) ||
      !compose_name(full_class, app_class.c_str(), cls))
    return Fetch::NameTooLong;
  char* type = nullptr;
  XrmValue value{};
  if (!res_database || !XrmGetResource(res_database, full_name, full_class, &type, &value))
    return Fetch::Absent;
  out = std::make_unique<char[]>(value.size + 1);
  if (value.size > 0) std::memcpy(out.get(), value.addr, value.size);
  out[value.size] = '\0';
  return Fetch::Found;
}

// Shown in place of a value when the full name of a resource is too long.
const char* const name_too_long_text = "(a resource name longer than 1023 characters)";

void report(const char* format, const char* name, const char* value) {
  std::fflush(stdout);
  std::fprintf(stderr, format, settings.progname.c_str(), name, value);
  std::fflush(stderr);
}

// True when `text` is an integer with nothing but white space around it,
// as " %d %c" finds exactly one conversion.
bool whole_integer(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  if (!std::isdigit(*p)) return false;
  while (std::isdigit(*p)) ++p;
  while (std::isspace(*p)) ++p;
  return *p == '\0';
}

// Fetches an integer-looking resource; false (after the message) when it
// is malformed or cannot be looked up, and `absent` when it is missing.
bool fetch_integer(const char* instance, const char* cls, std::unique_ptr<char[]>& text) {
  switch (fetch(instance, cls, text)) {
    case Fetch::Absent:
      return false;
    case Fetch::NameTooLong:
      report("%s: %s must be an integer, not %s.\n", instance, name_too_long_text);
      return false;
    case Fetch::Found:
      break;
  }
  if (whole_integer(text.get())) return true;
  report("%s: %s must be an integer, not %s.\n", instance, text.get());
  return false;
}

}  // namespace

std::unique_ptr<char[]> res_get_string(const char* instance, const char* cls) {
  std::unique_ptr<char[]> text;
  if (fetch(instance, cls, text) == Fetch::NameTooLong) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: the full name of resource %s is longer than %d characters.\n",
                 settings.progname.c_str(), instance, resource_name_buffer_size - 1);
    std::fflush(stderr);
  }
  return text;
}

bool res_get_bool(const char* instance, const char* cls) {
  std::unique_ptr<char[]> text;
  switch (fetch(instance, cls, text)) {
    case Fetch::Absent:
      return false;
    case Fetch::NameTooLong:
      report("%s: %s must be boolean, not %s.\n", cls, name_too_long_text);
      return false;
    case Fetch::Found:
      break;
  }
  // Only the letters A to Z are lowered; a copy longer than the longest
  // useful one matches none of the words and is reported whole.
  std::string lower = text.get();
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.size() <= static_cast<std::size_t>(bool_value_max)) {
    if (lower == "on" || lower == "true" || lower == "yes") return true;
    if (lower == "off" || lower == "false" || lower == "no") return false;
  }
  report("%s: %s must be boolean, not %s.\n", cls, lower.c_str());
  return false;
}

int res_get_int(const char* instance, const char* cls) {
  std::unique_ptr<char[]> text;
  int value = 0;
  if (fetch_integer(instance, cls, text)) scan_int(text.get(), value);
  return value;
}

int64_t res_get_int64(const char* instance, const char* cls) {
  std::unique_ptr<char[]> text;
  int64_t value = 0;
  if (fetch_integer(instance, cls, text)) scan_int64(text.get(), value);
  return value;
}

double res_get_real(const char* instance, const char* cls) {
  std::unique_ptr<char[]> text;
  switch (fetch(instance, cls, text)) {
    case Fetch::Absent:
      return 0.0;
    case Fetch::NameTooLong:
      report("%s: %s must be a float, not %s.\n", instance, name_too_long_text);
      return 0.0;
    case Fetch::Found:
      break;
  }
  // " %lf %c": a number, then nothing but white space.
  char* end = nullptr;
  double value = std::strtod(text.get(), &end);
  bool ok = end != text.get();
  if (ok) {
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    ok = *end == '\0';
  }
  if (ok) return value;
  report("%s: %s must be a float, not %s.\n", instance, text.get());
  return 0.0;
}

void read_label_position() {
  // Without a usable position the label goes where "-5-5" puts it: the
  // bottom right corner, 5 pixels in from both edges.
  x11_settings.label_anchor = 0;
  x11_settings.label_x = -5;
  x11_settings.label_y = -5;

  std::unique_ptr<char[]> text = res_get_string("labelpos", "Labelpos");
  if (!text) return;
  int x = 0, y = 0;
  unsigned int w = 0, h = 0;
  int mask = XParseGeometry(text.get(), &x, &y, &w, &h);
  if (mask & (WidthValue | HeightValue)) issue_warning("width and height ignored in label position");
  if ((mask & XValue) && (mask & YValue)) {
    x11_settings.label_x = x;
    x11_settings.label_y = y;
    if (!(mask & XNegative)) x11_settings.label_anchor |= LabelFromLeft;
    if (!(mask & YNegative)) x11_settings.label_anchor |= LabelFromTop;
  } else {
    issue_warning("label position must specify x and y offsets");
  }
}

void read_root_and_geometry() {
  std::unique_ptr<char[]> root_text = res_get_string("root", "Root");
  if (root_text) {
    if (res_get_bool("root", "Root")) {
      x11_settings.root = true;
      return;
    }
    x11_settings.root = false;
  } else {
    x11_settings.root = true;
  }

  std::unique_ptr<char[]> geometry = res_get_string("geometry", "Geometry");
  if (!geometry) {
    if (!x11_settings.root) {
      settings.wdth = settings.hght = 512;
      x11_settings.x_win_pos_set = false;
      x11_settings.x_win_x = x11_settings.x_win_y = 0;
    }
    return;
  }

  x11_settings.root = false;
  settings.wdth = settings.hght = 512;
  int x = 0, y = 0;
  unsigned int w = 0, h = 0;
  int mask = XParseGeometry(geometry.get(), &x, &y, &w, &h);
  if ((mask & WidthValue) && (mask & HeightValue)) {
    // XParseGeometry takes sizes up to UINT_MAX; the window cannot be
    // larger than the X protocol's 16-bit sizes.
    if (w == 0 || h == 0 || w > 32767 || h > 32767) issue_fatal("geometry size must be between 1 and 32767");
    settings.wdth = static_cast<int>(w);
    settings.hght = static_cast<int>(h);
  } else if (mask & (WidthValue | HeightValue)) {
    issue_warning("geometry must specify both width and height");
  }

  if ((mask & XValue) && (mask & YValue)) {
    x11_settings.x_win_pos_set = true;
    // The 2 is the window's one-pixel border on both sides.
    int64_t wx = x, wy = y;
    if (mask & XNegative) wx += x_screen_width - settings.wdth - 2;
    if (mask & YNegative) wy += x_screen_height - settings.hght - 2;
    x11_settings.x_win_x = static_cast<int>(std::clamp<int64_t>(wx, INT32_MIN, INT32_MAX));
    x11_settings.x_win_y = static_cast<int>(std::clamp<int64_t>(wy, INT32_MIN, INT32_MAX));
    bool left = !(mask & XNegative), top = !(mask & YNegative);
    x11_settings.x_win_gravity = top ? (left ? NorthWestGravity : NorthEastGravity)
                                     : (left ? SouthWestGravity : SouthEastGravity);
  } else {
    if (mask & (XValue | YValue)) issue_warning("geometry must specify both x and y offsets");
    x11_settings.x_win_pos_set = false;
    x11_settings.x_win_x = x11_settings.x_win_y = 0;
    x11_settings.x_win_gravity = 0;
  }
}

namespace {

// A specifier resource, when present, goes to its parser.
void read_specifier(const char* instance, const char* cls, void (*parse)(char*)) {
  std::unique_ptr<char[]> text = res_get_string(instance, cls);
  if (text) parse(text.get());
}

// Null (no resource) means the built-in list.
std::string marker_source(const std::unique_ptr<char[]>& text) {
  return text ? std::string(text.get()) : std::string("built-in");
}

}  // namespace

void x11_load_settings() {
  if (res_get_bool("version", "Version")) print_version_banner(true);
  if (res_get_bool("showmarkers", "Showmarkers")) {
    settings.markerfile = marker_source(res_get_string("markerfile", "Markerfile"));
    marker_list_dump(settings.markerfile.c_str());
  }

  read_specifier("proj", "Proj", parse_proj_spec);
  read_specifier("pos", "Pos", parse_pos_spec);
  read_specifier("sunpos", "Sunpos", parse_sunpos_spec);
  read_specifier("size", "Size", parse_size_spec);
  read_specifier("shift", "Shift", parse_shift_spec);
  read_label_position();
  read_specifier("rot", "Rotation", parse_rot_spec);
  read_root_and_geometry();

  // Plain values: an absent resource stores the getter's empty value.
  settings.mag = res_get_real("mag", "Mag");
  settings.shade = res_get_bool("shade", "Shade");
  settings.label = res_get_bool("label", "Label");
  settings.markers = res_get_bool("markers", "Markers");
  settings.markerfile = marker_source(res_get_string("markerfile", "Markerfile"));
  settings.wait = res_get_int("wait", "Wait");
  settings.neat = res_get_bool("neat", "Neat");
  settings.timewarp = res_get_real("timewarp", "Timewarp");
  settings.day = res_get_int("day", "Day");
  settings.night = res_get_int("night", "Night");
  settings.term = res_get_int("term", "Term");
  settings.twopix = res_get_bool("twopix", "Twopix");
  settings.ncolors = res_get_int("ncolors", "Ncolors");
  settings.fork = res_get_bool("fork", "Fork");
  x11_settings.once = res_get_bool("once", "Once");
  settings.nice = res_get_int("nice", "Nice");
  settings.stars = res_get_bool("stars", "Stars");
  settings.starfreq = res_get_real("starfreq", "Starfreq");
  settings.bigstars = res_get_int("bigstars", "Bigstars");
  settings.grid = res_get_bool("grid", "Grid");
  settings.grid1 = res_get_int("grid1", "Grid1");
  settings.grid2 = res_get_int("grid2", "Grid2");
  settings.fixed_time = res_get_int64("time", "Time");
  settings.gamma = res_get_real("gamma", "Gamma");
  std::unique_ptr<char[]> font = res_get_string("font", "Font");
  x11_settings.font = font ? font.get() : "";
  x11_settings.mono = res_get_bool("mono", "Mono");

  // The checks refuse nan, and inf where it matters.
  const Settings& s = settings;
  if (!within(s.rot, -180, 360)) issue_fatal("viewing rotation must be between -180 and 360");
  if (!positive_finite(s.mag)) issue_fatal("viewing magnification must be positive");
  if (s.wait < 0) issue_fatal("arg to -wait must be non-negative");
  if (!positive_finite(s.timewarp)) issue_fatal("arg to -timewarp must be positive");
  if (!within(s.ncolors, 4, 1024)) issue_fatal("arg to -ncolors must be between 4 and 1024");
  if (!within(s.starfreq, 0, 1)) issue_fatal("arg to -starfreq must be between 0 and 1");
  if (!within(s.bigstars, 0, 100)) issue_fatal("arg to -bigstars must be between 0 and 100");
  if (s.grid1 < 1) issue_fatal("arg to -grid1 must be positive");
  if (s.grid2 < 1) issue_fatal("arg to -grid2 must be positive");
  if (!within(s.day, 0, 100)) issue_fatal("arg to -day must be between 0 and 100");
  if (!within(s.night, 0, 100)) issue_fatal("arg to -night must be between 0 and 100");
  if (!within(s.term, 0, 100)) issue_fatal("arg to -term must be between 0 and 100");
  if (!positive_finite(s.gamma)) issue_fatal("arg to -gamma must be positive");
  if (!within(s.fixed_time, earliest_supported_time, latest_supported_time))
    issue_fatal("arg to -time must be between -12212553600 and 253402300799");

  if (x11_settings.once) settings.twopix = 0;
  if (x_screen_depth == 1) x11_settings.mono = true;
}

}  // namespace orbvis
