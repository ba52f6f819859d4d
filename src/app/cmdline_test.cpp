// The command-line parser of the file and test modes, run in-process: an
// end of the run is caught as ProgramExit and its text read from stderr.
#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/options.h"
#include "core/settings.h"
#include "overlay/placement.h"
#include "support/in_process.h"
#include "support/message_text.h"

namespace orbvis {
namespace {

using ParseOutcome = orbvis_test::ExitOutcome;
using orbvis_test::banner;
using orbvis_test::fatal;
using orbvis_test::warning;

// Parses `words` after the program name "orbvis", on modifiable copies,
// as the specifier parsers write into their argument.
ParseOutcome parse(const std::vector<std::string>& words) {
  std::vector<std::string> storage = {"orbvis"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return orbvis_test::capture_exit(
      [&] { parse_command_line(static_cast<int>(storage.size()), argv.data()); });
}

using CommandLine = orbvis_test::ExitCatchingTest;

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
    std::vector<char*> argv;
    for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
    EXPECT_EQ(x11_requested(static_cast<int>(argv.size()), argv.data()), c.x11)
        << testing::PrintToString(std::vector<std::string>(c.words.begin(), c.words.end()));
  }
}

struct RefusalCase {
  std::vector<std::string> words;
  std::string message;  // the fatal message
};

class CommandLineRefusals : public CommandLine,
                            public testing::WithParamInterface<RefusalCase> {};

TEST_P(CommandLineRefusals, EndWithTheOptionsMessage) {
  const RefusalCase& c = GetParam();
  ParseOutcome r = parse(c.words);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, fatal(c.message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefusals,
    testing::Values(
        RefusalCase{{"-mag", "0"}, "viewing magnification must be positive"},
        RefusalCase{{"-mag", "-2"}, "viewing magnification must be positive"},
        RefusalCase{{"-mag", "inf"}, "viewing magnification must be positive"},
        RefusalCase{{"-mag", "nan"}, "viewing magnification must be positive"},
        RefusalCase{{"-starfreq", "1.0001"}, "arg to -starfreq must be between 0 and 1"},
        RefusalCase{{"-starfreq", "-0.1"}, "arg to -starfreq must be between 0 and 1"},
        RefusalCase{{"-starfreq", "nan"}, "arg to -starfreq must be between 0 and 1"},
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
        RefusalCase{{"-gamma", "inf"}, "arg to -gamma must be positive"},
        RefusalCase{{"-wait", "-1"}, "arg to -wait must be non-negative"},
        RefusalCase{{"-wait", "-99999999999"}, "arg to -wait must be non-negative"},
        RefusalCase{{"-timewarp", "0"}, "arg to -timewarp must be positive"},
        RefusalCase{{"-timewarp", "inf"}, "arg to -timewarp must be positive"},
        RefusalCase{{"-timewarp", "nan"}, "arg to -timewarp must be positive"},
        RefusalCase{{"-ncolors", "3"}, "arg to -ncolors must be between 4 and 1024"},
        RefusalCase{{"-ncolors", "1025"}, "arg to -ncolors must be between 4 and 1024"},
        RefusalCase{{"-time", "-12212553601"},
                    "arg to -time must be between -12212553600 and 253402300799"},
        RefusalCase{{"-time", "253402300800"},
                    "arg to -time must be between -12212553600 and 253402300799"},
        RefusalCase{{"-time", "99999999999999999999999"},
                    "arg to -time must be between -12212553600 and 253402300799"},
        // Specifier options hand their word to the specifier parsers.
        RefusalCase{{"-proj", "Orth"}, "unknown projection type (Orth)"},
        RefusalCase{{"-size", "640x480"}, "wrong number of args in size specifier"},
        RefusalCase{{"-rot", "361"}, "viewing rotation must be between -180 and 360"},
        RefusalCase{{"-sunpos", "0"}, "wrong number of args in sun position specifier"},
        RefusalCase{{"-shift", "1"}, "wrong number of args in shift specifier"},
        RefusalCase{{"-pos", "orbit,0,45"}, "orbital period must be positive and at most 1e300 hours"},
        // Checks run in command-line order and stop at the first failure.
        RefusalCase{{"-day", "101", "-night", "101"}, "arg to -day must be between 0 and 100"}));

// The check looks at the stored value, also when the word held no number.
TEST_F(CommandLine, CheckSeesTheUnchangedValue) {
  settings.ncolors = 2;
  ParseOutcome r = parse({"-ncolors", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, fatal("arg to -ncolors must be between 4 and 1024"));
}

TEST_F(CommandLine, ValuesAtTheEndsOfTheirRanges) {
  ParseOutcome r = parse({"-test", "-ncolors", "4", "-day", "100", "-night", "0", "-term", "0",
                          "-starfreq", "1", "-bigstars", "100", "-wait", "0", "-grid1", "1",
                          "-grid2", "1", "-time", "-12212553600"});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(settings.output_mode, OutputModeTest);
  EXPECT_EQ(settings.ncolors, 4);
  EXPECT_EQ(settings.day, 100);
  EXPECT_EQ(settings.night, 0);
  EXPECT_EQ(settings.term, 0);
  EXPECT_EQ(settings.starfreq, 1);
  EXPECT_EQ(settings.bigstars, 100);
  EXPECT_EQ(settings.wait, 0);
  EXPECT_EQ(settings.grid1, 1);
  EXPECT_EQ(settings.grid2, 1);
  EXPECT_EQ(settings.fixed_time, -12212553600);

  r = parse({"-ncolors", "1024", "-starfreq", "0", "-time", "253402300799", "-mag", "0.25",
             "-timewarp", "1e-3", "-nice", "-99999999999"});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(settings.ncolors, 1024);
  EXPECT_EQ(settings.starfreq, 0);
  EXPECT_EQ(settings.fixed_time, 253402300799);
  EXPECT_EQ(settings.mag, 0.25);
  EXPECT_EQ(settings.timewarp, 1e-3);
  EXPECT_EQ(settings.nice, INT_MIN);
}

TEST_F(CommandLine, NumbersReadAsScanfReadsThem) {
  ParseOutcome r = parse({"-mag", "abc", "-ncolors", " 12abc", "-wait", "2147483647",
                          "-timewarp", "2.5e1x", "-time", "0"});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(settings.mag, 1.0);  // no number: unchanged
  EXPECT_EQ(settings.ncolors, 12);
  EXPECT_EQ(settings.wait, 2147483647);
  EXPECT_EQ(settings.timewarp, 25);
  EXPECT_EQ(settings.fixed_time, 0);  // 0 keeps the clock

  // "0x" is no number to "%lf" (though strtod would read its 0): the
  // magnification stays 1 and passes its check.
  r = parse({"-mag", "0x"});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(settings.mag, 1.0);

  // "%d" saturates at the int limits, so -wait tops out at INT_MAX.
  r = parse({"-wait", "99999999999"});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(settings.wait, 2147483647);
  // -time is read in 64 bits: a moment after 2038.
  r = parse({"-time", "4102444800"});
  EXPECT_EQ(settings.fixed_time, 4102444800);
}

TEST_F(CommandLine, SwitchesAndModesLastOneWins) {
  ParseOutcome r = parse({"-noshade", "-nostars", "-grid", "-neat", "-fork", "-nomarkers",
                          "-gif", "-ppm"});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(settings.shade, 0);
  EXPECT_EQ(settings.stars, 0);
  EXPECT_EQ(settings.grid, 1);
  EXPECT_EQ(settings.neat, 1);
  EXPECT_EQ(settings.fork, 1);
  EXPECT_EQ(settings.markers, 0);
  EXPECT_EQ(settings.output_mode, OutputModePPM);

  r = parse({"-shade", "-stars", "-nogrid", "-nofork", "-ppm", "-png"});
  EXPECT_EQ(settings.shade, 1);
  EXPECT_EQ(settings.stars, 1);
  EXPECT_EQ(settings.grid, 0);
  EXPECT_EQ(settings.fork, 0);
  EXPECT_EQ(settings.output_mode, OutputModePNG);
  r = parse({"-png", "-gif"});
  EXPECT_EQ(settings.output_mode, OutputModeGIF);
}

TEST_F(CommandLine, SpecifiersAreApplied) {
  ParseOutcome r = parse({"-test", "-proj", "merc", "-pos", "orbit,1.5,51.6", "-rot", "galactic",
                          "-sunpos", "10/20", "-size", "640,480", "-shift", "-3 4"});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(settings.proj, ProjectionMercator);
  EXPECT_EQ(settings.viewpoint_kind, ViewpointOrbit);
  EXPECT_EQ(settings.orbit_period, 5400);
  EXPECT_EQ(settings.orbit_inclination, 51.6);
  EXPECT_EQ(settings.rot_galactic, 1);
  EXPECT_EQ(settings.sun_lat, 10);
  EXPECT_EQ(settings.sun_lon, 20);
  EXPECT_EQ(settings.track_sun, 0);
  EXPECT_EQ(settings.wdth, 640);
  EXPECT_EQ(settings.hght, 480);
  EXPECT_EQ(settings.shift_x, -3);
  EXPECT_EQ(settings.shift_y, 4);
  EXPECT_EQ(settings.progname, "orbvis");
}

// Every word of the table that warns in the file modes, in one command
// line: the warnings come out in order and the run goes on. The words the
// X11 front end's options skip are mode words, which must not count.
TEST_F(CommandLine, X11OnlyOptionsWarnInOrder) {
  std::vector<std::string> words;
  std::string expected;
  for (const Option& o : all_options())
    for (const OptionWord& w : o.words) {
      if (!w.word || !w.warning) continue;
      words.push_back(w.word);
      if (takes_word(w) && !o.no_word_in_file_modes)
        words.push_back(o.file_modes == InFileModes::Warns ? "-ppm" : "2");
      expected += warning(w.warning);
    }
  ParseOutcome r = parse(words);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.err, expected);
  EXPECT_NE(expected.find(warning("-geometry not relevant for GIF or PPM output")),
            std::string::npos);
  EXPECT_EQ(settings.gamma, 2);
  EXPECT_EQ(settings.output_mode, OutputModeX11);

  r = parse({"-label", "-nolabel", "-markers", "-onepix", "-mono", "-nomono"});
  EXPECT_EQ(r.err, warning("labeling not supported with GIF and PPM output") +
                       warning("markers not supported with GIF and PPM output") +
                       warning("-onepix not relevant for GIF or PPM output") +
                       warning("monochrome mode not supported with GIF and PPM output") +
                       warning("monochrome mode not supported with GIF and PPM output"));
  EXPECT_EQ(settings.label, 0);
  EXPECT_EQ(settings.markers, 1);
  EXPECT_EQ(settings.twopix, 0);
}

TEST_F(CommandLine, PictureFilesTakeMarkersLabelAndTheirWords) {
  ParseOutcome r = parse({"-label", "-markerfile", "my.markers", "-labelpos", "+3+4", "-font",
                          "DejaVu Serif:size=9", "-markers", "-output", "earth.png", "-wait", "60"});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(settings.output_mode, OutputModePNG);  // from the name
  EXPECT_EQ(settings.output_file, "earth.png");
  EXPECT_EQ(settings.label, 1);
  EXPECT_EQ(settings.markers, 1);
  EXPECT_EQ(settings.markerfile, "my.markers");
  EXPECT_EQ(settings.font_pattern, "DejaVu Serif:size=9");
  EXPECT_EQ(file_label_position.x, 3);
  EXPECT_EQ(file_label_position.y, 4);
  EXPECT_TRUE(file_label_position.from_left && file_label_position.from_top);
  file_label_position = LabelPosition{};
  EXPECT_EQ(settings.wait_given, 1);
  EXPECT_EQ(settings.wait, 60);

  // Markers only when asked for; a mode word wins over the name, and the
  // label position is checked as on the screen.
  apply_defaults();
  r = parse({"-output", "x.png", "-gif", "-labelpos", "10x10"});
  EXPECT_EQ(settings.output_mode, OutputModeGIF);
  EXPECT_EQ(settings.markers, 0);
  EXPECT_EQ(settings.wait_given, 0);
  EXPECT_EQ(r.err, warning("-labelpos not relevant for GIF or PPM output"));
  r = parse({"-ppm", "-labelpos", "10x10"});
  EXPECT_EQ(r.err, warning("width and height ignored in label position") +
                       warning("label position must specify x and y offsets"));
  apply_defaults();
  r = parse({"-output", "earth.GIF"});
  EXPECT_EQ(settings.output_mode, OutputModeGIF);
  apply_defaults();
  r = parse({"-output", "folder.png/earth"});
  EXPECT_EQ(r.status, 1);
  r = parse({"-output", ""});
  EXPECT_EQ(r.err, fatal("arg to -output must name a file"));
}

TEST_F(CommandLine, UsageAndBanner) {
  const std::string usage_tail = "usage: orbvis\n";
  // A word that is no option: usage without a message.
  ParseOutcome r = parse({"-ppm", "-PPM"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(banner + usage_tail, 0), 0u) << r.err;

  // -geometry takes no argument here: its word is examined as an option.
  r = parse({"-ppm", "-geometry", "100x100"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(warning("-geometry not relevant for GIF or PPM output") + banner +
                            usage_tail,
                        0),
            0u)
      << r.err;

  // -version ends the run at once, before later words are looked at.
  r = parse({"-ppm", "-version", "-bogus"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner);
}

TEST_F(CommandLine, MissingArguments) {
  for (const Option& o : all_options())
    for (const OptionWord& w : o.words) {
      if (!w.word || !takes_word(w) || o.no_word_in_file_modes) continue;
      ParseOutcome r = parse({"-test", w.word});
      EXPECT_EQ(r.status, 1) << w.word;
      EXPECT_EQ(r.err.rfind(banner + "missing arg to " + w.word + "\nusage: orbvis\n", 0), 0u)
          << w.word << ": " << r.err;
    }
  // The argument is the next word whatever it looks like.
  ParseOutcome r = parse({"-proj", "-test"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, fatal("unknown projection type (-test)"));
}

}  // namespace
}  // namespace orbvis
