#include "core/options.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/specifiers.h"
#include "core/time_range.h"

namespace orbvis {

namespace {

constexpr double unbounded = std::numeric_limits<double>::infinity();

using K = OptionKind;
using S = Settings;

constexpr InFileModes warns = InFileModes::Warns;
constexpr InFileModes pictures = InFileModes::Pictures;

// The words' warnings in the file modes, for the options of the X11
// front end.
#define NOT_RELEVANT(word) word " not relevant for GIF or PPM output"
constexpr const char* mono_warning = "monochrome mode not supported with GIF and PPM output";

// In the order of the toolkit's option list; the fallback resource list
// follows the same order. Every member a row does not name keeps its
// default (g++ warns about them all the same).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const Option option_table[] = {
    {.kind = K::Specifier, .words = {{"-proj"}}, .resource = "proj", .resource_class = "Proj",
     .default_text = "orthographic", .fallback = true, .parse = parse_proj_spec},
    {.kind = K::Specifier, .words = {{"-pos"}}, .resource = "pos", .resource_class = "Pos",
     .default_text = "sunrel 0 0", .fallback = true, .parse = parse_pos_spec},
    {.kind = K::Specifier, .words = {{"-rot"}}, .resource = "rot", .resource_class = "Rotation",
     .default_text = "0", .fallback = true, .parse = parse_rot_spec},
    {.kind = K::Specifier, .words = {{"-shift"}}, .resource = "shift", .resource_class = "Shift",
     .default_text = "0 0", .fallback = true, .parse = parse_shift_spec},
    {.kind = K::Real, .words = {{"-mag"}}, .resource = "mag", .resource_class = "Mag",
     .default_text = "1.0", .fallback = true, .field = &S::mag,
     .check = check_positive("viewing magnification must be positive")},
    {.kind = K::Flag, .words = {{"-shade", "on"}, {"-noshade", "off"}}, .resource = "shade",
     .resource_class = "Shade", .default_text = "on", .fallback = true, .field = &S::shade},
    {.kind = K::Specifier, .words = {{"-sunpos"}}, .resource = "sunpos",
     .resource_class = "Sunpos", .parse = parse_sunpos_spec},
    {.kind = K::Specifier, .words = {{"-size"}}, .resource = "size", .resource_class = "Size",
     .default_text = "512 512", .parse = parse_size_spec},
    {.kind = K::Flag,
     .words = {{"-label", "on", "labeling not supported with GIF and PPM output"},
               {"-nolabel", "off"}},
     .resource = "label", .resource_class = "Label", .default_text = "off", .fallback = true,
     .field = &S::label, .file_modes = pictures},
    {.kind = K::Text, .words = {{"-labelpos", nullptr, NOT_RELEVANT("-labelpos")}},
     .resource = "labelpos", .resource_class = "Labelpos", .default_text = "-5-5",
     .fallback = true, .file_modes = pictures, .picture_field = &S::labelpos},
    {.kind = K::Flag,
     .words = {{"-markers", "on", "markers not supported with GIF and PPM output"},
               {"-nomarkers", "off"}},
     .resource = "markers", .resource_class = "Markers", .default_text = "on", .fallback = true,
     .field = &S::markers, .file_modes = pictures},
    {.kind = K::Text, .words = {{"-markerfile", nullptr, NOT_RELEVANT("-markerfile")}},
     .resource = "markerfile", .resource_class = "Markerfile", .default_text = "built-in",
     .fallback = true, .field = &S::markerfile, .file_modes = pictures},
    {.kind = K::Flag, .words = {{"-showmarkers", "on", NOT_RELEVANT("-showmarkers")}},
     .resource = "showmarkers", .resource_class = "Showmarkers", .file_modes = warns},
    {.kind = K::Int, .words = {{"-wait"}}, .resource = "wait", .resource_class = "Wait",
     .default_text = "300", .fallback = true, .field = &S::wait,
     .check = check_between(0, unbounded, "arg to -wait must be non-negative")},
    {.kind = K::Flag, .words = {{"-neat", "on"}}, .resource = "neat", .resource_class = "Neat",
     .default_text = "off", .fallback = true, .field = &S::neat},
    {.kind = K::Real, .words = {{"-timewarp"}}, .resource = "timewarp",
     .resource_class = "Timewarp", .default_text = "1", .fallback = true, .field = &S::timewarp,
     .check = check_positive("arg to -timewarp must be positive")},
    {.kind = K::Int, .words = {{"-day"}}, .resource = "day", .resource_class = "Day",
     .default_text = "100", .fallback = true, .field = &S::day,
     .check = check_between(0, 100, "arg to -day must be between 0 and 100")},
    {.kind = K::Int, .words = {{"-night"}}, .resource = "night", .resource_class = "Night",
     .default_text = "5", .fallback = true, .field = &S::night,
     .check = check_between(0, 100, "arg to -night must be between 0 and 100")},
    {.kind = K::Int, .words = {{"-term"}}, .resource = "term", .resource_class = "Term",
     .default_text = "1", .fallback = true, .field = &S::term,
     .check = check_between(0, 100, "arg to -term must be between 0 and 100")},
    {.kind = K::Flag,
     .words = {{"-onepix", "off", NOT_RELEVANT("-onepix")},
               {"-twopix", "on", NOT_RELEVANT("-twopix")}},
     .resource = "twopix", .resource_class = "Twopix", .default_text = "on", .fallback = true,
     .field = &S::twopix},
    {.kind = K::Int, .words = {{"-ncolors"}}, .resource = "ncolors", .resource_class = "Ncolors",
     .default_text = "64", .fallback = true, .field = &S::ncolors,
     .check = check_between(4, 1024, "arg to -ncolors must be between 4 and 1024")},
    {.kind = K::Flag, .words = {{"-fork", "on"}, {"-nofork", "off"}}, .resource = "fork",
     .resource_class = "Fork", .default_text = "off", .fallback = true, .field = &S::fork},
    {.kind = K::Flag,
     .words = {{"-once", "on", NOT_RELEVANT("-once")}, {"-noonce", "off", NOT_RELEVANT("-once")}},
     .resource = "once", .resource_class = "Once", .default_text = "off", .fallback = true,
     .file_modes = warns, .x11_keeps = true},
    {.kind = K::Int, .words = {{"-nice"}}, .resource = "nice", .resource_class = "Nice",
     .default_text = "0", .fallback = true, .field = &S::nice},
    {.kind = K::Version, .words = {{"-version", "on"}}, .resource = "version",
     .resource_class = "Version"},
    {.kind = K::Flag, .words = {{"-stars", "on"}, {"-nostars", "off"}}, .resource = "stars",
     .resource_class = "Stars", .default_text = "on", .fallback = true, .field = &S::stars},
    {.kind = K::Real, .words = {{"-starfreq"}}, .resource = "starfreq",
     .resource_class = "Starfreq", .default_text = "0.002", .fallback = true,
     .field = &S::starfreq,
     .check = check_between(0, 1, "arg to -starfreq must be between 0 and 1")},
    {.kind = K::Int, .words = {{"-bigstars"}}, .resource = "bigstars",
     .resource_class = "Bigstars", .default_text = "0", .fallback = true, .field = &S::bigstars,
     .check = check_between(0, 100, "arg to -bigstars must be between 0 and 100")},
    {.kind = K::Flag, .words = {{"-grid", "on"}, {"-nogrid", "off"}}, .resource = "grid",
     .resource_class = "Grid", .default_text = "off", .fallback = true, .field = &S::grid},
    {.kind = K::Int, .words = {{"-grid1"}}, .resource = "grid1", .resource_class = "Grid1",
     .default_text = "6", .fallback = true, .field = &S::grid1,
     .check = check_positive("arg to -grid1 must be positive")},
    {.kind = K::Int, .words = {{"-grid2"}}, .resource = "grid2", .resource_class = "Grid2",
     .default_text = "15", .fallback = true, .field = &S::grid2,
     .check = check_positive("arg to -grid2 must be positive")},
    {.kind = K::Int64, .words = {{"-time"}}, .resource = "time", .resource_class = "Time",
     .field = &S::fixed_time,
     .check = check_between(static_cast<double>(earliest_supported_time),
                            static_cast<double>(latest_supported_time),
                            "arg to -time must be between -12212553600 and 253402300799")},
    {.kind = K::Real,
     .words = {{"-gamma", nullptr, "gamma correction not supported with GIF and PPM output"}},
     .resource = "gamma", .resource_class = "Gamma", .default_text = "1.0", .fallback = true,
     .field = &S::gamma, .check = check_positive("arg to -gamma must be positive")},
    {.kind = K::Text, .words = {{"-font", nullptr, NOT_RELEVANT("-font")}}, .resource = "font",
     .resource_class = "Font", .default_text = "variable", .fallback = true,
     .file_modes = pictures, .x11_keeps = true, .picture_field = &S::font_pattern},
    {.kind = K::Flag, .words = {{"-mono", "on", mono_warning}, {"-nomono", "off", mono_warning}},
     .resource = "mono", .resource_class = "Mono", .file_modes = warns, .x11_keeps = true},
    {.kind = K::Flag,
     .words = {{"-root", "on", NOT_RELEVANT("-root")}, {"-noroot", "off", NOT_RELEVANT("-noroot")}},
     .resource = "root", .resource_class = "Root", .file_modes = warns},
    {.kind = K::Flag,
     .words = {{"-span", "on", NOT_RELEVANT("-span")}, {"-nospan", "off", NOT_RELEVANT("-nospan")}},
     .resource = "span", .resource_class = "Span", .file_modes = warns, .x11_keeps = true},
    {.kind = K::Text, .words = {{"-geometry", nullptr, NOT_RELEVANT("-geometry")}},
     .resource = "geometry", .resource_class = "Geometry", .file_modes = warns,
     .no_word_in_file_modes = true},
    {.kind = K::Text, .words = {{"-title", nullptr, NOT_RELEVANT("-title")}}, .resource = "title",
     .resource_class = "Title", .default_text = "orbvis", .fallback = true, .file_modes = warns,
     .no_word_in_file_modes = true},
    {.kind = K::Text, .words = {{"-iconname", nullptr, NOT_RELEVANT("-iconname")}},
     .resource = "iconname", .resource_class = "Iconname", .default_text = "orbvis",
     .fallback = true, .file_modes = warns, .no_word_in_file_modes = true},

    // The file and test modes' own words.
    {.kind = K::Mode, .words = {{"-ppm", "on"}}, .mode = OutputModePPM},
    {.kind = K::Mode, .words = {{"-png", "on"}}, .mode = OutputModePNG},
    {.kind = K::Mode, .words = {{"-gif", "on"}}, .mode = OutputModeGIF},
    {.kind = K::Mode, .words = {{"-test", "on"}}, .mode = OutputModeTest},
    // The picture goes to this file (the file modes only; the word alone
    // takes the run there, as a mode word does).
    {.kind = K::Text, .words = {{"-output"}}, .field = &S::output_file},

    // The toolkit's own options that the file modes know.
    {.kind = K::Text, .words = {{"-display", nullptr, NOT_RELEVANT("-display")}},
     .resource = "display", .resource_class = "Display", .file_modes = warns,
     .no_word_in_file_modes = true, .toolkit = true},
    {.kind = K::Text, .words = {{"-name", nullptr, NOT_RELEVANT("-name")}}, .resource = "name",
     .resource_class = "Name", .file_modes = warns, .no_word_in_file_modes = true,
     .toolkit = true},
};
#pragma GCC diagnostic pop

#undef NOT_RELEVANT

}  // namespace

std::span<const Option> all_options() { return option_table; }

const Option* find_option_word(const char* word, const OptionWord** which) {
  for (const Option& o : option_table)
    for (const OptionWord& w : o.words)
      if (w.word && std::strcmp(w.word, word) == 0) {
        if (which) *which = &w;
        return &o;
      }
  return nullptr;
}

const Option* find_option_resource(const char* resource) {
  for (const Option& o : option_table)
    if (o.resource && std::strcmp(o.resource, resource) == 0) return &o;
  return nullptr;
}

void store_option_flag(const Option& o, bool on) {
  if (o.field.int_field) settings.*o.field.int_field = on ? 1 : 0;
}

void store_option_int(const Option& o, int64_t value) {
  if (o.field.int_field) settings.*o.field.int_field = static_cast<int>(value);
  if (o.field.int64_field) settings.*o.field.int64_field = value;
}

void store_option_real(const Option& o, double value) {
  if (o.field.real_field) settings.*o.field.real_field = value;
}

void store_option_text(const Option& o, const char* text) {
  if (o.field.text_field) settings.*o.field.text_field = text;
}

bool set_option_from_text(const Option& o, char* text) {
  switch (o.kind) {
    case OptionKind::Flag:
      store_option_flag(o, std::strcmp(text, "on") == 0);
      return true;
    case OptionKind::Specifier:
      o.parse(text);
      return true;
    case OptionKind::Int: {
      int value = 0;
      if (!scan_int(text, value)) return false;
      store_option_int(o, value);
      return true;
    }
    case OptionKind::Int64: {
      int64_t value = 0;
      if (!scan_int64(text, value)) return false;
      store_option_int(o, value);
      return true;
    }
    case OptionKind::Real: {
      double value = 0;
      if (!scan_double(text, value)) return false;
      store_option_real(o, value);
      return true;
    }
    case OptionKind::Text:
      store_option_text(o, text);
      return true;
    case OptionKind::Mode:
      settings.output_mode = o.mode;
      return true;
    case OptionKind::Version:
      return true;
  }
  return false;
}

bool option_value_ok(const Option& o) {
  double value = 0;
  bool real = false;
  if (o.field.int_field) {
    value = settings.*o.field.int_field;
  } else if (o.field.int64_field) {
    value = static_cast<double>(settings.*o.field.int64_field);
  } else if (o.field.real_field) {
    value = settings.*o.field.real_field;
    real = true;
  } else {
    return true;
  }
  switch (o.check.kind) {
    case CheckKind::Unchecked:
      return true;
    case CheckKind::Between:
      return within(value, o.check.lo, o.check.hi);
    case CheckKind::Positive:
      return real ? positive_finite(value) : value > 0;
  }
  return true;
}

void check_option(const Option& o) {
  if (!option_value_ok(o)) issue_fatal(o.check.message);
}

void apply_option_defaults() {
  for (const Option& o : option_table) {
    if (!o.default_text || (o.field.empty() && !o.parse)) continue;
    std::vector<char> text(o.default_text, o.default_text + std::strlen(o.default_text) + 1);
    set_option_from_text(o, text.data());
  }
}

}  // namespace orbvis
