#include "app/cmdline.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/specifiers.h"
#include "overlay/placement.h"
#include "x11/resources.h"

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

bool is_output_option(const Option* o) { return o && o->field.text_field == &Settings::output_file; }

// The mode a picture file's name asks for: .png, .ppm or .gif, in any
// letter case.
bool mode_for_file_name(const std::string& name, OutputMode& mode) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png") mode = OutputModePNG;
  else if (ext == "ppm") mode = OutputModePPM;
  else if (ext == "gif") mode = OutputModeGIF;
  else return false;
  return true;
}

// Whether the option takes the next word in the file modes.
bool takes_next_word(const Option& o, const OptionWord& w) {
  return takes_word(w) && !(o.file_modes == InFileModes::Warns && o.no_word_in_file_modes);
}

// The output mode the command line will end with, known before the walk so
// that the words of the markers and the label can warn where they stand:
// the last mode word, or else the name after the last -output (X11 when
// neither tells).
OutputMode expected_mode(int argc, char** argv) {
  OutputMode mode = OutputModeX11;
  bool moded = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const OptionWord* w = nullptr;
    const Option* o = find_option_word(argv[i], &w);
    if (!o) continue;
    if (o->kind == OptionKind::Mode) mode = o->mode, moded = true;
    if (is_output_option(o) && i + 1 < argc) file = argv[i + 1];
    if (takes_next_word(*o, *w)) ++i;
  }
  if (!moded && file) mode_for_file_name(file, mode);
  return mode;
}

}  // namespace

bool x11_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const Option* o = find_option_word(argv[i]);
    if (o && (o->kind == OptionKind::Mode || is_output_option(o))) return false;
  }
  return true;
}

void parse_command_line(int argc, char** argv) {
  settings.progname = argc > 0 && argv[0] ? argv[0] : "orbvis";
  const OutputMode expected = expected_mode(argc, argv);
  const bool pictures = expected == OutputModePPM || expected == OutputModePNG;
  // Pictures have markers only when they are asked for.
  settings.markers = 0;
  bool output_given = false;
  for (int i = 1; i < argc; ++i) {
    const OptionWord* w = nullptr;
    const Option* o = find_option_word(argv[i], &w);
    if (!o) print_usage_and_exit(nullptr);

    const bool only_warns =
        o->file_modes == InFileModes::Warns ||
        (o->file_modes == InFileModes::Pictures && !pictures && o->kind != OptionKind::Flag);
    if (only_warns) {
      // The X11 front end's options: one command line serves every mode.
      if (takes_next_word(*o, *w)) argument_of(argc, argv, i);
    } else if (o->kind == OptionKind::Version) {
      print_version_banner(true);
    } else {
      char* text = takes_word(*w) ? argument_of(argc, argv, i) : const_cast<char*>(w->value);
      if (pictures && o->picture_field) {
        settings.*o->picture_field = text;
        // Checked here, so that its warnings stand where the word does.
        if (o->picture_field == &Settings::labelpos) file_label_position = label_position_from(text);
      }
      // A word without a number leaves the setting as it was; the check
      // then looks at that value.
      set_option_from_text(*o, text);
      check_option(*o);
      if (o->field.int64_field == &Settings::wait) settings.wait_given = 1;
      if (is_output_option(o)) output_given = true;
    }
    if (w->warning && !(pictures && o->file_modes == InFileModes::Pictures))
      issue_warning(w->warning);
  }

  if (output_given && settings.output_file.empty()) issue_fatal("arg to -output must name a file");
  if (output_given && settings.output_mode == OutputModeX11 &&
      !mode_for_file_name(settings.output_file, settings.output_mode)) {
    std::snprintf(message_buffer, sizeof message_buffer,
                  "cannot tell the picture format from the name \"%s\" (use .png, .ppm or .gif, "
                  "or -png, -ppm or -gif)",
                  settings.output_file.c_str());
    issue_fatal(message_buffer);
  }
}

}  // namespace orbvis
