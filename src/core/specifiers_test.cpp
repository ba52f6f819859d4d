// The word splitter and the six specifier parsers, run in-process: an end
// of the run is caught as ProgramExit and its message read from stderr.
#include "core/specifiers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "support/in_process.h"
#include "support/message_text.h"
#include "support/test_names.h"

namespace orbvis {
namespace {

struct SplitCase {
  const char* text;
  std::vector<std::string> words;
  bool unterminated;
};

class SpecifierSplitter : public testing::TestWithParam<SplitCase> {};

TEST_P(SpecifierSplitter, SplitsIntoWords) {
  const SplitCase& c = GetParam();
  std::string buf = c.text;
  int count = -1;
  const char* error = "unset";
  std::vector<char*> words = tokenize_spec(buf.data(), count, error);
  ASSERT_EQ(count, static_cast<int>(words.size()));
  std::vector<std::string> got(words.begin(), words.end());
  EXPECT_EQ(got, c.words);
  if (c.unterminated)
    EXPECT_STREQ(error, "unterminated string (missing \")");
  else
    EXPECT_EQ(error, nullptr);
  // Every word points into the caller's text.
  for (char* w : words) {
    EXPECT_GE(w, buf.data());
    EXPECT_LE(w, buf.data() + buf.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecifierSplitter,
    testing::Values(
        SplitCase{"", {}, false},
        SplitCase{" \t,/ ", {}, false},
        SplitCase{"# only a comment", {}, false},
        SplitCase{"640x480", {"640x480"}, false},
        SplitCase{"640,480", {"640", "480"}, false},
        SplitCase{"640/480", {"640", "480"}, false},
        SplitCase{"  640 \t 480  ", {"640", "480"}, false},
        SplitCase{"sunrel,10,-20", {"sunrel", "10", "-20"}, false},
        SplitCase{"random # any comment", {"random"}, false},
        SplitCase{"random#comment", {"random"}, false},
        SplitCase{"10\"20 30\"", {"10", "20 30"}, false},
        SplitCase{"\"a,b/c#d\" e", {"a,b/c#d", "e"}, false},
        SplitCase{"\"\"", {""}, false},
        SplitCase{"\"\"\"\"", {"", ""}, false},
        SplitCase{"\"x\"y", {"x", "y"}, false},
        SplitCase{"a \"open", {"a", "open"}, true},
        SplitCase{"\"", {""}, true},
        // Growth of the word list past its first room of 4.
        SplitCase{"1 2 3 4 5 6 7 8 9", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, false}),
    orbvis_test::case_names([](const SplitCase& c) { return std::string(c.text); }));

using ParseResult = orbvis_test::ExitOutcome;
using orbvis_test::fatal;
using orbvis_test::warning;

class SpecifierParsers : public orbvis_test::ExitCatchingTest {
 protected:
  // Runs a parser on a copy of `text`, into the test's settings; the
  // status is -1 when the parser returned.
  ParseResult run(void (*parser)(Settings&, char*), const std::string& text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    return orbvis_test::capture_exit([&] { parser(settings, buf.data()); });
  }
};

struct RefusalCase {
  const char* parser_name;
  void (*parser)(Settings&, char*);
  const char* text;
  const char* expected_err;  // whole standard error
};

class SpecifierRefusals : public SpecifierParsers, public testing::WithParamInterface<RefusalCase> {};

TEST_P(SpecifierRefusals, EndsWithMessage) {
  const RefusalCase& c = GetParam();
  ParseResult r = run(c.parser, c.text);
  EXPECT_EQ(r.status, 1) << c.parser_name << " \"" << c.text << "\"";
  EXPECT_EQ(r.err, c.expected_err) << c.parser_name << " \"" << c.text << "\"";
}

const std::string wrong_pos = fatal("wrong number of args in viewing position specifier");
const char* const pos_hint =
    "(a position starts with fixed, sunrel, orbit, random or moon, as in fixed,50,10)\n";
const std::string unknown_pos =
    "orbvis 1.1: fatal - unrecognized keyword in viewing position specifier\n" +
    std::string(pos_hint) + "\n";

// Texts kept alive for the whole run of the table.
const std::string refusal_texts[] = {
    fatal("unknown projection type (Orth)"),
    fatal("unknown projection type ( orthographic)"),
    fatal("unknown projection type ()"),
    "`Fixed'\n" + unknown_pos,
    "`'\n" + unknown_pos,
    "`\"x'\n" + unknown_pos,
};

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecifierRefusals,
    testing::Values(
        RefusalCase{"proj", parse_proj_spec, "Orth", refusal_texts[0].c_str()},
        RefusalCase{"proj", parse_proj_spec, " orthographic", refusal_texts[1].c_str()},
        RefusalCase{"proj", parse_proj_spec, "", refusal_texts[2].c_str()},
        RefusalCase{"pos", parse_pos_spec, "fixed 45", wrong_pos.c_str()},
        RefusalCase{"pos", parse_pos_spec, "fixed 1 2 3", wrong_pos.c_str()},
        RefusalCase{"pos", parse_pos_spec, "sunrel", wrong_pos.c_str()},
        RefusalCase{"pos", parse_pos_spec, "orbit 1", wrong_pos.c_str()},
        RefusalCase{"pos", parse_pos_spec, "random 1", wrong_pos.c_str()},
        RefusalCase{"pos", parse_pos_spec, "moon 1 2", wrong_pos.c_str()},
        RefusalCase{"pos", parse_pos_spec, "fixed 91 0",
                    "orbvis 1.1: fatal - viewing latitude must be between -90 and 90\n\n"},
        RefusalCase{"pos", parse_pos_spec, "fixed 91 181",
                    "orbvis 1.1: fatal - viewing latitude must be between -90 and 90\n\n"},
        RefusalCase{"pos", parse_pos_spec, "fixed nan 0",
                    "orbvis 1.1: fatal - viewing latitude must be a finite number\n\n"},
        RefusalCase{"pos", parse_pos_spec, "fixed 0 -180.5",
                    "orbvis 1.1: fatal - viewing longitude must be between -180 and 180\n\n"},
        RefusalCase{"pos", parse_pos_spec, "fixed 0 inf",
                    "orbvis 1.1: fatal - viewing longitude must be a finite number\n\n"},
        RefusalCase{"pos", parse_pos_spec, "sunrel -91 0",
                    "orbvis 1.1: fatal - latitude relative to sun must be between -90 and 90\n\n"},
        RefusalCase{
            "pos", parse_pos_spec, "sunrel 0 200",
            "orbvis 1.1: fatal - longitude relative to sun must be between -180 and 180\n\n"},
        RefusalCase{"pos", parse_pos_spec, "orbit 0 45",
                    "orbvis 1.1: fatal - orbital period must be positive and at most 1e300 hours\n\n"},
        RefusalCase{"pos", parse_pos_spec, "orbit -1 45",
                    "orbvis 1.1: fatal - orbital period must be positive and at most 1e300 hours\n\n"},
        RefusalCase{"pos", parse_pos_spec, "orbit inf 45",
                    "orbvis 1.1: fatal - orbital period must be a finite number\n\n"},
        // Finite hours whose seconds overflow to infinity.
        RefusalCase{"pos", parse_pos_spec, "orbit 1e307 45",
                    "orbvis 1.1: fatal - orbital period must be positive and at most 1e300 hours\n\n"},
        RefusalCase{"pos", parse_pos_spec, "orbit nan 45",
                    "orbvis 1.1: fatal - orbital period must be a finite number\n\n"},
        RefusalCase{"pos", parse_pos_spec, "orbit 1 91",
                    "orbvis 1.1: fatal - orbital inclination must be between -90 and 90\n\n"},
        RefusalCase{"pos", parse_pos_spec, "Fixed 0 0", refusal_texts[3].c_str()},
        RefusalCase{"pos", parse_pos_spec, "", refusal_texts[4].c_str()},
        RefusalCase{"pos", parse_pos_spec, " , / ", refusal_texts[4].c_str()},
        RefusalCase{"pos", parse_pos_spec, "# nothing", refusal_texts[4].c_str()},
        RefusalCase{"rot", parse_rot_spec, "",
                    "orbvis 1.1: fatal - wrong number of args in rotation specifier\n\n"},
        RefusalCase{"rot", parse_rot_spec, "10 20",
                    "orbvis 1.1: fatal - wrong number of args in rotation specifier\n\n"},
        RefusalCase{"rot", parse_rot_spec, "360.001",
                    "orbvis 1.1: fatal - viewing rotation must be between -180 and 360\n\n"},
        RefusalCase{"rot", parse_rot_spec, "-180.5",
                    "orbvis 1.1: fatal - viewing rotation must be between -180 and 360\n\n"},
        RefusalCase{"rot", parse_rot_spec, "nan",
                    "orbvis 1.1: fatal - viewing rotation must be a finite number\n\n"},
        RefusalCase{"rot", parse_rot_spec, "-inf",
                    "orbvis 1.1: fatal - viewing rotation must be a finite number\n\n"},
        RefusalCase{"sunpos", parse_sunpos_spec, "10",
                    "orbvis 1.1: fatal - wrong number of args in sun position specifier\n\n"},
        RefusalCase{"sunpos", parse_sunpos_spec, "91 0",
                    "orbvis 1.1: fatal - sun latitude must be between -90 and 90\n\n"},
        RefusalCase{"sunpos", parse_sunpos_spec, "0 nan",
                    "orbvis 1.1: fatal - sun longitude must be a finite number\n\n"},
        RefusalCase{"size", parse_size_spec, "640x",
                    "orbvis 1.1: fatal - wrong number of args in size specifier\n\n"},
        RefusalCase{"size", parse_size_spec, "x480",
                    "orbvis 1.1: fatal - wrong number of args in size specifier\n\n"},
        RefusalCase{"size", parse_size_spec, "0 100",
                    "orbvis 1.1: fatal - wdth arg must be positive\n\n"},
        RefusalCase{"size", parse_size_spec, "100 0",
                    "orbvis 1.1: fatal - hght arg must be positive\n\n"},
        // Out of int range saturates, so the check sees a negative width.
        RefusalCase{"size", parse_size_spec, "-99999999999 100",
                    "orbvis 1.1: fatal - wdth arg must be positive\n\n"},
        RefusalCase{"shift", parse_shift_spec, "1 2 3",
                    "orbvis 1.1: fatal - wrong number of args in shift specifier\n\n"},
        // An unterminated quote warns first; the words found are then used.
        RefusalCase{"pos", parse_pos_spec, "\"x",
                    "orbvis 1.1: warning - viewing position specifier: unterminated string "
                    "(missing \")\n`x'\norbvis 1.1: fatal - unrecognized keyword in viewing "
                    "position specifier\n(a position starts with fixed, sunrel, orbit, random or "
                    "moon, as in fixed,50,10)\n\n"},
        RefusalCase{"size", parse_size_spec, "\"640",
                    "orbvis 1.1: warning - size specifier: unterminated string (missing \")\n"
                    "orbvis 1.1: fatal - wrong number of args in size specifier\n\n"}),
    orbvis_test::case_names([](const RefusalCase& c) {
      return std::string(c.parser_name) + " " + c.text;
    }));

TEST_F(SpecifierParsers, ProjectionNames) {
  const struct {
    const char* text;
    Projection proj;
  } cases[] = {
      {"orthographic", ProjectionOrthographic}, {"orth", ProjectionOrthographic},
      {"mercator", ProjectionMercator},         {"merc", ProjectionMercator},
      {"cylindrical", ProjectionCylindrical},   {"cyl", ProjectionCylindrical},
  };
  for (const auto& c : cases) {
    settings.proj = c.proj == ProjectionMercator ? ProjectionCylindrical : ProjectionMercator;
    ParseResult r = run(parse_proj_spec, c.text);
    EXPECT_EQ(r.status, -1) << c.text;
    EXPECT_EQ(r.err, "") << c.text;
    EXPECT_EQ(settings.proj, c.proj) << c.text;
  }
}

TEST_F(SpecifierParsers, PositionForms) {
  for (const char* text : {"sunrel 10 -20", "sunrel,10,-20", "sunrel/10/-20"}) {
    settings = default_settings();
    settings.viewpoint_kind = ViewpointFixed;
    ParseResult r = run(parse_pos_spec, text);
    ASSERT_EQ(r.status, -1) << text;
    EXPECT_EQ(settings.viewpoint_kind, ViewpointSunrel) << text;
    EXPECT_EQ(settings.sun_rel_lat, 10) << text;
    EXPECT_EQ(settings.sun_rel_lon, -20) << text;
  }

  ASSERT_EQ(run(parse_pos_spec, "fixed 90 180").status, -1);
  EXPECT_EQ(settings.viewpoint_kind, ViewpointFixed);
  EXPECT_EQ(settings.view_lat, 90);
  EXPECT_EQ(settings.view_lon, 180);
  ASSERT_EQ(run(parse_pos_spec, "fixed -90 -180").status, -1);
  EXPECT_EQ(settings.view_lat, -90);
  EXPECT_EQ(settings.view_lon, -180);

  ASSERT_EQ(run(parse_pos_spec, "orbit 1.5 51.6").status, -1);
  EXPECT_EQ(settings.viewpoint_kind, ViewpointOrbit);
  EXPECT_EQ(settings.orbit_period, 5400);
  EXPECT_EQ(settings.orbit_inclination, 51.6);

  ASSERT_EQ(run(parse_pos_spec, "random # any comment").status, -1);
  EXPECT_EQ(settings.viewpoint_kind, ViewpointRandom);
  ASSERT_EQ(run(parse_pos_spec, "moon").status, -1);
  EXPECT_EQ(settings.viewpoint_kind, ViewpointMoon);
}

TEST_F(SpecifierParsers, PositionStoresNothingOnWrongCount) {
  settings.view_lat = 7;
  settings.viewpoint_kind = ViewpointMoon;
  ASSERT_EQ(run(parse_pos_spec, "fixed 45").status, 1);
  EXPECT_EQ(settings.view_lat, 7);
  EXPECT_EQ(settings.viewpoint_kind, ViewpointMoon);
}

TEST_F(SpecifierParsers, Rotation) {
  ASSERT_EQ(run(parse_rot_spec, "360").status, -1);
  EXPECT_EQ(settings.rot, 360);
  ASSERT_EQ(run(parse_rot_spec, "-180").status, -1);
  EXPECT_EQ(settings.rot, -180);
  // A word without a number leaves the rotation as it was.
  ASSERT_EQ(run(parse_rot_spec, "abc").status, -1);
  EXPECT_EQ(settings.rot, -180);
  EXPECT_FALSE(settings.rot_galactic);

  // A numeric rotation after "galactic" does not turn the rule off.
  settings.rot = 12;
  ASSERT_EQ(run(parse_rot_spec, "galactic").status, -1);
  EXPECT_TRUE(settings.rot_galactic);
  EXPECT_EQ(settings.rot, 12);
  ASSERT_EQ(run(parse_rot_spec, "30").status, -1);
  EXPECT_TRUE(settings.rot_galactic);
  EXPECT_EQ(settings.rot, 30);
}

TEST_F(SpecifierParsers, SunPosition) {
  ASSERT_EQ(settings.track_sun, 1);
  ASSERT_EQ(run(parse_sunpos_spec, "-23.5,180").status, -1);
  EXPECT_EQ(settings.sun_lat, -23.5);
  EXPECT_EQ(settings.sun_lon, 180);
  EXPECT_FALSE(settings.track_sun);
}

TEST_F(SpecifierParsers, SizeAndShift) {
  for (const char* text : {"640,480", "640/480", "640 480", "\t640 ,480x", "640x480", "640X480"}) {
    settings.wdth = settings.hght = 1;
    ASSERT_EQ(run(parse_size_spec, text).status, -1) << text;
    EXPECT_EQ(settings.wdth, 640) << text;
    EXPECT_EQ(settings.hght, 480) << text;
  }
  ASSERT_EQ(run(parse_shift_spec, "-20 99999999999").status, -1);
  EXPECT_EQ(settings.shift_x, -20);
  EXPECT_EQ(settings.shift_y, 2147483647);
}

TEST_F(SpecifierParsers, UnterminatedQuoteOnlyWarns) {
  ParseResult r = run(parse_shift_spec, "5 \"7");
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.err, warning("shift specifier: unterminated string (missing \")"));
  EXPECT_EQ(settings.shift_x, 5);
  EXPECT_EQ(settings.shift_y, 7);

  r = run(parse_rot_spec, "\"45");
  EXPECT_EQ(r.err, warning("rotation specifier: unterminated string (missing \")"));
  EXPECT_EQ(settings.rot, 45);
  r = run(parse_sunpos_spec, "1 \"2");
  EXPECT_EQ(r.err, warning("sun position specifier: unterminated string (missing \")"));
  EXPECT_EQ(settings.sun_lon, 2);
}

// Messages that carry a long specifier text are written whole.
TEST_F(SpecifierParsers, LongTextsAreWrittenWhole) {
  const std::string long_word(3000, 'q');
  ParseResult r = run(parse_proj_spec, long_word);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, fatal("unknown projection type (" + long_word + ")"));

  r = run(parse_pos_spec, long_word);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "`" + long_word + "'\n" + unknown_pos);
}

}  // namespace
}  // namespace orbvis
