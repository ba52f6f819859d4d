#include "app/cmdline.h"

#include <cstdio>

#include "core/messages.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/specifiers.h"

namespace orbvis {

namespace {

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
  for (int i = 1; i < argc; ++i) {
    const Option* o = find_option_word(argv[i]);
    if (o && o->kind == OptionKind::Mode) return false;
  }
  return true;
}

void parse_command_line(int argc, char** argv) {
  settings.progname = argc > 0 && argv[0] ? argv[0] : "orbvis";
  for (int i = 1; i < argc; ++i) {
    const OptionWord* w = nullptr;
    const Option* o = find_option_word(argv[i], &w);
    if (!o) print_usage_and_exit(nullptr);

    if (o->file_modes == InFileModes::Warns) {
      // The X11 front end's options: one command line serves every mode.
      if (takes_word(*w) && !o->no_word_in_file_modes) argument_of(argc, argv, i);
    } else if (o->kind == OptionKind::Version) {
      print_version_banner(true);
    } else {
      char* text = takes_word(*w) ? argument_of(argc, argv, i) : const_cast<char*>(w->value);
      // A word without a number leaves the setting as it was; the check
      // then looks at that value.
      set_option_from_text(*o, text);
      check_option(*o);
    }
    if (w->warning) issue_warning(w->warning);
  }
}

}  // namespace orbvis
