// The command line of the file and test modes (-ppm, -png, -gif, -test):
// every option is applied to `settings` in command-line order, with its
// checks, warnings and messages.
#pragma once

namespace orbvis {

// True when no word after the program name is exactly "-ppm", "-png",
// "-gif" or "-test": the run then belongs to the X11 front end.
bool x11_requested(int argc, char** argv);

// Answers --help, -help and --version wherever they stand as options (a
// word that is another option's value does not count), in every mode.
void answer_help_and_version(int argc, char** argv);

// Fills `settings` from the command line, or ends the run.
void parse_command_line(int argc, char** argv);

}  // namespace orbvis
