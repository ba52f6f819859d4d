// The command-line parser of the file and test modes, run in-process: an
// end of the run is caught as ProgramExit and its text read from stderr.
#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <climits>
#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/help.h"
#include "core/messages.h"
#include "core/options.h"
#include "core/settings.h"
#include "support/in_process.h"
#include "support/message_text.h"
#include "support/test_names.h"

namespace orbvis {
namespace {

using ParseOutcome = orbvis_test::ExitOutcome;
using orbvis_test::banner;
using orbvis_test::fatal;
using orbvis_test::warning;

// Runs parse_command_line on lists of words and compares three things: whether the run ended, the
// exact text on stderr, and the fields left in `settings`. A status of -1 means that the parser
// returned; 0 and 1 are ends of the run, which capture_exit turns into an outcome the test can
// look at. `settings` belongs to the fixture, so a second parse within one test starts from what
// the first left behind, unless the test puts default_settings() back. Expected texts are built
// with banner, fatal and warning or taken from the option table and the help functions, so a
// change of wording there reaches these tests too.
class CommandLine : public orbvis_test::ExitCatchingTest {
 protected:
  // Parses `words` after the program name "orbvis" into the test's
  // settings, on modifiable copies, as the specifier parsers write into
  // their argument.
  ParseOutcome parse(const std::vector<std::string>& words) {
    // `storage` owns the characters and `argv` only points into them. It must be complete before
    // the first pointer is taken: a later insertion could move the strings and leave the pointers
    // dangling.
    std::vector<std::string> storage = {"orbvis"};
    storage.insert(storage.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    // Ends the array as main's argv ends. The null is not counted in argc, which is the size of
    // `storage`.
    argv.push_back(nullptr);
    // The lambda captures by reference, so the parser writes straight into the fixture's
    // `settings`, and what it stored before an end of the run stays there for the test to see.
    return orbvis_test::capture_exit(
        [&] { parse_command_line(settings, static_cast<int>(storage.size()), argv.data()); });
  }
};

// The scan is simpler than the parser's: a mode word counts even where it is the value of -title,
// letter case matters, and a longer word such as -ppmx is no match. An -output with a picture name
// also takes the run away from X11, without a mode word.
TEST(X11Requested, OnlyWholeFileModeWordsAfterTheName) {
  const struct {
    std::vector<const char*> words;
    bool x11;
  } cases[] = {
      {{"-ppm"}, true},  // the program name is never examined
      {{"x", "-ppm"}, false},
      {{"x", "-png"}, false},
      {{"x", "-gif"}, false},
      {{"x", "-test"}, false},
      {{"x", "-title", "-ppm"}, false},
      {{"x", "-PPM"}, true},
      {{"x", "-ppmx", "ppm"}, true},
      {{"x", "-output", "earth.png"}, false},
      {{"x"}, true},
  };
  for (const auto& c : cases) {
    // No null ends this array, so x11_requested has to stop at argc. The const_cast points at
    // string literals, which may not be written to: the function must only read its words.
    std::vector<char*> argv;
    for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
    // Copied into std::string for the failure message, since gtest prints a char pointer together
    // with its address.
    EXPECT_EQ(x11_requested(static_cast<int>(argv.size()), argv.data()), c.x11)
        << testing::PrintToString(std::vector<std::string>(c.words.begin(), c.words.end()));
  }
}

// The answer to a -time word that is neither a whole number nor a valid date. A well-formed moment
// outside the limits gets the range message instead: 9999-12-31T23:59:59-01:00 reads correctly but
// lies 3600 seconds past the last one allowed.
const char* const time_refusal =
    "arg to -time must be seconds since 1970 or a date (YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM])";

// One command line that must be refused. `words` leaves out the program name, which parse() puts
// in front.
struct RefusalCase {
  std::vector<std::string> words;
  std::string message;  // the fatal message
};

// Takes parse() and `settings` from CommandLine. gtest builds a new fixture for each case, so no
// case sees the settings of another.
class CommandLineRefusals : public CommandLine,
                            public testing::WithParamInterface<RefusalCase> {};

TEST_P(CommandLineRefusals, EndWithTheOptionsMessage) {
  const RefusalCase& c = GetParam();
  ParseOutcome r = parse(c.words);
  EXPECT_EQ(r.status, 1);
  // The whole of stderr is compared, so a refusal may have no warning before it. For {"-wait",
  // "-1"} this means that the value is checked before the warning that -wait needs -output could
  // be given.
  EXPECT_EQ(r.err, fatal(c.message));
}

// The cases separate three kinds of refusal. A word that is not wholly a number ("1.5x", "6 4", or
// "1e9" for an integer option) is "must be a number"; inf and nan are read but are "must be a
// finite number"; a readable value outside its limits gets the range text. Integers too large for
// their type belong to the last kind: -99999999999 for -grid2 is still "must be positive", so
// reading must saturate and not fail or wrap round. For dates, 1582-12-31T23:59:59Z is one second
// before the lower limit, -12212553600.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefusals,
    testing::Values(
        RefusalCase{{"-mag", "0"}, "viewing magnification must be positive"},
        RefusalCase{{"-mag", "-2"}, "viewing magnification must be positive"},
        RefusalCase{{"-mag", "inf"}, "arg to -mag must be a finite number"},
        RefusalCase{{"-mag", "nan"}, "arg to -mag must be a finite number"},
        RefusalCase{{"-starfreq", "1.0001"}, "arg to -starfreq must be between 0 and 1"},
        RefusalCase{{"-starfreq", "-0.1"}, "arg to -starfreq must be between 0 and 1"},
        RefusalCase{{"-starfreq", "nan"}, "arg to -starfreq must be a finite number"},
        RefusalCase{{"-bigstars", "101"}, "arg to -bigstars must be between 0 and 100"},
        RefusalCase{{"-bigstars", "-1"}, "arg to -bigstars must be between 0 and 100"},
        RefusalCase{{"-grid1", "0"}, "arg to -grid1 must be positive"},
        RefusalCase{{"-grid2", "-5"}, "arg to -grid2 must be positive"},
        RefusalCase{{"-grid2", "-99999999999"}, "arg to -grid2 must be positive"},
        RefusalCase{{"-day", "-1"}, "arg to -day must be between 0 and 100"},
        RefusalCase{{"-day", "99999999999"}, "arg to -day must be between 0 and 100"},
        RefusalCase{{"-night", "101"}, "arg to -night must be between 0 and 100"},
        RefusalCase{{"-term", "200"}, "arg to -term must be between 0 and 100"},
        RefusalCase{{"-gamma", "0"}, "arg to -gamma must be positive"},
        RefusalCase{{"-gamma", "inf"}, "arg to -gamma must be a finite number"},
        RefusalCase{{"-wait", "-1"}, "arg to -wait must be non-negative"},
        RefusalCase{{"-wait", "-99999999999"}, "arg to -wait must be non-negative"},
        RefusalCase{{"-timewarp", "0"}, "arg to -timewarp must be positive"},
        RefusalCase{{"-timewarp", "inf"}, "arg to -timewarp must be a finite number"},
        RefusalCase{{"-timewarp", "nan"}, "arg to -timewarp must be a finite number"},
        RefusalCase{{"-ncolors", "3"}, "arg to -ncolors must be between 4 and 1024"},
        RefusalCase{{"-ncolors", "1025"}, "arg to -ncolors must be between 4 and 1024"},
        RefusalCase{{"-time", "-12212553601"},
                    "arg to -time must be between -12212553600 and 253402300799"},
        RefusalCase{{"-time", "253402300800"},
                    "arg to -time must be between -12212553600 and 253402300799"},
        RefusalCase{{"-time", "99999999999999999999999"},
                    "arg to -time must be between -12212553600 and 253402300799"},
        // A numeric value must be a whole number of its kind.
        RefusalCase{{"-mag", "abc"}, "arg to -mag must be a number"},
        RefusalCase{{"-mag", "1.5x"}, "arg to -mag must be a number"},
        RefusalCase{{"-mag", ""}, "arg to -mag must be a number"},
        RefusalCase{{"-mag", "0x"}, "arg to -mag must be a number"},
        RefusalCase{{"-wait", "abc"}, "arg to -wait must be a number"},
        RefusalCase{{"-day", "50%"}, "arg to -day must be a number"},
        RefusalCase{{"-ncolors", "1e9"}, "arg to -ncolors must be a number"},
        RefusalCase{{"-ncolors", "6 4"}, "arg to -ncolors must be a number"},
        RefusalCase{{"-nice", "+"}, "arg to -nice must be a number"},
        RefusalCase{{"-timewarp", "2,5"}, "arg to -timewarp must be a number"},
        RefusalCase{{"-time", "1.7e9"}, time_refusal},
        RefusalCase{{"-time", "2026-13-01"}, time_refusal},
        RefusalCase{{"-time", "2026-02-29"}, time_refusal},
        RefusalCase{{"-time", "2026-12-22T24:00"}, time_refusal},
        RefusalCase{{"-time", "2026-12-22T12"}, time_refusal},
        RefusalCase{{"-time", "2026-12-22T12:00:60Z"}, time_refusal},
        RefusalCase{{"-time", "2026-12-22+01:00"}, time_refusal},
        RefusalCase{{"-time", "2026-12-22T12:00Z+01:00"}, time_refusal},
        RefusalCase{{"-time", "2026-12-22T12:00+1"}, time_refusal},
        RefusalCase{{"-time", "2026-12-22T12:00+01:60"}, time_refusal},
        RefusalCase{{"-time", "2026-12-22T12:00+01:0"}, time_refusal},
        RefusalCase{{"-time", "9999-12-31T23:59:59-01:00"},
                    "arg to -time must be between -12212553600 and 253402300799"},
        RefusalCase{{"-time", "26-12-22"}, time_refusal},
        RefusalCase{{"-time", "yesterday"}, time_refusal},
        // The range check is in seconds, for dates too.
        RefusalCase{{"-time", "1582-12-31T23:59:59Z"},
                    "arg to -time must be between -12212553600 and 253402300799"},
        // Specifier options hand their word to the specifier parsers.
        RefusalCase{{"-proj", "Orth"}, "unknown projection type (Orth)"},
        RefusalCase{{"-size", "640x"}, "wrong number of args in size specifier"},
        RefusalCase{{"-rot", "361"}, "viewing rotation must be between -180 and 360"},
        RefusalCase{{"-sunpos", "0"}, "wrong number of args in sun position specifier"},
        RefusalCase{{"-shift", "1"}, "wrong number of args in shift specifier"},
        RefusalCase{{"-pos", "orbit,0,45"}, "orbital period must be positive and at most 1e300 hours"},
        // Checks run in command-line order and stop at the first failure.
        RefusalCase{{"-day", "101", "-night", "101"}, "arg to -day must be between 0 and 100"}),
    orbvis_test::case_names([](const RefusalCase& c) { return orbvis_test::join_words(c.words); }));

// The limits themselves are allowed. Together with the refusals just outside them (3 and 1025 for
// -ncolors, 101 for -day) this pins each comparison to the right side of its limit.
TEST_F(CommandLine, ValuesAtTheEndsOfTheirRanges) {
  ParseOutcome r = parse({"-test", "-ncolors", "4", "-day", "100", "-night", "0", "-term", "0",
                          "-starfreq", "1", "-bigstars", "100", "-wait", "0", "-grid1", "1",
                          "-grid2", "1", "-time", "-12212553600"});
  EXPECT_EQ(r.status, -1);
  // A -wait of 0 passes its range check and is stored; the warning only says that it has no use
  // without -output.
  EXPECT_EQ(r.err, warning("-wait not relevant without -output"));
  EXPECT_EQ(settings.run.output_mode, OutputModeTest);
  EXPECT_EQ(settings.ncolors, 4);
  EXPECT_EQ(settings.day, 100);
  EXPECT_EQ(settings.night, 0);
  EXPECT_EQ(settings.term, 0);
  EXPECT_EQ(settings.starfreq, 1);
  EXPECT_EQ(settings.bigstars, 100);
  EXPECT_EQ(settings.run.wait, 0);
  EXPECT_EQ(settings.grid1, 1);
  EXPECT_EQ(settings.grid2, 1);
  EXPECT_EQ(settings.fixed_time, -12212553600);

  // The other ends, parsed over the settings of the first line. stderr is left unchecked here, as
  // -timewarp without -output and -wait brings a warning of its own.
  r = parse({"-ncolors", "1024", "-starfreq", "0", "-time", "253402300799", "-mag", "0.25",
             "-timewarp", "1e-3", "-nice", "-99999999999"});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(settings.ncolors, 1024);
  EXPECT_EQ(settings.starfreq, 0);
  EXPECT_EQ(settings.fixed_time, 253402300799);
  EXPECT_EQ(settings.mag, 0.25);
  EXPECT_EQ(settings.timewarp, 1e-3);
  // -nice has no range message: a value below what an int holds is clamped to INT_MIN.
  EXPECT_EQ(settings.run.nice, INT_MIN);
}

// Blanks around a number are skipped and a leading plus is accepted, while a blank inside it ("6
// 4") is refused in the cases above. Real options also take an exponent: 2.5e1 is 25.
TEST_F(CommandLine, NumbersAreReadWhole) {
  ParseOutcome r = parse({"-mag", " 1.5 ", "-ncolors", "\t12 ", "-wait", "2147483647",
                          "-timewarp", "2.5e1", "-time", "0", "-nice", "+7"});
  EXPECT_EQ(r.status, -1);
  // The two warnings come in the order of their options on the command line.
  EXPECT_EQ(r.err, warning("-wait not relevant without -output") +
                       warning("-timewarp not relevant without -output and -wait"));
  EXPECT_EQ(settings.mag, 1.5);
  EXPECT_EQ(settings.ncolors, 12);
  EXPECT_EQ(settings.run.wait, 2147483647);
  EXPECT_EQ(settings.timewarp, 25);
  EXPECT_EQ(settings.fixed_time, 0);  // 0 keeps the clock
  EXPECT_EQ(settings.run.nice, 7);

  // A 64-bit setting is read in 64 bits (and saturates at their limits).
  r = parse({"-wait", "99999999999"});
  EXPECT_EQ(r.status, -1);
  // More than a 32-bit int can hold (2147483647), so a narrower read or field would clamp or cut
  // the value.
  EXPECT_EQ(settings.run.wait, 99999999999);
  r = parse({"-seed", "4294967295"});
  // This is 2^32 - 1, which a signed 32-bit read would clamp or turn negative.
  EXPECT_EQ(settings.run.seed, 4294967295);
  // A flag of its own records that the option was given, whatever its value.
  EXPECT_TRUE(settings.run.seed_given);
  // -time is read in 64 bits: a moment after 2038.
  r = parse({"-time", "4102444800"});
  // The first second of 2100 in UTC.
  EXPECT_EQ(settings.fixed_time, 4102444800);
}

// A date alone means midnight UTC, and a time without a zone is UTC as well. An offset is
// subtracted to get back to UTC: 12:00+01:00 is 1797940800 - 3600 = 1797937200, and 12:00-0500 is
// 1797940800 + 18000 = 1797958800. The subtraction may cross midnight: 00:30+01:00 on the 22nd is
// 23:30 UTC on the 21st.
TEST_F(CommandLine, TimeTakesDatesInUtcOrWithAnOffset) {
  const struct {
    const char* word;
    // Signed, since moments before 1970 are negative: the last second of 1969 is -1, which
    // therefore has to pass as an ordinary value and cannot mark an error.
    int64_t seconds;
  } cases[] = {
      {"2026-12-22", 1797897600},          {"2026-12-22T12:00", 1797940800},
      {"2026-12-22T12:00:00Z", 1797940800}, {"2026-12-22 12:00:00", 1797940800},
      {" 2026-12-22Z ", 1797897600},       {"2024-02-29T23:59:59", 1709251199},
      {"1969-12-31T23:59:59Z", -1},        {"1583-01-01", -12212553600},
      {"9999-12-31T23:59:59Z", 253402300799},
      // Local times: the offset is taken away.
      {"2026-12-22T12:00+01:00", 1797937200}, {"2026-12-22T12:00:00-0500", 1797958800},
      {"2026-12-22 13:30+05", 1797928200},    {"2026-12-22T00:30+01:00 ", 1797895800},
      {"1970-01-01T00:00-00:00", 0},
  };
  // `settings` is not reset between the cases. The last one expects 0 after a case that left
  // 1797895800, so it shows that a 0 is really written.
  for (const auto& c : cases) {
    ParseOutcome r = parse({"-time", c.word});
    EXPECT_EQ(r.status, -1) << c.word << ": " << r.err;
    EXPECT_EQ(settings.fixed_time, c.seconds) << c.word;
  }
}

TEST_F(CommandLine, SwitchesAndModesLastOneWins) {
  ParseOutcome r = parse({"-noshade", "-nostars", "-grid", "-neat", "-fork", "-nomarkers",
                          "-gif", "-ppm"});
  EXPECT_EQ(r.status, -1);
  // -neat and -fork warn, yet both are stored, as the checks below show: a warning never takes
  // back the setting here.
  EXPECT_EQ(r.err, warning("-neat not relevant without -output and -wait") +
                       warning("-fork not relevant without -output and -wait"));
  EXPECT_FALSE(settings.shade);
  EXPECT_FALSE(settings.stars);
  EXPECT_TRUE(settings.grid);
  EXPECT_TRUE(settings.run.neat);
  EXPECT_TRUE(settings.run.fork);
  EXPECT_FALSE(settings.markers);
  EXPECT_EQ(settings.run.output_mode, OutputModePPM);

  // The opposite words go over the same settings, so each switch is seen moving in both directions
  // and not merely resting at its default.
  r = parse({"-shade", "-stars", "-nogrid", "-nofork", "-ppm", "-png"});
  EXPECT_TRUE(settings.shade);
  EXPECT_TRUE(settings.stars);
  EXPECT_FALSE(settings.grid);
  EXPECT_FALSE(settings.run.fork);
  EXPECT_EQ(settings.run.output_mode, OutputModePNG);
  r = parse({"-png", "-gif"});
  EXPECT_EQ(settings.run.output_mode, OutputModeGIF);
}

// One option for each specifier parser. The numbers in a specifier may be parted by a comma, a
// slash or a blank, and a value that starts with a minus ("-3 4") is still taken as the value of
// the option before it.
TEST_F(CommandLine, SpecifiersAreApplied) {
  ParseOutcome r = parse({"-test", "-proj", "merc", "-pos", "orbit,1.5,51.6", "-rot", "galactic",
                          "-sunpos", "10/20", "-size", "640,480", "-shift", "-3 4"});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(settings.proj, ProjectionMercator);
  EXPECT_EQ(settings.viewpoint_kind, ViewpointOrbit);
  // The period is given in hours and kept in seconds: 1.5 * 3600 = 5400.
  EXPECT_EQ(settings.orbit_period, 5400);
  EXPECT_EQ(settings.orbit_inclination, 51.6);
  EXPECT_TRUE(settings.rot_galactic);
  EXPECT_EQ(settings.sun_lat, 10);
  EXPECT_EQ(settings.sun_lon, 20);
  // A fixed sun position also switches off the tracking of the sun.
  EXPECT_FALSE(settings.track_sun);
  EXPECT_EQ(settings.wdth, 640);
  EXPECT_EQ(settings.hght, 480);
  EXPECT_EQ(settings.shift_x, -3);
  EXPECT_EQ(settings.shift_y, 4);
  EXPECT_EQ(settings.progname, "orbvis");
}

// Every word of the table that warns in the file modes, in one command
// line of test mode: the warnings come out in order and the run goes on.
// The values the options take are mode words here, which must not count
// as options.
TEST_F(CommandLine, X11OnlyOptionsWarnInOrder) {
  std::vector<std::string> words;
  std::string expected;
  for (const Option& o : all_options())
    for (const OptionWord& w : o.words) {
      // The second slot of an option with a single word holds a null word. It gets an empty text,
      // like a word that has no warning, and is skipped.
      const std::string text = w.word ? file_mode_warning(o, w, OutputModeX11) : "";
      if (text.empty()) continue;
      words.push_back(w.word);
      // A word that takes a value needs one here, or it would swallow the next option and shift
      // all that follows. Numeric options get "2", which passes their checks; the others get a
      // mode word.
      if (takes_word(w))
        words.push_back(o.kind == OptionKind::Real || o.kind == OptionKind::Int ? "2" : "-test");
      expected += warning(text);
    }
  ParseOutcome r = parse(words);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.err, expected);
  // Both sides of the comparison above come from the option table and would agree even if it had
  // lost its warnings. These two fixed texts make sure that the list was not empty and has the
  // expected wording.
  EXPECT_NE(expected.find(warning("-geometry not relevant for GIF or PPM output")),
            std::string::npos);
  EXPECT_NE(expected.find(warning("-xrm not relevant for GIF or PPM output")), std::string::npos);
  // The value given to -gamma is stored although the option warns.
  EXPECT_EQ(settings.gamma, 2);
  // Only the values were mode words: the last of them decides.
  EXPECT_EQ(settings.run.output_mode, OutputModeTest);

  r = parse({"-label", "-nolabel", "-markers", "-onepix", "-mono", "-nomono", "-geometry",
             "100x100", "-xrm", "*grid: on", "-rv", "-test"});
  EXPECT_EQ(r.status, -1);
  // Eight warnings for these words: -nolabel adds none, while -mono and -nomono bring the same
  // text once each.
  EXPECT_EQ(r.err, warning("labeling not supported with GIF output") +
                       warning("markers not supported with GIF output") +
                       warning("-onepix not relevant for GIF or PPM output") +
                       warning("monochrome mode not supported with GIF and PPM output") +
                       warning("monochrome mode not supported with GIF and PPM output") +
                       warning("-geometry not relevant for GIF or PPM output") +
                       warning("-xrm not relevant for GIF or PPM output") +
                       warning("-rv not relevant for GIF or PPM output"));
  EXPECT_FALSE(settings.label);
  EXPECT_TRUE(settings.markers);
  EXPECT_FALSE(settings.twopix);
  // The resource given with -xrm asks for the grid, but a file mode does not apply it.
  EXPECT_FALSE(settings.grid);
  EXPECT_EQ(settings.run.output_mode, OutputModeTest);
}

// In PNG mode the warnings name PNG, also those before the -png word.
TEST_F(CommandLine, PngWarningsNamePng) {
  ParseOutcome r = parse({"-geometry", "600x600", "-mono", "-gamma", "2", "-png", "-label"});
  EXPECT_EQ(r.status, -1);
  // Three warnings and no fourth: -label is silent, because PNG pictures can carry a label.
  EXPECT_EQ(r.err, warning("-geometry not relevant for PNG output") +
                       warning("monochrome mode not supported with PNG output") +
                       warning("gamma correction not supported with PNG output"));
  // The last mode word decides, and with it the warnings' words.
  r = parse({"-png", "-root", "-ppm"});
  EXPECT_EQ(r.err, warning("-root not relevant for GIF or PPM output"));
  r = parse({"-test", "-root", "-png"});
  EXPECT_EQ(r.err, warning("-root not relevant for PNG output"));
}

TEST_F(CommandLine, PictureFilesTakeMarkersLabelAndTheirWords) {
  ParseOutcome r = parse({"-label", "-markerfile", "my.markers", "-labelpos", "+3+4", "-font",
                          "DejaVu Serif:size=9", "-markers", "-output", "earth.png", "-wait", "60"});
  EXPECT_EQ(r.status, -1);
  // Nothing to warn about, since -output makes -wait relevant and a PNG picture takes markers,
  // label, label position and font.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(settings.run.output_mode, OutputModePNG);  // from the name
  EXPECT_EQ(settings.run.output_file, "earth.png");
  EXPECT_TRUE(settings.label);
  EXPECT_TRUE(settings.markers);
  EXPECT_EQ(settings.markerfile, "my.markers");
  EXPECT_EQ(settings.font_pattern, "DejaVu Serif:size=9");
  EXPECT_EQ(settings.label_position.x, 3);
  EXPECT_EQ(settings.label_position.y, 4);
  // The signs in +3+4 choose the sides the offsets are measured from: plus means from the left and
  // from the top.
  EXPECT_TRUE(settings.label_position.from_left && settings.label_position.from_top);
  EXPECT_TRUE(settings.run.wait_given);
  EXPECT_EQ(settings.run.wait, 60);

  // Markers only when asked for; a mode word wins over the name, and the
  // label position is checked as on the screen.
  settings = default_settings();
  r = parse({"-output", "x.png", "-gif", "-labelpos", "10x10"});
  EXPECT_EQ(settings.run.output_mode, OutputModeGIF);
  // Meaningful only because the defaults were put back: the first command line had switched the
  // markers on and set wait_given.
  EXPECT_FALSE(settings.markers);
  EXPECT_FALSE(settings.run.wait_given);
  // The one warning shows that GIF mode does not go on to examine the position, although "10x10"
  // has no offsets. The PPM line below, with the same word, gets both complaints about it.
  EXPECT_EQ(r.err, warning("-labelpos not relevant for GIF output"));
  r = parse({"-ppm", "-labelpos", "10x10"});
  EXPECT_EQ(r.err, warning("width and height ignored in label position") +
                       warning("label position must specify x and y offsets"));
  settings = default_settings();
  // The ending of the name chooses the mode in capitals too. The defaults are restored first, so
  // that a mode left by an earlier line cannot pass for the choice.
  r = parse({"-output", "earth.GIF"});
  EXPECT_EQ(settings.run.output_mode, OutputModeGIF);
  settings = default_settings();
  // Only the last part of the path counts. The dot here is in the folder's name and "earth" has no
  // ending, so no mode can be chosen and the run ends.
  r = parse({"-output", "folder.png/earth"});
  EXPECT_EQ(r.status, 1);
  r = parse({"-output", ""});
  EXPECT_EQ(r.err, fatal("arg to -output must name a file"));
}

TEST_F(CommandLine, UsageAndBanner) {
  const std::string usage_tail = "usage: orbvis [options]\n";
  // A word that is no option is named before the usage text.
  ParseOutcome r = parse({"-ppm", "-PPM"});
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 can match only at the start, so this is a prefix test: the rest of the
  // usage text may follow. The suggestion shows that a word differing from an option only in
  // letter case is recognised.
  EXPECT_EQ(r.err.rfind(banner + "unknown option -PPM (did you mean -ppm?)\n" + usage_tail, 0), 0u)
      << r.err;
  r = parse({"-test", "extra"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(banner + "unexpected argument extra\n" + usage_tail, 0), 0u) << r.err;

  // -version ends the run at once, before later words are looked at.
  r = parse({"-ppm", "-version", "-bogus"});
  EXPECT_EQ(r.status, 0);
  // The banner alone: neither the usage text nor a complaint about -bogus follows.
  EXPECT_EQ(r.err, banner);
}

TEST_F(CommandLine, HelpAndVersionOnStandardOutput) {
  for (const char* word : {"--help", "-help"}) {
    // gtest allows one capture of stdout at a time, so each must be collected before the next
    // begins. That point is reached because capture_exit brings control back here after the end of
    // the run.
    testing::internal::CaptureStdout();
    ParseOutcome r = parse({"-test", word, "-bogus"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.status, 0) << word;
    EXPECT_EQ(r.err, "") << word;
    EXPECT_EQ(out, help_text("orbvis")) << word;
  }
  testing::internal::CaptureStdout();
  ParseOutcome r = parse({"-ppm", "--version"});
  // --version writes to standard output, whereas -version with one dash, in the test above, puts
  // the same banner on stderr.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), banner);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // As another option's value it is only a word.
  r = parse({"-test", "-title", "--help"});
  EXPECT_EQ(r.status, -1);
}

// The help text: the usage text, then a line for every option of the
// table (the toolkit's too), each naming its words.
TEST_F(CommandLine, HelpTextNamesEveryOption) {
  settings.progname = "orbvis";
  const std::string help = help_text("orbvis");
  const std::string usage = usage_text("orbvis");
  // The help begins with the usage text itself, so the usage checks below hold for the top of the
  // help as well.
  EXPECT_EQ(help.rfind(usage, 0), 0u);
  for (const Option& o : all_options()) {
    // ASSERT, not EXPECT: an option without a help text ends the test at once, under its own name.
    ASSERT_TRUE(o.help) << o.words[0].word;
    // An entry starts on a new line after two blanks. The character after the word, a bar before a
    // second word or else a blank, keeps one option from passing for another that begins alike:
    // "-grid" is not found in "-grid1".
    EXPECT_NE(help.find("\n  " + std::string(o.words[0].word) + (o.words[1].word ? "|" : " ")),
              std::string::npos)
        << o.words[0].word;
  }
  // The usage text names every word of the table, and nothing else, in
  // a few short lines.
  std::set<std::string> table_words, usage_words;
  for (const Option& o : all_options())
    for (const OptionWord& w : o.words)
      if (w.word) table_words.insert(w.word);
  // An option in the usage text follows an opening bracket or a bar and begins with a minus or a
  // plus. The group leaves out the bracket or bar, so (*it)[1] is the bare word.
  std::regex option_word(R"([\[|]([-+][-A-Za-z0-9]+))");
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option_word);
       it != std::sregex_iterator(); ++it)
    usage_words.insert((*it)[1]);
  // Equal sets check both directions: a word missing from the usage text fails, and so does one
  // that the table lacks.
  EXPECT_EQ(usage_words, table_words);
  std::istringstream lines(help);
  int usage_lines = 0;
  for (std::string line; std::getline(lines, line);) {
    // Counts lines until the first empty one, which sets the counter to -1; from then on nothing
    // is added, as -1 is below 0. Ending at -1 therefore proves that an empty line occurs in the
    // help.
    usage_lines += usage_lines >= 0 ? 1 : 0;
    if (line.empty()) usage_lines = -1;
    // Only an entry's words may reach past the 79th column, on a line of their own.
    EXPECT_TRUE(line.size() <= 79 || line.find("  -synchronous") == 0) << line;
  }
  EXPECT_EQ(usage_lines, -1);
  // Each line ends in a newline, so the count is the height of the usage text.
  EXPECT_LE(std::count(usage.begin(), usage.end(), '\n'), 26);

  // The meaning, where it works and the default, wrapped at 79 columns.
  for (const char* entry :
       {"\n  -mag factor               magnification, greater than 0 [every mode]\n"
        "                            (default 1.0)\n",
        "\n  -markers|-nomarkers       the markers (cities and poles)\n"
        "                            [X11, Wayland, PNG and PPM] (default X11 and\n"
        "                            Wayland: -markers; files: -nomarkers, -markers with\n"
        "                            -markerfile)\n",
        "\n  -wait secs                seconds between pictures, 0 or more\n"
        "                            [X11, Wayland, files with -output]\n"
        "                            (default X11 and Wayland: 300; files: one picture)\n",
        "\n  -ncolors num_colors       colours of GIF pictures and of X11 displays, 4 to\n"
        "                            1024 [X11, GIF] (default 64)\n",
        "\n  -gif                      write one GIF picture to standard output\n",
        "\n  -iconic                   an X toolkit option; no effect\n"})
    EXPECT_NE(help.find(entry), std::string::npos) << entry;
}

// Every word of the table that takes a value is put last on the line in turn, where no value can
// follow. An option added to the table is covered without a change here.
TEST_F(CommandLine, MissingArguments) {
  for (const Option& o : all_options())
    for (const OptionWord& w : o.words) {
      // Passes over the empty second slots and the plain switches.
      if (!w.word || !takes_word(w)) continue;
      ParseOutcome r = parse({"-test", w.word});
      EXPECT_EQ(r.status, 1) << w.word;
      EXPECT_EQ(r.err.rfind(banner + "missing arg to " + w.word + "\nusage: orbvis [options]\n", 0), 0u)
          << w.word << ": " << r.err;
    }
  // The argument is the next word whatever it looks like.
  ParseOutcome r = parse({"-proj", "-test"});
  EXPECT_EQ(r.status, 1);
  // The projection parser complains about "-test", which shows that -proj took the word before it
  // could count as a mode.
  EXPECT_EQ(r.err, fatal("unknown projection type (-test)"));
}

}  // namespace
}  // namespace orbvis
