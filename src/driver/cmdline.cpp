/*
 * Reads the arguments in two ways: x11_requested only looks for an option that selects another
 * output and changes nothing, while parse_command_line stores the choice in settings and answers
 * an unknown argument with the usage message.
 */
#include "driver/cmdline.h"

#include <cstring>

#include "driver/messages.h"
#include "driver/settings.h"

namespace orbvis {

bool x11_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-ppm") == 0 || std::strcmp(argv[i], "-png") == 0 ||
        std::strcmp(argv[i], "-gif") == 0 || std::strcmp(argv[i], "-test") == 0)
      return false;
  }
  return true;
}

void parse_command_line(int argc, char** argv) {
  settings.progname = argv[0] ? argv[0] : "orbvis";
  // The last option wins: -png -gif selects GIF.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-test") == 0) settings.output_mode = OutputModeTest;
    else if (std::strcmp(argv[i], "-ppm") == 0) settings.output_mode = OutputModePPM;
    else if (std::strcmp(argv[i], "-png") == 0) settings.output_mode = OutputModePNG;
    else if (std::strcmp(argv[i], "-gif") == 0) settings.output_mode = OutputModeGIF;
    else print_usage_and_exit(nullptr);
  }
}

}  // namespace orbvis
