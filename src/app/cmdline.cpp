#include "app/cmdline.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/help.h"
#include "core/messages.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/specifiers.h"
#include "output/frame_names.h"

namespace orbvis {

std::string program_name(int argc, char** argv) { return argc > 0 && argv[0] ? argv[0] : "orbvis"; }

namespace {

// The word after option i, or the end of the run when there is none.
char* argument_of(int argc, char** argv, int& i) {
  if (i + 1 >= argc) {
    print_usage_and_exit(program_name(argc, argv), ("missing arg to " + std::string(argv[i])).c_str());
  }
  return argv[++i];
}

bool is_output_option(const Option* o) { return o && o->field.run_text_field == &RunSettings::output_file; }

bool mode_word(const char* word) {
  const Option* o = find_option_word(word);
  return o && o->kind == OptionKind::Mode;
}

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

// Calls `visit(option, word, value)` for every word that names an option,
// in order, stepping over the values of those that take one (the value,
// or null when it is missing); other words are passed over.
template <class Visit>
void walk_options(int argc, char** argv, Visit&& visit) {
  for (int i = 1; i < argc; ++i) {
    const OptionWord* w = nullptr;
    const Option* o = find_option_word(argv[i], &w);
    if (!o) continue;
    visit(*o, *w, takes_word(*w) && i + 1 < argc ? argv[i + 1] : nullptr);
    if (takes_word(*w)) ++i;
  }
}

// The output mode the command line will end with, known before the walk so
// that the words can warn where they stand: the last mode word read as an
// option, or else the name after the last -output, or else, when every
// mode word is the value of another option (as in "-title -ppm"), the last
// mode word of all (X11 when none of them tells).
OutputMode expected_mode(int argc, char** argv) {
  OutputMode mode = OutputModeX11;
  const char* file = nullptr;
  walk_options(argc, argv, [&](const Option& o, const OptionWord&, const char* value) {
    if (o.kind == OptionKind::Mode) mode = o.mode;
    if (is_output_option(&o) && value) file = value;
  });
  if (mode == OutputModeX11 && file) mode_for_file_name(file, mode);
  if (mode == OutputModeX11)
    for (int i = 1; i < argc; ++i)
      if (mode_word(argv[i])) mode = find_option_word(argv[i])->mode;
  return mode;
}

// Whether an option that fills `int64_field` or `text_field` of the run's
// settings stands on the command line as an option (not as another
// option's value).
bool has_option(int argc, char** argv, int64_t RunSettings::*int64_field,
                std::string RunSettings::*text_field) {
  bool found = false;
  walk_options(argc, argv, [&](const Option& o, const OptionWord&, const char*) {
    if ((int64_field && o.field.run_int64_field == int64_field) ||
        (text_field && o.field.run_text_field == text_field))
      found = true;
  });
  return found;
}

void answer(const Option& o, const std::string& progname) {
  if (o.kind == OptionKind::Help) print_answer_and_exit(help_text(progname), "the help text");
  if (o.kind == OptionKind::VersionOut)
    print_answer_and_exit(version_banner_text(), "the version banner");
}

}  // namespace

void accept_two_dashes(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const OptionWord* w = nullptr;
    const Option* o = find_option_word(argv[i], &w);
    if (!o && std::strncmp(argv[i], "--", 2) == 0) {
      o = find_option_word(argv[i] + 1, &w);
      if (o) ++argv[i];
    }
    if (o && takes_word(*w)) ++i;
  }
}

bool x11_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const Option* o = find_option_word(argv[i]);
    if (o && (o->kind == OptionKind::Mode || is_output_option(o))) return false;
  }
  return true;
}

void warn_screen_words(int argc, char** argv, unsigned screen) {
  walk_options(argc, argv, [screen](const Option& o, const OptionWord& w, const char*) {
    const std::string warning = screen_warning(o, w, screen);
    if (!warning.empty()) issue_warning(warning.c_str());
  });
}

void answer_help_and_version(int argc, char** argv) {
  const std::string progname = program_name(argc, argv);
  walk_options(argc, argv, [&](const Option& o, const OptionWord&, const char*) { answer(o, progname); });
}

void parse_command_line(Settings& settings, int argc, char** argv) {
  settings.progname = program_name(argc, argv);
  const OutputMode expected = expected_mode(argc, argv);
  const bool pictures = expected == OutputModePPM || expected == OutputModePNG;
  // What the options that only matter for -output's pictures warn about.
  const bool output = has_option(argc, argv, nullptr, &RunSettings::output_file);
  const bool repeating = output && has_option(argc, argv, &RunSettings::wait, nullptr);
  // Pictures have markers only when they are asked for: by -markers, or
  // by a marker file without -nomarkers.
  settings.markers = false;
  bool output_given = false;
  bool markerfile_given = false, markers_refused = false;
  for (int i = 1; i < argc; ++i) {
    const OptionWord* w = nullptr;
    const Option* o = find_option_word(argv[i], &w);
    if (!o) refuse_unknown_word(settings.progname, argv[i]);

    const bool only_warns =
        o->file_modes == InFileModes::Warns ||
        (o->file_modes == InFileModes::Pictures && !pictures && o->kind != OptionKind::Flag);
    if (only_warns) {
      // The X11 front end's and the toolkit's options: one command line
      // serves every mode.
      if (takes_word(*w)) argument_of(argc, argv, i);
    } else if (o->kind == OptionKind::Version) {
      print_version_banner(true);
    } else if (o->kind == OptionKind::Help || o->kind == OptionKind::VersionOut) {
      answer(*o, settings.progname);
    } else {
      char* text = takes_word(*w) ? argument_of(argc, argv, i) : const_cast<char*>(w->value);
      if (pictures && o->picture_field) {
        settings.*o->picture_field = text;
        // Checked here, so that its warnings stand where the word does.
        if (o->picture_field == &Settings::labelpos) settings.label_position = parse_label_position(text);
      }
      set_option_from_text(settings, *o, text);
      check_option(settings, *o);
      if (o->field.run_int64_field == &RunSettings::wait) settings.run.wait_given = true;
      if (o->field.run_int64_field == &RunSettings::seed) settings.run.seed_given = true;
      // Not in the table's check: 0 stands for "not given" there.
      if (o->field.run_int_field == &RunSettings::frames && settings.run.frames < 1)
        issue_fatal("arg to -frames must be positive");
      if (is_output_option(o)) output_given = true;
      if (o->field.text_field == &Settings::markerfile) markerfile_given = true;
      if (o->field.flag_field == &Settings::markers && !settings.markers) markers_refused = true;
    }
    if (!(pictures && o->file_modes == InFileModes::Pictures)) {
      const std::string warning = file_mode_warning(*o, *w, expected, output, repeating);
      if (!warning.empty()) issue_warning(warning.c_str());
    }
  }
  if (pictures && markerfile_given && !markers_refused) settings.markers = true;

  if (output_given && settings.run.output_file.empty()) issue_fatal("arg to -output must name a file");
  if (output_given && settings.run.output_mode == OutputModeX11 &&
      !mode_for_file_name(settings.run.output_file, settings.run.output_mode)) {
    issue_fatal(("cannot tell the picture format from the name \"" + settings.run.output_file +
                 "\" (use .png, .ppm or .gif, or -png, -ppm or -gif)")
                    .c_str());
  }
  // The frames of -frames go to files named by their number.
  if (settings.run.frames > 0 && output_given && settings.run.output_file != "-") {
    FrameNames names;
    std::string error;
    if (!read_frame_names(settings.run.output_file, names, error))
      issue_fatal(("cannot name the frames of -frames after \"" + settings.run.output_file + "\": " + error)
                      .c_str());
  }
  // Every mode word was another option's value: the line still asks for
  // that mode, as the choice between X11 and the file modes says.
  if (settings.run.output_mode == OutputModeX11) settings.run.output_mode = expected;
  check_surface_maps(settings);
}

}  // namespace orbvis
