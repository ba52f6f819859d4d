#include "x11/resources.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/messages.h"
#include "core/options.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "core/specifiers.h"
#include "markers/markers.h"

namespace orbvis {

// "*<resource>:" padded to 13 characters, then the default value.
std::vector<std::string> fallback_resources() {
  std::vector<std::string> lines;
  for (const Option& o : all_options()) {
    if (!o.fallback) continue;
    char line[resource_name_buffer_size];
    std::snprintf(line, sizeof line, "*%-12s%s", (std::string(o.resource) + ":").c_str(),
                  o.default_text);
    lines.push_back(line);
  }
  return lines;
}

namespace {

// "<prefix>.<part>" into `buf`; false when it does not fit.
bool compose_name(char (&buf)[resource_name_buffer_size], const char* prefix, const char* part) {
  int n = std::snprintf(buf, sizeof buf, "%s.%s", prefix, part);
  return n >= 0 && n < resource_name_buffer_size;
}

enum class Fetch { Found, Absent, NameTooLong };

// Looks `full_name` / `full_class` up in `db`; on success `out` holds a
// NUL-terminated copy of the value.
bool look_up(XrmDatabase db, const char* full_name, const char* full_class, std::unique_ptr<char[]>& out) {
  char* type = nullptr;
  XrmValue value{};
  if (!db || !XrmGetResource(db, full_name, full_class, &type, &value)) return false;
  out = std::make_unique<char[]>(value.size + 1);
  if (value.size > 0) std::memcpy(out.get(), value.addr, value.size);
  out[value.size] = '\0';
  return true;
}

// Looks the resource up; on Found, `out` holds a NUL-terminated copy.
Fetch fetch(const ResourceContext& r, const char* instance, const char* cls, std::unique_ptr<char[]>& out) {
  char full_name[resource_name_buffer_size];
  char full_class[resource_name_buffer_size];
  if (r.monitor_database) {
    // The monitor's own entry, when there is one, wins.
    char monitor_name[resource_name_buffer_size], monitor_class[resource_name_buffer_size];
    if (compose_name(monitor_name, r.name.c_str(), r.monitor.c_str()) &&
        compose_name(monitor_class, r.app_class.c_str(), "Monitor") &&
        compose_name(full_name, monitor_name, instance) && compose_name(full_class, monitor_class, cls) &&
        look_up(r.monitor_database, full_name, full_class, out))
      return Fetch::Found;
  }
  if (!compose_name(full_name, r.name.c_str(), instance) ||
      !compose_name(full_class, r.app_class.c_str(), cls))
    return Fetch::NameTooLong;
  return look_up(r.database, full_name, full_class, out) ? Fetch::Found : Fetch::Absent;
}

// Shown in place of a value when the full name of a resource is too long.
const char* const name_too_long_text = "(a resource name longer than 1023 characters)";

void report(const ResourceContext& r, const char* format, const char* name, const char* value) {
  std::fflush(stdout);
  std::fprintf(stderr, format, r.name.c_str(), name, value);
  std::fflush(stderr);
}

}  // namespace

std::unique_ptr<char[]> res_get_string(const ResourceContext& r, const char* instance, const char* cls) {
  std::unique_ptr<char[]> text;
  if (fetch(r, instance, cls, text) == Fetch::NameTooLong) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: the full name of resource %s is longer than %d characters.\n",
                 r.name.c_str(), instance, resource_name_buffer_size - 1);
    std::fflush(stderr);
  }
  return text;
}

bool res_get_bool(const ResourceContext& r, const char* instance, const char* cls) {
  std::unique_ptr<char[]> text;
  switch (fetch(r, instance, cls, text)) {
    case Fetch::Absent:
      return false;
    case Fetch::NameTooLong:
      report(r, "%s: %s must be boolean, not %s.\n", cls, name_too_long_text);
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
  report(r, "%s: %s must be boolean, not %s.\n", cls, lower.c_str());
  return false;
}

void read_label_position(const ResourceContext& r, X11Settings& x11) {
  std::unique_ptr<char[]> text = res_get_string(r, "labelpos", "Labelpos");
  const LabelPosition position = text ? parse_label_position(text.get()) : LabelPosition{};
  x11.label_x = position.x;
  x11.label_y = position.y;
  x11.label_anchor = (position.from_left ? LabelFromLeft : 0) | (position.from_top ? LabelFromTop : 0);
}

void read_root_and_geometry(const ResourceContext& r, Settings& settings, X11Settings& x11) {
  std::unique_ptr<char[]> root_text = res_get_string(r, "root", "Root");
  if (root_text) {
    if (res_get_bool(r, "root", "Root")) {
      x11.root = true;
      return;
    }
    x11.root = false;
  } else {
    x11.root = true;
  }

  std::unique_ptr<char[]> geometry = res_get_string(r, "geometry", "Geometry");
  if (!geometry) {
    if (!x11.root) {
      settings.wdth = settings.hght = 512;
      x11.x_win_pos_set = false;
      x11.x_win_x = x11.x_win_y = 0;
    }
    return;
  }

  x11.root = false;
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
    x11.x_win_pos_set = true;
    // The 2 is the window's one-pixel border on both sides.
    int64_t wx = x, wy = y;
    if (mask & XNegative) wx += r.screen_width - settings.wdth - 2;
    if (mask & YNegative) wy += r.screen_height - settings.hght - 2;
    x11.x_win_x = static_cast<int>(std::clamp<int64_t>(wx, INT32_MIN, INT32_MAX));
    x11.x_win_y = static_cast<int>(std::clamp<int64_t>(wy, INT32_MIN, INT32_MAX));
    bool left = !(mask & XNegative), top = !(mask & YNegative);
    x11.x_win_gravity = top ? (left ? NorthWestGravity : NorthEastGravity)
                                     : (left ? SouthWestGravity : SouthEastGravity);
  } else {
    if (mask & (XValue | YValue)) issue_warning("geometry must specify both x and y offsets");
    x11.x_win_pos_set = false;
    x11.x_win_x = x11.x_win_y = 0;
    x11.x_win_gravity = 0;
  }
}

namespace {

// A specifier resource, when present, goes to its parser.
void read_specifier(const ResourceContext& r, Settings& settings, const char* resource) {
  const Option& o = *find_option_resource(resource);
  std::unique_ptr<char[]> text = res_get_string(r, o.resource, o.resource_class);
  if (text) o.parse(settings, text.get());
}

// Null (no resource) means the built-in list.
std::string marker_source(const std::unique_ptr<char[]>& text) {
  return text ? std::string(text.get()) : std::string("built-in");
}

// The values of the table's options that only this front end keeps.
struct KeptValue {
  const char* resource;
  bool X11Settings::*flag;
  std::string X11Settings::*text;
};
const KeptValue kept_values[] = {
    {"once", &X11Settings::once, nullptr},
    {"mono", &X11Settings::mono, nullptr},
    {"span", &X11Settings::span, nullptr},
    {"font", nullptr, &X11Settings::font},
};

const KeptValue* kept_value(const Option& o) {
  for (const KeptValue& k : kept_values)
    if (std::strcmp(k.resource, o.resource) == 0) return &k;
  return nullptr;
}

// A plain value: an absent resource stores 0, false or 0.0 rather than
// the default, and an absent text the option's default text (the built-in
// marker list) or none; a number must be whole, as on the command line.
void read_value(const ResourceContext& r, Settings& settings, X11Settings& x11, const Option& o) {
  switch (o.kind) {
    case OptionKind::Flag: {
      bool on = res_get_bool(r, o.resource, o.resource_class);
      store_option_flag(settings, o, on);
      if (const KeptValue* k = kept_value(o); k && k->flag) x11.*k->flag = on;
      break;
    }
    case OptionKind::Int:
    case OptionKind::Time:
    case OptionKind::Real: {
      // Read by the command line's rule, with its message.
      std::unique_ptr<char[]> text = res_get_string(r, o.resource, o.resource_class);
      if (text) {
        set_option_from_text(settings, o, text.get());
        if (o.field.run_int64_field == &RunSettings::seed) settings.run.seed_given = true;
      } else {
        store_option_int(settings, o, 0);
        store_option_real(settings, o, 0.0);
      }
      break;
    }
    case OptionKind::Text: {
      std::unique_ptr<char[]> text = res_get_string(r, o.resource, o.resource_class);
      if (const KeptValue* k = kept_value(o); k && k->text) {
        x11.*k->text = text ? text.get() : "";
      } else {
        const char* absent = o.default_text ? o.default_text : "";
        store_option_text(settings, o, text ? text.get() : absent);
      }
      break;
    }
    case OptionKind::Specifier:
    case OptionKind::Mode:
    case OptionKind::Version:
    case OptionKind::VersionOut:
    case OptionKind::Help:
      break;
  }
}

// The checks run in this order; those of options not named here follow,
// in the table's order.
const char* const check_order[] = {"mag",     "wait",  "timewarp", "ncolors", "starfreq",
                                   "bigstars", "grid1", "grid2",    "day",     "night",
                                   "term",    "gamma", "time"};

bool in_check_order(const Option& o) {
  for (const char* resource : check_order)
    if (std::strcmp(resource, o.resource) == 0) return true;
  return false;
}

void check_values(const Settings& settings) {
  for (const char* resource : check_order) check_option(settings, *find_option_resource(resource));
  for (const Option& o : all_options())
    if (o.resource && !in_check_order(o)) check_option(settings, o);
}

}  // namespace

void x11_load_settings(const ResourceContext& r, Settings& settings, X11Settings& x11) {
  if (res_get_bool(r, "version", "Version")) print_version_banner(true);
  if (res_get_bool(r, "showmarkers", "Showmarkers")) {
    settings.markerfile = marker_source(res_get_string(r, "markerfile", "Markerfile"));
    marker_list_dump(settings.markerfile.c_str());
  }

  read_specifier(r, settings, "proj");
  read_specifier(r, settings, "pos");
  read_specifier(r, settings, "sunpos");
  read_specifier(r, settings, "size");
  read_specifier(r, settings, "shift");
  read_label_position(r, x11);
  read_specifier(r, settings, "rot");
  read_specifier(r, settings, "desktop");
  // The satellite files: the resource's list (the command line's -satfile
  // words, several of them, are joined by the program's start).
  settings.run.satfile.clear();
  read_specifier(r, settings, "satfile");
  read_root_and_geometry(r, settings, x11);

  // The plain values, in the table's order.
  for (const Option& o : all_options())
    if (o.resource && (!o.field.empty() || o.x11_keeps)) read_value(r, settings, x11, o);

  check_values(settings);
  check_surface_maps(settings);

  if (x11.once) settings.twopix = false;
  if (r.screen_depth == 1) x11.mono = true;
}

}  // namespace orbvis
