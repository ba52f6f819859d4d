// The command line of the file and test modes (-ppm, -png, -gif, -test):
// every option is applied to the settings in command-line order, with its
// checks, warnings and messages.
#pragma once

#include <string>

#include "core/settings.h"

namespace orbvis {

// Every option answers to two dashes as well as to one ("--size"): such a
// word is turned into the option's own word where it stands as an option
// (not where it is another option's value), before any mode reads the line.
void accept_two_dashes(int argc, char** argv);

// True when no word after the program name is exactly "-ppm", "-png",
// "-gif" or "-test": the run then belongs to the X11 front end.
bool x11_requested(int argc, char** argv);

// Answers --help, -help and --version wherever they stand as options (a
// word that is another option's value does not count), in every mode.
void answer_help_and_version(int argc, char** argv);

// Warns about the options that do nothing on `screen` (ScreenX11 or
// ScreenWayland): the toolkit's of no effect, and on Wayland those of the
// X server and of the X11 root.
void warn_screen_words(int argc, char** argv, unsigned screen);

// The program's name as the usage text gives it: argv[0], or "orbvis".
std::string program_name(int argc, char** argv);

// Fills `settings` (which holds the defaults) from the command line, or
// ends the run.
void parse_command_line(Settings& settings, int argc, char** argv);

}  // namespace orbvis
