// The program's options, in one table: for every option its words, what
// its value is and where it goes in the settings, its check and message, its
// default, its X resource and fallback line, and what it does in the file
// modes. The command-line parser, the X resource reader, the toolkit's
// option list, the defaults and the tests all read this table.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/settings.h"

namespace orbvis {

// What an option's value is.
enum class OptionKind {
  Flag,       // on or off; each word gives the resource a fixed "on" or "off"
  Specifier,  // a specifier text, handed to the option's parser (which checks it)
  Int,        // a whole number, read into an int (saturating at its limits)
  Time,       // whole seconds since 1970 (64 bits), or a date (UTC or with an offset)
  Real,       // a real number
  Text,       // any text
  Mode,       // an output mode (a word of the file and test modes only)
  Version,    // the version banner on standard error (-version)
  VersionOut, // the version banner on standard output (--version)
  Help,       // the help text on standard output
};

// What the file and test modes do with the option.
enum class InFileModes {
  Applied,   // it sets its setting (and its word may warn afterwards)
  Warns,     // it belongs to the X11 front end: it only warns
  // PNG and PPM pictures use it as the screen does (a value goes to
  // `picture_field` when there is one); with GIF or test output it is
  // what Applied is for a flag and Warns otherwise, with the warning.
  Pictures,
  // Applied, but it only matters for the pictures -output writes
  // (WithOutput), or for those it writes again and again (Repeating: with
  // -output and -wait); elsewhere it warns "<word> not relevant without
  // -output" ("... without -output and -wait").
  WithOutput,
  Repeating,
  // Applied, but only GIF pictures use it: it warns in PNG and PPM mode.
  GifOnly,
};

// The screens an option works on; where it works in the file modes
// follows from its InFileModes.
enum Screens : unsigned {
  ScreenNone = 0,
  ScreenX11 = 1,
  ScreenWayland = 2,  // root mode on a Wayland compositor's background layer
};
// Every screen this build draws on.
inline constexpr unsigned every_screen = ScreenX11 | ScreenWayland;

// How a stored value is checked.
enum class CheckKind {
  Unchecked,
  Between,   // lo <= value <= hi (NaN fails)
  Positive,  // value > 0 and finite
};

struct OptionCheck {
  CheckKind kind = CheckKind::Unchecked;
  double lo = 0, hi = 0;
  const char* message = nullptr;  // the fatal message when the check fails
};

constexpr OptionCheck check_between(double lo, double hi, const char* message) {
  return {CheckKind::Between, lo, hi, message};
}
constexpr OptionCheck check_positive(const char* message) {
  return {CheckKind::Positive, 0, 0, message};
}

// A word of the command line that names the option. In the file modes a
// word may warn, after it took effect, in one of two forms:
// "<not_relevant> not relevant for GIF or PPM output" or
// "<not_supported> not supported with GIF and PPM output" (PNG in PNG mode,
// GIF alone for the options PNG and PPM pictures use).
struct OptionWord {
  const char* word = nullptr;           // "-noshade"
  const char* value = nullptr;          // the value it gives the resource ("off"); null: the next word
  const char* not_relevant = nullptr;   // "-geometry"
  const char* not_supported = nullptr;  // "monochrome mode"
};

// Where the value goes in the settings it is stored in: a member of the
// picture's settings, or of the run's (`Settings::run`); all null for the
// values only the X11 front end keeps (or that nothing keeps).
struct OptionField {
  bool Settings::*flag_field = nullptr;
  int Settings::*int_field = nullptr;
  int64_t Settings::*int64_field = nullptr;
  double Settings::*real_field = nullptr;
  std::string Settings::*text_field = nullptr;
  bool RunSettings::*run_flag_field = nullptr;
  int RunSettings::*run_int_field = nullptr;
  int64_t RunSettings::*run_int64_field = nullptr;
  std::string RunSettings::*run_text_field = nullptr;

  constexpr OptionField() = default;
  constexpr OptionField(bool Settings::*f) : flag_field(f) {}
  constexpr OptionField(int Settings::*f) : int_field(f) {}
  constexpr OptionField(int64_t Settings::*f) : int64_field(f) {}
  constexpr OptionField(double Settings::*f) : real_field(f) {}
  constexpr OptionField(std::string Settings::*f) : text_field(f) {}
  constexpr OptionField(bool RunSettings::*f) : run_flag_field(f) {}
  constexpr OptionField(int RunSettings::*f) : run_int_field(f) {}
  constexpr OptionField(int64_t RunSettings::*f) : run_int64_field(f) {}
  constexpr OptionField(std::string RunSettings::*f) : run_text_field(f) {}
  constexpr bool empty() const {
    return !flag_field && !int_field && !int64_field && !real_field && !text_field &&
           !run_flag_field && !run_int_field && !run_int64_field && !run_text_field;
  }
  // Whether the value is a 64-bit whole number.
  constexpr bool wide() const { return int64_field || run_int64_field; }
};

struct Option {
  OptionKind kind = OptionKind::Flag;
  OptionWord words[3] = {};          // its words: one, or a word and its opposite (or its short forms)
  const char* resource = nullptr;    // X resource instance name ("shade"); null: none
  const char* resource_class = nullptr;  // its class name ("Shade")
  // The value the setting starts with, written as the option's word would
  // give it; null: it starts at zero or empty.
  const char* default_text = nullptr;
  bool fallback = false;             // the fallback resource list gives default_text
  OptionField field;
  void (*parse)(Settings& settings, char* text) = nullptr;  // Specifier
  OutputMode mode = OutputModeX11;      // Mode
  OptionCheck check;
  InFileModes file_modes = InFileModes::Applied;
  bool x11_keeps = false;            // the X11 front end stores the value itself
  // Where PNG and PPM pictures keep a value the X11 front end keeps itself.
  std::string Settings::*picture_field = nullptr;
  // One of the toolkit's own options: the toolkit brings it (on a display)
  // under this resource specifier (null: -xrm, a whole resource line).
  bool toolkit = false;
  const char* toolkit_specifier = nullptr;
  // Where it works on a screen (ScreenNone: the file modes' words, and the
  // toolkit's options that do nothing here, which warn on the screen too).
  unsigned screens = every_screen;
  // The default of the file modes where it is not the screen's: written as
  // the option's word would give it, or in words (files_default_help).
  const char* files_default = nullptr;
  // The help text's line: the argument's name, the meaning, and the default
  // when the default text does not say it well (or there is none); the
  // screen's default in words where the files' differs.
  const char* arg = nullptr;
  const char* help = nullptr;
  const char* default_help = nullptr;
  const char* files_default_help = nullptr;
};

// The whole table, in the order of the toolkit's option list.
std::span<const Option> all_options();

// The option one of whose words is exactly `word` (and that word), or null.
const Option* find_option_word(const char* word, const OptionWord** which = nullptr);
// The word of an option that `word` (a word no option has) was most
// likely meant to be, or empty when none is close.
std::string option_word_hint(const char* word);
// The option of the X resource `resource`, or null.
const Option* find_option_resource(const char* resource);

// True when the option takes the next word as its value.
inline bool takes_word(const OptionWord& w) { return w.value == nullptr; }

// Sets the option's setting in `settings` from `text`, as the command line
// and the X resources give it: a number must be a whole number of its kind
// (else the run ends with "arg to -X must be a number"), -time also takes
// a UTC date, flags are "on" or "off", specifiers go to their parser.
void set_option_from_text(Settings& settings, const Option& o, char* text);
// Stores values read in other ways (the X resources' flags, absent values).
void store_option_flag(Settings& settings, const Option& o, bool on);
void store_option_int(Settings& settings, const Option& o, int64_t value);
void store_option_real(Settings& settings, const Option& o, double value);
void store_option_text(Settings& settings, const Option& o, const char* text);

// The warning of `w`, a word of `o`, in the file mode `mode`, or the
// empty text. `output` and `repeating` tell whether the command line has
// -output, and -output with -wait.
std::string file_mode_warning(const Option& o, const OptionWord& w, OutputMode mode,
                              bool output = false, bool repeating = false);
// The warning of `w` on `screen` (ScreenX11 or ScreenWayland) for an
// option that does nothing there, "<word> not relevant for Wayland output",
// or the empty text.
std::string screen_warning(const Option& o, const OptionWord& w, unsigned screen);
// "X11", "Wayland" or both, `between` between them, for a set of screens.
std::string screens_text(unsigned screens, const char* between);

// The default the help text states for `o` on the screen (`files` false)
// or in the file modes: `shown` as the help writes it, and `value` the text
// the option's word would give for it, or null when it is no such value
// (the clock, the screen's size). Both empty when there is none.
struct OptionDefault {
  std::string shown;
  const char* value = nullptr;
};
OptionDefault option_default(const Option& o, bool files);
// Where the help text says the option works: "every mode", "X11",
// "X11, PNG and PPM", "files with -output", ...; empty for the mode words.
std::string option_applies_text(const Option& o);

// Whether the value stored in `settings` passes the option's check.
bool option_value_ok(const Settings& settings, const Option& o);
// Ends the run with the option's message when its value fails the check.
void check_option(const Settings& settings, const Option& o);

// Gives every option's setting in `settings` its default.
void apply_option_defaults(Settings& settings);

}  // namespace orbvis
