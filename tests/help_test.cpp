// The help text against the program: every default it states is run, in
// each mode where it states one, and must draw what leaving the option out
// draws; every "where it works" mark must agree with the warnings.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/help.h"
#include "core/options.h"
#include "support/message_text.h"
#include "support/run_program.h"
#include "support/x11_pictures.h"

namespace {

using orbvis::Option;
using orbvis::OptionKind;
using orbvis_test::join;
using orbvis_test::run_orbvis;
using orbvis_test::RunResult;
using orbvis_test::warning;

// The help text's entries by their option words ("-shade|-noshade"),
// each with its lines joined by single blanks.
std::map<std::string, std::string> help_entries() {
  const std::string help = orbvis::help_text("orbvis");
  std::map<std::string, std::string> entries;
  std::istringstream lines(help.substr(help.find("\noptions:\n") + 10));
  std::string words;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t text = line.find_first_not_of(' ');
    if (text == std::string::npos) continue;
    std::string rest = line.substr(text);
    if (text == 2) {
      words = rest.substr(0, rest.find(' '));
      rest = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' '));
    }
    std::string& entry = entries[words];
    for (char c : rest)
      if (!(c == ' ' && (entry.empty() || entry.back() == ' '))) entry += c;
    if (!entry.empty() && entry.back() != ' ') entry += ' ';
  }
  return entries;
}

std::string words_of(const Option& o) {
  std::string words;
  for (const orbvis::OptionWord& w : o.words)
    if (w.word) words += (words.empty() ? "" : "|") + std::string(w.word);
  return words;
}

// The words that give `o` the value `value`: the flag's word that gives
// it, or the option's word and the value; empty when no word gives it
// (a one-word flag's "off").
std::vector<std::string> words_for(const Option& o, const char* value) {
  if (o.kind != OptionKind::Flag) return {o.words[0].word, value};
  for (const orbvis::OptionWord& w : o.words)
    if (w.word && std::strcmp(w.value, value) == 0) return {w.word};
  return {};
}

// What an option needs to show at all: the label's position and font a
// label, the marker file markers, the grid's spacings a grid.
std::vector<std::string> context_of(const Option& o) {
  const std::string r = o.resource ? o.resource : "";
  if (r == "labelpos" || r == "font") return {"-label"};
  if (r == "markerfile") return {"-markers"};
  if (r == "grid1" || r == "grid2") return {"-grid"};
  return {};
}

const std::vector<std::string> moment = {"-seed", "1", "-time", "1700000000"};

// The part of the help's entry for `o` that names its default in one mode:
// "(default D)" when both modes share it, else "X11: D;" or "files: D)".
std::string stated(const Option& o, bool files) {
  const orbvis::OptionDefault screen = orbvis::option_default(o, false);
  const orbvis::OptionDefault file = orbvis::option_default(o, true);
  if (screen.shown == file.shown) return "(default " + screen.shown + ")";
  return files ? "; files: " + file.shown + ")"
               : "(default " + orbvis::screens_text(o.screens, " and ") + ": " + screen.shown + ";";
}

bool works_in_png_files(const std::string& mark) {
  return mark == "every mode" || mark.find("PNG") != std::string::npos ||
         (mark.size() >= 5 && mark.compare(mark.size() - 5, 5, "files") == 0);
}

// In the file modes: the stated default, given, draws the same picture as
// no option, with no warning.
TEST(HelpDefaults, FilesDrawTheSameWithTheStatedDefault) {
  const std::map<std::string, std::string> help = help_entries();
  int checked = 0;
  for (const Option& o : orbvis::all_options()) {
    const orbvis::OptionDefault d = orbvis::option_default(o, true);
    const std::string mark = orbvis::option_applies_text(o);
    const bool gif = o.file_modes == orbvis::InFileModes::GifOnly;
    if (!d.value || !(gif || works_in_png_files(mark))) continue;
    const std::string name = o.words[0].word;
    EXPECT_NE(help.at(words_of(o)).find(stated(o, true)), std::string::npos)
        << name << ": " << help.at(words_of(o));
    const std::vector<std::string> words = words_for(o, d.value);
    if (words.empty()) continue;
    std::vector<std::string> base = join({gif ? "-gif" : "-png"}, moment);
    if (name != "-size") base = join(base, {"-size", "96,72"});
    base = join(base, context_of(o));
    const RunResult without = run_orbvis(base);
    const RunResult with = run_orbvis(join(base, words));
    ASSERT_EQ(without.status, 0) << name << without.err;
    EXPECT_EQ(with.status, 0) << name;
    EXPECT_EQ(with.err, without.err) << name;
    EXPECT_TRUE(with.out == without.out) << name << " " << d.value;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

// On an X11 root: the same, each default given by its word (or its
// resource, for a one-word flag's "off"), and the defaults the help states
// in words that can be given all the same.
TEST(HelpDefaults, X11DrawsTheSameWithTheStatedDefault) {
  orbvis_test::XvfbServer server("320x240x24");
  const orbvis_test::RunOptions on = orbvis_test::on(server);
  const auto shown = [&](const std::vector<std::string>& words) {
    const RunResult r = run_orbvis(join(join({"-once"}, moment), words), on);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(words) << r.err;
    return std::make_pair(r.err, orbvis_test::screen_rgb(server.display(),
                                                         DefaultRootWindow(server.display()), 0,
                                                         0, 320, 240));
  };
  const std::map<std::string, std::string> help = help_entries();
  int checked = 0;
  for (const Option& o : orbvis::all_options()) {
    const orbvis::OptionDefault d = orbvis::option_default(o, false);
    if (!(o.screens & orbvis::ScreenX11) || d.shown.empty()) continue;
    const std::string name = o.words[0].word;
    EXPECT_NE(help.at(words_of(o)).find(stated(o, false)), std::string::npos)
        << name << ": " << help.at(words_of(o));
    // -noonce would not end; -font's default is looked at with the label.
    if (!d.value || name == "-once") continue;
    std::vector<std::string> words = words_for(o, d.value);
    if (words.empty()) words = {"-xrm", "orbvis." + std::string(o.resource) + ": " + d.value};
    const auto without = shown(context_of(o));
    const auto with = shown(join(context_of(o), words));
    EXPECT_EQ(with.first, without.first) << name;
    EXPECT_TRUE(with.second == without.second) << name << " " << d.value;
    ++checked;
  }
  EXPECT_GT(checked, 25);
  // The defaults in words: the screen's size, the root, colours.
  const auto plain = shown({});
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-size", "320x240"}, {"-root"}, {"-nomono"}})
    EXPECT_TRUE(shown(words).second == plain.second) << words[0];
}

// Where an option works: in PNG mode an option marked for every mode, for
// files or for PNG gives no warning, any other one warns; on the screen
// the toolkit's options of no effect warn.
TEST(HelpMarks, AgreeWithTheWarnings) {
  for (const Option& o : orbvis::all_options()) {
    const std::string mark = orbvis::option_applies_text(o);
    const std::string name = o.words[0].word;
    if (o.kind == OptionKind::Mode || o.kind == OptionKind::Help ||
        o.kind == OptionKind::Version || o.kind == OptionKind::VersionOut || name == "-output" ||
        name == "-daymap" || name == "-nightmap" || name == "-cloudmap" || name == "-satfile" ||
        name == "-satellites")
      continue;
    std::vector<std::string> line = {"-png", "-size", "8,8", name};
    if (orbvis::takes_word(o.words[0])) {
      const orbvis::OptionDefault d = orbvis::option_default(o, true);
      const char* sample = d.value                ? d.value
                           : name == "-sunpos"    ? "10,20"
                           : name == "-geometry"  ? "10x10"
                           : name == "-xrm"       ? "a: b"
                           : o.kind == OptionKind::Text ? "x"
                                                        : "1";
      line.push_back(sample);
    }
    const RunResult r = run_orbvis(line);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    if (works_in_png_files(mark))
      EXPECT_EQ(r.err, "") << name << " [" << mark << "]";
    else
      EXPECT_NE(r.err.find("warning - "), std::string::npos) << name << " [" << mark << "]";
  }

  orbvis_test::RunOptions no_display;
  no_display.unset_env = {"DISPLAY"};
  const RunResult screen = run_orbvis({"-iconic", "-bg", "red", "-proj", "merc"}, no_display);
  EXPECT_EQ(screen.err, warning("-iconic not relevant for X11 output") +
                            warning("-bg not relevant for X11 output") +
                            orbvis_test::fatal("unable to open display (DISPLAY is not set and no "
                                               "-display was given)"));
}

}  // namespace
