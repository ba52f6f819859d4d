// Command lines of the file and test modes run against the built program
// as a user would: standard error byte for byte, the exit status, and
// nothing at all on standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/desktop.h"
#include "core/help.h"
#include "core/options.h"
#include "core/settings.h"
#include "support/message_text.h"
#include "support/run_program.h"
#include "support/test_names.h"

namespace {

using orbvis_test::banner;
using orbvis_test::fatal;
using orbvis_test::run_orbvis;
using orbvis_test::warning;

// The usage text as the option table makes it, for the built binary.
std::string usage(const std::string& message = "") {
  // The banner comes first, then the message on a line of its own if there is one, then the text
  // made from the option table. With no message the result is banner plus usage text, and the help
  // test below relies on that when it cuts the banner off the front by its length. The usage text
  // is asked for with the path of the built binary, so the expected text fits the program that is
  // run.
  std::string text = banner;
  if (!message.empty()) text += message + "\n";
  return text + orbvis::usage_text(orbvis_test::orbvis_binary());
}

// One command line and the outcome it must have. The cases fill the fields by position in braces,
// so changing the order of the fields means changing every table below.
struct CliCase {
  std::vector<std::string> args;
  int status;
  // Compared whole, not searched, so a case with several messages joins them with + in the order
  // the program prints them. An empty string means that nothing may be printed.
  std::string err;
};

// Carries no state of its own; it ties the one test body below to the three tables Accepted, Usage
// and Refused. A new case needs only a new row in one of them.
class CommandLines : public testing::TestWithParam<CliCase> {};

// Each check is an EXPECT, so a case that goes wrong reports signal, status and both streams
// together instead of stopping at the first difference. Standard output must be empty for every
// row, which is why a row that is accepted has to end in -test or stop at -version: a mode that
// draws would write its picture there.
TEST_P(CommandLines, ErrorTextAndStatus) {
  const CliCase& c = GetParam();
  auto r = run_orbvis(c.args);
  // The same body serves every row, so the words of the command line are added to each failure
  // message to show which row it was.
  const std::string line = testing::PrintToString(c.args);
  EXPECT_EQ(r.signal, 0) << line;
  EXPECT_EQ(r.status, c.status) << line;
  EXPECT_EQ(r.err, c.err) << line;
  EXPECT_EQ(r.out, "") << line;
}

// Rows that end with status 0: silent, with warnings, or with the banner. Many values sit on the
// edge of what is allowed, with the first refused value in the Refused table: -ncolors 1024 here
// and 1025 there, -bigstars 100 and 101. When a limit moves, both tables change. The test names
// are made from the words of the command line, and googletest needs each name to be unique within
// a table, so the same command line should not be listed twice.
INSTANTIATE_TEST_SUITE_P(
    Accepted, CommandLines,
    testing::Values(
        CliCase{{"-test"}, 0, ""},
        CliCase{{"-test", "-proj", "cyl", "-pos", "orbit,1.5,51.6", "-rot", "galactic",
                 "-sunpos", "23.5/-180", "-mag", "2.5", "-size", "640 480", "-shift", "-5,5",
                 "-noshade", "-nostars", "-starfreq", "1", "-bigstars", "100", "-grid",
                 "-grid1", "1", "-grid2", "1", "-day", "0", "-night", "100", "-term", "50",
                 "-wait", "2147483647", "-timewarp", "1e-6", "-time", "4102444800",
                 "-ncolors", "1024", "-nice", "19", "-neat", "-fork", "-nolabel",
                 "-nomarkers", "-output", "earth.png"},
                0, ""},
        // Options that do nothing in a mode say so there.
        CliCase{{"-png", "-wait", "5", "-neat", "-ncolors", "16", "-test"}, 0,
                warning("-wait not relevant without -output") +
                    warning("-neat not relevant without -output and -wait")},
        CliCase{{"-test", "-output", "x.png", "-timewarp", "2"}, 0,
                warning("-timewarp not relevant without -output and -wait")},
        CliCase{{"-test", "-time", "0"}, 0, ""},
        CliCase{{"-test", "-mag", " 1.5 "}, 0, ""},
        CliCase{{"-test", "-time", "2026-12-22T12:00:00Z"}, 0, ""},
        // The toolkit's options take their value and warn.
        CliCase{{"-test", "-geometry", "100x100"}, 0,
                warning("-geometry not relevant for GIF or PPM output")},
        CliCase{{"-test", "-xrm", "*grid: on"}, 0, warning("-xrm not relevant for GIF or PPM output")},
        CliCase{{"-test", "-display", ":0", "-name", "n", "-bg", "red", "-iconic"}, 0,
                warning("-display not relevant for GIF or PPM output") +
                    warning("-name not relevant for GIF or PPM output") +
                    warning("-bg not relevant for GIF or PPM output") +
                    warning("-iconic not relevant for GIF or PPM output")},
        // The last mode word decides; -test draws nothing.
        CliCase{{"-ppm", "-gif", "-png", "-test"}, 0, ""},
        // "-ppm" sends the line to this parser though -title stands first.
        CliCase{{"-title", "-test"}, 0,
                warning("-title not relevant for GIF or PPM output")},
        CliCase{{"-ppm", "-version"}, 0, banner},
        CliCase{{"-test", "-version", "-bogus"}, 0, banner},
        // PNG and PPM draw the label and markers: only GIF lacks them.
        CliCase{{"-test", "-label", "-nolabel"}, 0,
                warning("labeling not supported with GIF output")},
        CliCase{{"-gif", "-label", "-markers", "-test"}, 0,
                warning("labeling not supported with GIF output") +
                    warning("markers not supported with GIF output")},
        // Two dashes, -h, WxH and dates with an offset from UTC.
        CliCase{{"--test", "--size", "800,600", "--nostars"}, 0, ""},
        CliCase{{"-test", "-size", "1920x1080"}, 0, ""},
        CliCase{{"-test", "-time", "2026-12-22T12:00+01:00", "-seed", "7"}, 0, ""},
        CliCase{{"-test", "-title", "--size"}, 0,
                warning("-title not relevant for GIF or PPM output")},
        CliCase{{"-test", "-shift", "1 \"2"}, 0,
                warning("shift specifier: unterminated string (missing \")")}),
    orbvis_test::case_names([](const CliCase& c) { return orbvis_test::join_words(c.args); }));

// Every word of the option table that warns in the file modes, on one
// command line: each warning in order, and the run goes on.
TEST(CommandLine, EveryX11OptionWarnsAndTheRunGoesOn) {
  std::vector<std::string> args = {"-test"};
  // Grows in step with args in the loop below: each word put on the command line adds its own
  // warning here, so the expected text has the order of the option table.
  std::string expected;
  for (const orbvis::Option& o : orbvis::all_options())
    for (const orbvis::OptionWord& w : o.words) {
      // An entry of the table can have a null word, which is given an empty text here so that it
      // is passed over like a word that does not warn. The mode handed over is the one -test
      // selects, matching the first word of args.
      const std::string text = w.word ? orbvis::file_mode_warning(o, w, orbvis::OutputModeTest) : "";
      if (text.empty()) continue;
      args.push_back(w.word);
      // A word that takes a value must get one, or it would swallow the next option as its value
      // and the warnings would no longer line up. Options of kind Int get 2, a whole number; the
      // other kinds get 1.5, also where the value is plain text.
      if (orbvis::takes_word(w)) args.push_back(o.kind == orbvis::OptionKind::Int ? "2" : "1.5");
      expected += warning(text);
    }
  auto r = run_orbvis(args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, expected);
  EXPECT_EQ(r.out, "");
}

// A picture is written though a toolkit option stands before it.
TEST(CommandLine, ToolkitOptionsInFileModesKeepThePicture) {
  auto r = run_orbvis({"-ppm", "-size", "8,8", "-geometry", "100x100", "-title", "t"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, warning("-geometry not relevant for GIF or PPM output") +
                       warning("-title not relevant for GIF or PPM output"));
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // output begins with the PPM header. A warning that strayed onto standard output ahead of the
  // picture would fail here.
  EXPECT_EQ(r.out.rfind("P6\n8 8\n255\n", 0), 0u);
  // The header is 11 bytes and the 64 pixels take 3 bytes each, so the output must be exactly 11 +
  // 192 = 203 bytes, with nothing after the picture.
  EXPECT_EQ(r.out.size(), std::string("P6\n8 8\n255\n").size() + 8 * 8 * 3);
}

// A date is the same moment as its seconds: the same picture.
TEST(CommandLine, TimeAsADateDrawsTheSameMoment) {
  // No stars: they are random in every run.
  auto by_date = run_orbvis({"-ppm", "-nostars", "-size", "64,64", "-time", "2026-12-22T12:00:00Z"});
  // 1797940800 is 2026-12-22T12:00:00Z counted in seconds since 1970; the two values have to be
  // changed together.
  auto by_seconds = run_orbvis({"-ppm", "-nostars", "-size", "64,64", "-time", "1797940800"});
  // Six hours later, as a counter-check: if -time had no effect on the picture, the comparison of
  // the first two runs would pass without proving anything.
  auto other = run_orbvis({"-ppm", "-nostars", "-size", "64,64", "-time", "2026-12-22T18:00:00Z"});
  // An ASSERT, because comparing pictures makes no sense once the date has been refused; the
  // program's message is shown instead.
  ASSERT_EQ(by_date.status, 0) << by_date.err;
  EXPECT_EQ(by_date.out.size(), std::string("P6\n64 64\n255\n").size() + 64 * 64 * 3);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both pictures, over 12000 bytes of
  // binary data each, when they differ.
  EXPECT_TRUE(by_date.out == by_seconds.out);
  EXPECT_FALSE(by_date.out == other.out);
}

// --help and --version answer on standard output in every mode, also
// without a display.
TEST(CommandLine, HelpAndVersionOnStandardOutput) {
  orbvis_test::RunOptions without_display;
  without_display.unset_env = {"DISPLAY"};
  // The last line shows that -help is answered as soon as it is reached: the unknown -bogus after
  // it causes no error, and -geometry before it gives no warning in this case.
  const std::vector<std::vector<std::string>> lines = {
      {"--help"}, {"-help"}, {"-ppm", "--help"}, {"-geometry", "10x10", "-help", "-bogus"}};
  for (const auto& args : lines) {
    auto r = run_orbvis(args, without_display);
    const std::string line = testing::PrintToString(args);
    EXPECT_EQ(r.status, 0) << line;
    EXPECT_EQ(r.err, "") << line;
    // Help is printed without the banner, so the banner is cut from the front of the expected
    // text. Only the beginning is compared here; the words below are then looked for anywhere in
    // the output, each with its line break and indent so that it matches at the start of a line.
    EXPECT_EQ(r.out.rfind(usage().substr(banner.size()), 0), 0u) << line << r.out;
    // Every word of the usage text has its line, and so do -xrm, -test
    // and the toolkit's options.
    for (const char* word : {"\n  -proj proj_type ", "\n  -neat ", "\n  -png ", "\n  -test ",
                             "\n  -xrm ", "\n  -display dpyname ", "\n  -name name ",
                             "\n  -background|-bg color "})
      EXPECT_NE(r.out.find(word), std::string::npos) << line << ": " << word;
  }
  // With two dashes the banner goes to standard output and standard error stays empty. The
  // single-dash -version in the Accepted table does the reverse, so the two spellings are not
  // interchangeable.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"-test", "--version"}}) {
    auto r = run_orbvis(args, without_display);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "");
  }
}

// Mistakes in the form of the command line: the message is followed by the whole usage text and
// the status is 1. An unknown word is quoted as typed, dashes included, while a missing value
// names the option as the table spells it: --size is reported as -size. A suggestion appears for
// near misses such as -pnj or -PPM, but -bogus and -grid3 get none.
INSTANTIATE_TEST_SUITE_P(
    Usage, CommandLines,
    testing::Values(
        CliCase{{"-test", "-bogus"}, 1, usage("unknown option -bogus")},
        CliCase{{"-test", "-PPM"}, 1, usage("unknown option -PPM (did you mean -ppm?)")},
        CliCase{{"-pnj"}, 1, usage("unknown option -pnj (did you mean -png?)")},
        CliCase{{"-test", "--pnj"}, 1, usage("unknown option --pnj (did you mean -png?)")},
        CliCase{{"-test", "-grid3"}, 1, usage("unknown option -grid3")},
        CliCase{{"-test", "---size", "1,1"}, 1, usage("unknown option ---size (did you mean -size?)")},
        CliCase{{"-test", "--size"}, 1, usage("missing arg to -size")},
        CliCase{{"-test", "extra"}, 1, usage("unexpected argument extra")},
        CliCase{{"-test", "-mag"}, 1, usage("missing arg to -mag")},
        CliCase{{"-test", "-proj"}, 1, usage("missing arg to -proj")},
        CliCase{{"-test", "-size"}, 1, usage("missing arg to -size")},
        CliCase{{"-test", "-time"}, 1, usage("missing arg to -time")},
        CliCase{{"-test", "-wait"}, 1, usage("missing arg to -wait")},
        CliCase{{"-test", "-font"}, 1, usage("missing arg to -font")},
        CliCase{{"-test", "-markerfile"}, 1, usage("missing arg to -markerfile")},
        CliCase{{"-test", "-labelpos"}, 1, usage("missing arg to -labelpos")}),
    orbvis_test::case_names([](const CliCase& c) { return orbvis_test::join_words(c.args); }));

// Follows a first line that quotes the keyword as given, so these rows build their text by hand
// instead of calling fatal. The version is written out here and has to follow the program's.
const std::string unknown_position =
    "orbvis 1.1: fatal - unrecognized keyword in viewing position specifier\n"
    "(a position starts with fixed, sunrel, orbit, random or moon, as in fixed,50,10)\n\n";

// Values that are well placed but not acceptable: one fatal message, status 1 and no usage text.
// Several rows are the first value past a limit: 4294967296 for -seed is one more than the largest
// 32-bit number, and 253402300800 for -time is one second after the end of the year 9999. A number
// too large for its option, such as -day 99999999999, gets the range message, while 50% is not a
// number at all. The last row has two bad values and expects only the first to be reported.
INSTANTIATE_TEST_SUITE_P(
    Refused, CommandLines,
    testing::Values(
        CliCase{{"-test", "-proj", "Orth"}, 1, fatal("unknown projection type (Orth)")},
        // Root mode reads -desktop before it opens any display.
        CliCase{{"-desktop", "nowhere"}, 1,
                fatal("arg to -desktop must be " + orbvis::desktop_names_text())},
        CliCase{{"-test", "-pos", "fixed 45"}, 1,
                fatal("wrong number of args in viewing position specifier")},
        CliCase{{"-test", "-pos", "fixed 91 0"}, 1,
                fatal("viewing latitude must be between -90 and 90")},
        CliCase{{"-test", "-pos", "fixed 0 181"}, 1,
                fatal("viewing longitude must be between -180 and 180")},
        CliCase{{"-test", "-pos", "sunrel 91 0"}, 1,
                fatal("latitude relative to sun must be between -90 and 90")},
        CliCase{{"-test", "-pos", "sunrel 0 181"}, 1,
                fatal("longitude relative to sun must be between -180 and 180")},
        CliCase{{"-test", "-pos", "orbit 0 45"}, 1, fatal("orbital period must be positive and at most 1e300 hours")},
        CliCase{{"-test", "-pos", "orbit 1 91"}, 1,
                fatal("orbital inclination must be between -90 and 90")},
        CliCase{{"-test", "-pos", "Fixed 0 0"}, 1, "`Fixed'\n" + unknown_position},
        CliCase{{"-test", "-pos", ""}, 1, "`'\n" + unknown_position},
        CliCase{{"-test", "-pos", "50,10"}, 1, "`50'\n" + unknown_position},
        CliCase{{"-test", "-rot", "1 2"}, 1, fatal("wrong number of args in rotation specifier")},
        CliCase{{"-test", "-rot", "360.5"}, 1,
                fatal("viewing rotation must be between -180 and 360")},
        CliCase{{"-test", "-sunpos", "1"}, 1,
                fatal("wrong number of args in sun position specifier")},
        CliCase{{"-test", "-sunpos", "91 0"}, 1, fatal("sun latitude must be between -90 and 90")},
        CliCase{{"-test", "-sunpos", "0 -181"}, 1,
                fatal("sun longitude must be between -180 and 180")},
        CliCase{{"-test", "-size", "640x"}, 1, fatal("wrong number of args in size specifier")},
        CliCase{{"-test", "-seed", "4294967296"}, 1,
                fatal("arg to -seed must be between 0 and 4294967295")},
        CliCase{{"-test", "-time", "2026-12-22T12:00+24:00"}, 1,
                fatal("arg to -time must be seconds since 1970 or a date "
                      "(YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM])")},
        CliCase{{"-test", "-size", "0 100"}, 1, fatal("wdth arg must be positive")},
        CliCase{{"-test", "-size", "100 0"}, 1, fatal("hght arg must be positive")},
        CliCase{{"-test", "-shift", "1"}, 1, fatal("wrong number of args in shift specifier")},
        CliCase{{"-test", "-mag", "0"}, 1, fatal("viewing magnification must be positive")},
        CliCase{{"-test", "-mag", "inf"}, 1, fatal("arg to -mag must be a finite number")},
        CliCase{{"-test", "-starfreq", "1.5"}, 1, fatal("arg to -starfreq must be between 0 and 1")},
        CliCase{{"-test", "-bigstars", "101"}, 1,
                fatal("arg to -bigstars must be between 0 and 100")},
        CliCase{{"-test", "-grid1", "0"}, 1, fatal("arg to -grid1 must be positive")},
        CliCase{{"-test", "-grid2", "0"}, 1, fatal("arg to -grid2 must be positive")},
        CliCase{{"-test", "-day", "-1"}, 1, fatal("arg to -day must be between 0 and 100")},
        CliCase{{"-test", "-day", "99999999999"}, 1, fatal("arg to -day must be between 0 and 100")},
        CliCase{{"-test", "-night", "101"}, 1, fatal("arg to -night must be between 0 and 100")},
        CliCase{{"-test", "-term", "101"}, 1, fatal("arg to -term must be between 0 and 100")},
        CliCase{{"-test", "-gamma", "0"}, 1, fatal("arg to -gamma must be positive")},
        CliCase{{"-test", "-wait", "-1"}, 1, fatal("arg to -wait must be non-negative")},
        CliCase{{"-test", "-timewarp", "nan"}, 1, fatal("arg to -timewarp must be a finite number")},
        CliCase{{"-test", "-time", "253402300800"}, 1,
                fatal("arg to -time must be between -12212553600 and 253402300799")},
        CliCase{{"-test", "-time", "-12212553601"}, 1,
                fatal("arg to -time must be between -12212553600 and 253402300799")},
        CliCase{{"-test", "-ncolors", "3"}, 1, fatal("arg to -ncolors must be between 4 and 1024")},
        CliCase{{"-test", "-ncolors", "1025"}, 1,
                fatal("arg to -ncolors must be between 4 and 1024")},
        CliCase{{"-test", "-mag", "abc"}, 1, fatal("arg to -mag must be a number")},
        CliCase{{"-test", "-mag", "1.5x"}, 1, fatal("arg to -mag must be a number")},
        CliCase{{"-test", "-wait", "abc"}, 1, fatal("arg to -wait must be a number")},
        CliCase{{"-test", "-day", "50%"}, 1, fatal("arg to -day must be a number")},
        CliCase{{"-test", "-time", "2026-13-01"}, 1,
                fatal("arg to -time must be seconds since 1970 or a date "
                      "(YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM])")},
        // Warnings that come before a failure are kept, in order.
        CliCase{{"-test", "-label", "-day", "101", "-night", "101"}, 1,
                warning("labeling not supported with GIF output") +
                    fatal("arg to -day must be between 0 and 100")}),
    orbvis_test::case_names([](const CliCase& c) { return orbvis_test::join_words(c.args); }));

}  // namespace

namespace {

// ORBVIS_SHADE_LANES naming no set the processor has is said, and the
// widest set is used: the picture is the same as without it.
TEST(CommandLine, UnknownShadeLanesWarn) {
  // Shared by both runs, so that the environment entry is the only difference between them.
  const std::vector<std::string> args = {"-ppm", "-size", "16,16", "-time", "1750000000"};
  orbvis_test::RunOptions typo;
  typo.extra_env = {"ORBVIS_SHADE_LANES=avx3"};
  const orbvis_test::RunResult r = run_orbvis(args, typo);
  EXPECT_EQ(r.status, 0);
  // Only the beginning of the message is compared; the names listed after plain are left open. The
  // version is written out here too.
  EXPECT_EQ(r.err.rfind("orbvis 1.1: warning - ORBVIS_SHADE_LANES=avx3 is not one of plain", 0), 0u) << r.err;
  EXPECT_EQ(r.out, run_orbvis(args).out);
}

}  // namespace
