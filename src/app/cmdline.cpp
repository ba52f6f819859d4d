#include "app/cmdline.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/time_range.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "core/specifiers.h"

namespace orbvis {

namespace {

// Options whose argument is a specifier; the parser checks it.
struct SpecifierOption {
  const char* name;
  void (*parse)(char* text);
};

const SpecifierOption specifier_options[] = {
    {"-proj", parse_proj_spec},   {"-pos", parse_pos_spec},   {"-rot", parse_rot_spec},
    {"-sunpos", parse_sunpos_spec}, {"-size", parse_size_spec}, {"-shift", parse_shift_spec},
};

// Integer options, read as "%d" reads them (saturating out of int range).
struct IntOption {
  const char* name;
  int Settings::*field;
  int lo, hi;           // accepted values, both included
  const char* message;  // null: any value is accepted
};

const IntOption int_options[] = {
    {"-bigstars", &Settings::bigstars, 0, 100, "arg to -bigstars must be between 0 and 100"},
    {"-grid1", &Settings::grid1, 1, INT_MAX, "arg to -grid1 must be positive"},
    {"-grid2", &Settings::grid2, 1, INT_MAX, "arg to -grid2 must be positive"},
    {"-day", &Settings::day, 0, 100, "arg to -day must be between 0 and 100"},
    {"-night", &Settings::night, 0, 100, "arg to -night must be between 0 and 100"},
    {"-term", &Settings::term, 0, 100, "arg to -term must be between 0 and 100"},
    {"-ncolors", &Settings::ncolors, 4, 1024, "arg to -ncolors must be between 4 and 1024"},
    {"-nice", &Settings::nice, INT_MIN, INT_MAX, nullptr},
};

// Real options. A range check refuses NaN by its form; the infinities are
// refused outright, since no setting has any use for them.
struct DoubleOption {
  const char* name;
  double Settings::*field;
  bool positive;        // accepted: finite and > 0; otherwise lo .. hi
  double lo, hi;
  const char* message;
  const char* warning;  // after a good value
};

const DoubleOption double_options[] = {
    {"-mag", &Settings::mag, true, 0, 0, "viewing magnification must be positive", nullptr},
    {"-starfreq", &Settings::starfreq, false, 0, 1, "arg to -starfreq must be between 0 and 1",
     nullptr},
    {"-gamma", &Settings::gamma, true, 0, 0, "arg to -gamma must be positive",
     "gamma correction not supported with GIF and PPM output"},
    {"-timewarp", &Settings::timewarp, true, 0, 0, "arg to -timewarp must be positive", nullptr},
};

// Switches; a non-null warning follows the change.
struct SwitchOption {
  const char* name;
  int Settings::*field;
  int value;
  const char* warning;
};

const SwitchOption switch_options[] = {
    {"-shade", &Settings::shade, 1, nullptr},
    {"-noshade", &Settings::shade, 0, nullptr},
    {"-stars", &Settings::stars, 1, nullptr},
    {"-nostars", &Settings::stars, 0, nullptr},
    {"-grid", &Settings::grid, 1, nullptr},
    {"-nogrid", &Settings::grid, 0, nullptr},
    {"-neat", &Settings::neat, 1, nullptr},
    {"-fork", &Settings::fork, 1, nullptr},
    {"-nofork", &Settings::fork, 0, nullptr},
    {"-label", &Settings::label, 1, "labeling not supported with GIF and PPM output"},
    {"-nolabel", &Settings::label, 0, nullptr},
    {"-markers", &Settings::markers, 1, "markers not supported with GIF and PPM output"},
    {"-nomarkers", &Settings::markers, 0, nullptr},
    {"-onepix", &Settings::twopix, 0, "-onepix not relevant for GIF or PPM output"},
    {"-twopix", &Settings::twopix, 1, "-twopix not relevant for GIF or PPM output"},
};

struct ModeOption {
  const char* name;
  OutputMode mode;
};

const ModeOption mode_options[] = {
    {"-ppm", OutputModePPM},
    {"-png", OutputModePNG},
    {"-gif", OutputModeGIF},
    {"-test", OutputModeTest},
};

// Options of the X11 front end, accepted here so that one command line
// serves every mode; they change nothing and only warn.
struct X11Option {
  const char* name;
  bool skips_arg;  // the next word is its argument and is not examined
  const char* warning;
};

const X11Option x11_options[] = {
    {"-labelpos", true, "-labelpos not relevant for GIF or PPM output"},
    {"-markerfile", true, "-markerfile not relevant for GIF or PPM output"},
    {"-font", true, "-font not relevant for GIF or PPM output"},
    {"-showmarkers", false, "-showmarkers not relevant for GIF or PPM output"},
    {"-mono", false, "monochrome mode not supported with GIF and PPM output"},
    {"-nomono", false, "monochrome mode not supported with GIF and PPM output"},
    {"-root", false, "-root not relevant for GIF or PPM output"},
    {"-noroot", false, "-noroot not relevant for GIF or PPM output"},
    {"-geometry", false, "-geometry not relevant for GIF or PPM output"},
    {"-title", false, "-title not relevant for GIF or PPM output"},
    {"-iconname", false, "-iconname not relevant for GIF or PPM output"},
    {"-name", false, "-name not relevant for GIF or PPM output"},
    {"-once", false, "-once not relevant for GIF or PPM output"},
    {"-noonce", false, "-once not relevant for GIF or PPM output"},
    {"-display", false, "-display not relevant for GIF or PPM output"},
};

template <class T, std::size_t N>
const T* find_option(const T (&table)[N], const char* word) {
  for (const T& option : table)
    if (std::strcmp(option.name, word) == 0) return &option;
  return nullptr;
}

// The word after option i, or the end of the run when there is none.
char* argument_of(int argc, char** argv, int& i) {
  if (i + 1 >= argc) {
    std::snprintf(message_buffer, sizeof message_buffer, "missing arg to %s", argv[i]);
    print_usage_and_exit(message_buffer);
  }
  return argv[++i];
}

}  // namespace

bool x11_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (find_option(mode_options, argv[i])) return false;
  return true;
}

void parse_command_line(int argc, char** argv) {
  settings.progname = argc > 0 && argv[0] ? argv[0] : "orbvis";
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];

    if (const SpecifierOption* o = find_option(specifier_options, word)) {
      o->parse(argument_of(argc, argv, i));
    } else if (const IntOption* o = find_option(int_options, word)) {
      int& field = settings.*(o->field);
      scan_int(argument_of(argc, argv, i), field);
      if (o->message && !within(field, o->lo, o->hi)) issue_fatal(o->message);
    } else if (const DoubleOption* o = find_option(double_options, word)) {
      double& field = settings.*(o->field);
      scan_double(argument_of(argc, argv, i), field);
      if (!(o->positive ? positive_finite(field) : within(field, o->lo, o->hi)))
        issue_fatal(o->message);
      if (o->warning) issue_warning(o->warning);
    } else if (std::strcmp(word, "-wait") == 0) {
      // Read as an int, as "%d" reads it, and kept in 64 bits so that the
      // interval in hundredths cannot overflow.
      int seconds = 0;
      if (scan_int(argument_of(argc, argv, i), seconds)) settings.wait = seconds;
      if (settings.wait < 0) issue_fatal("arg to -wait must be non-negative");
    } else if (std::strcmp(word, "-time") == 0) {
      scan_int64(argument_of(argc, argv, i), settings.fixed_time);
      if (!within(settings.fixed_time, earliest_supported_time, latest_supported_time))
        issue_fatal("arg to -time must be between -12212553600 and 253402300799");
    } else if (const SwitchOption* o = find_option(switch_options, word)) {
      settings.*(o->field) = o->value;
      if (o->warning) issue_warning(o->warning);
    } else if (const ModeOption* o = find_option(mode_options, word)) {
      settings.output_mode = o->mode;
    } else if (const X11Option* o = find_option(x11_options, word)) {
      if (o->skips_arg) argument_of(argc, argv, i);
      issue_warning(o->warning);
    } else if (std::strcmp(word, "-version") == 0) {
      print_version_banner(true);
    } else {
      print_usage_and_exit(nullptr);
    }
  }
}

}  // namespace orbvis
