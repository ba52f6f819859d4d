// The typed resource getters, the label position, root and geometry, and
// the checks of the settings read, on a resource database built in memory.
// GoogleTest before the X headers: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include "core/specifiers.h"
#include "x11/resources.h"
#include "x11/setup.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/options.h"
#include "core/settings.h"

namespace orbvis {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A database holding `lines` (and, with `fallback`, the fallback list
// first), as the getters see it after the toolkit's start-up.
class ResourceTest : public testing::Test {
 protected:
  // XrmInitialize has to run before the other Xrm calls. The name is set twice because the
  // getters' messages print `r.name` while fatal messages take the program name from the settings.
  // The 800 by 600 screen is what negative geometry offsets are worked out from, and a depth other
  // than 1 keeps mono from being forced on.
  void SetUp() override {
    XrmInitialize();
    settings = default_settings();
    x11_settings = X11Settings{};
    settings.progname = r.name = "orbvis";
    r.app_class = "Orbvis";
    r.screen_width = 800;
    r.screen_height = 600;
    r.screen_depth = 24;
  }
  // The context holds a plain database handle that nothing else releases, so the last one is
  // destroyed here by replacing it with nothing.
  void TearDown() override {
    use({});
  }
  // Replaces the whole database. With no lines and no fallback the handle stays null, which the
  // getters treat as every resource being absent.
  void use(const std::vector<std::string>& lines, bool fallback = false) {
    if (r.database) XrmDestroyDatabase(r.database);
    // Cleared at once, because the put calls below add to whatever database the handle names and
    // create a new one only when it is null.
    r.database = nullptr;
    // The fallback lines go in first, so a later line with the same name replaces the earlier
    // entry. An "orbvis.wait" line beats the fallback's "*wait" anyway, being the more specific
    // match.
    if (fallback)
      for (const std::string& l : fallback_resources()) XrmPutLineResource(&r.database, l.c_str());
    for (const auto& l : lines) XrmPutLineResource(&r.database, l.c_str());
  }
  // The reader's steps on the test's resources and values.
  std::unique_ptr<char[]> res_get_string(const char* instance, const char* cls) {
    // The qualification is needed: inside the class the plain name finds this two-argument member
    // and hides the namespace function.
    return orbvis::res_get_string(r, instance, cls);
  }
  bool res_get_bool(const char* instance, const char* cls) { return orbvis::res_get_bool(r, instance, cls); }
  void x11_load_settings() { orbvis::x11_load_settings(r, settings, x11_settings); }
  void read_label_position() { orbvis::read_label_position(r, x11_settings); }
  void read_root_and_geometry() { orbvis::read_root_and_geometry(r, settings, x11_settings); }

  // Shared by all steps of one test and not reset by `use`, so a test that loads twice sees the
  // second load written over the results of the first.
  ResourceContext r;
  Settings settings;
  X11Settings x11_settings;
};

TEST_F(ResourceTest, FallbackListHasItsLinesInOrder) {
  const std::vector<std::string> lines = fallback_resources();
  // Pins the number of options marked as fallback; adding or removing one in the option table
  // changes this count and may shift the indices below.
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[0], "*proj:       orthographic");
  EXPECT_EQ(lines[9], "*markerfile: built-in");
  EXPECT_EQ(lines[16], "*twopix:     on");
  EXPECT_EQ(lines[30], "*iconname:   orbvis");
  // Every line gives its option's default, with the value in column 14.
  use({}, true);
  // Round trip: each line went through the resource manager and must come back as the option's
  // default text, found under the application's name through the loose "*" binding.
  for (const Option& o : all_options()) {
    if (!o.fallback) continue;
    std::unique_ptr<char[]> value = res_get_string(o.resource, o.resource_class);
    ASSERT_TRUE(value) << o.resource;
    EXPECT_STREQ(value.get(), o.default_text);
  }
  // Index 13 follows the star and the 12-wide name field: "*proj:" is 6 characters, so 7 blanks
  // fill indices 6 to 12 and the value starts at 13. A blank here would mean a value that starts
  // late.
  for (const std::string& line : lines) EXPECT_NE(line[13], ' ') << line;
}

TEST_F(ResourceTest, StringGetterCopiesTheValueOrGivesNull) {
  // The first line names the application and the instance, the second only the class "Font". The
  // run of blanks inside the title checks that the value is copied unchanged.
  use({"orbvis.title: a b  c", "*Font: fixed"});
  auto title = res_get_string("title", "Title");
  ASSERT_TRUE(title);
  EXPECT_STREQ(title.get(), "a b  c");
  // Found through the class name.
  auto font = res_get_string("font", "Font");
  ASSERT_TRUE(font);
  EXPECT_STREQ(font.get(), "fixed");
  // The fallback list has an iconname, but it was not loaded here, so the result is null and not a
  // default.
  EXPECT_FALSE(res_get_string("iconname", "Iconname"));
  // Another application's resources are not ours.
  use({"other.title: x"});
  EXPECT_FALSE(res_get_string("title", "Title"));
}

TEST_F(ResourceTest, BooleanGetter) {
  struct Case {
    const char* value;
    bool result;
    // The exact text on standard error, empty when nothing may be printed. It names the class
    // ("Shade"), not the instance, and shows the value after lowering: only A to Z change, so the
    // two bytes of "Ö" stay while the "N" becomes "n". The blank in "on " is kept, which is why it
    // matches no word.
    const char* message;
  } cases[] = {
      {"on", true, ""},         {"YES", true, ""},       {"On", true, ""},
      {"True", true, ""},       {"off", false, ""},      {"No", false, ""},
      {"FALSE", false, ""},
      {"1", false, "orbvis: Shade must be boolean, not 1.\n"},
      {"ÖN", false, "orbvis: Shade must be boolean, not Ön.\n"},
      {"on ", false, "orbvis: Shade must be boolean, not on .\n"},
  };
  for (const Case& c : cases) {
    use({std::string("orbvis.shade: ") + c.value});
    // Xrm drops trailing blanks of a line; put them in through the value.
    if (std::string(c.value) == "on ") XrmPutStringResource(&r.database, "orbvis.shade", "on ");
    CaptureStderr();
    EXPECT_EQ(res_get_bool("shade", "Shade"), c.result) << c.value;
    EXPECT_EQ(GetCapturedStderr(), c.message) << c.value;
  }
  // An absent resource is false as well, by way of the null database.
  use({});
  EXPECT_FALSE(res_get_bool("shade", "Shade"));
}

// The lengths sit around `bool_value_max`: 99 is still compared with the six words, 100 and 5000
// skip the comparison. All three print in full and in lower case, since lowering comes before the
// length test.
TEST_F(ResourceTest, LongBooleanValueIsRefusedWhole) {
  // 99 letters still cannot be a word; 5000 must not overrun anything.
  for (std::size_t n : {99u, 100u, 5000u}) {
    std::string value(n, 'Y');
    use({"orbvis.shade: " + value});
    CaptureStderr();
    EXPECT_FALSE(res_get_bool("shade", "Shade"));
    EXPECT_EQ(GetCapturedStderr(), "orbvis: Shade must be boolean, not " + std::string(n, 'y') + ".\n");
  }
}

// Numbers in the resources are read as on the command line: whole, with
// white space around allowed, and otherwise the command line's message.
TEST_F(ResourceTest, NumbersAreReadWhole) {
  const struct {
    const char* line;
    const char* message;  // null: accepted
  } cases[] = {
      {"orbvis.wait: 42x", "arg to -wait must be a number"},
      {"orbvis.wait: 4 2", "arg to -wait must be a number"},
      {"orbvis.wait: 4.5", "arg to -wait must be a number"},
      {"orbvis.ncolors: many", "arg to -ncolors must be a number"},
      {"orbvis.mag: 1.5x", "arg to -mag must be a number"},
      {"orbvis.starfreq: 50%", "arg to -starfreq must be a number"},
      {"orbvis.time: 1.7e9", "arg to -time must be seconds since 1970 or a date "
                             "(YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM])"},
      {"orbvis.time: 2026-13-01", "arg to -time must be seconds since 1970 or a date "
                                  "(YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM])"},
      {"orbvis.wait: 42", nullptr},
      {"orbvis.mag: 2e0", nullptr},
      {"orbvis.time: 2026-12-22T12:00:00Z", nullptr},
  };
  for (const auto& c : cases) {
    // The fallback list supplies valid values for everything else. Without it absent numbers are
    // stored as 0, and the accepted cases would then fail the later check that the magnification
    // is positive.
    use({c.line}, true);
    CaptureStderr();
    if (c.message) {
      EXPECT_THROW(x11_load_settings(), ProgramExit) << c.line;
      // Compared whole, so any further output, such as a second message, fails the case.
      EXPECT_EQ(GetCapturedStderr(), std::string("orbvis 1.1: fatal - ") + c.message + "\n\n")
          << c.line;
    } else {
      EXPECT_NO_THROW(x11_load_settings()) << c.line;
      EXPECT_EQ(GetCapturedStderr(), "") << c.line;
    }
  }
  use({"orbvis.wait:   42  "}, true);
  // Put in directly and not as a line, so that the blanks and the tab around the value reach the
  // number parser.
  XrmPutStringResource(&r.database, "orbvis.ncolors", " 99999999999 ");
  XrmPutStringResource(&r.database, "orbvis.mag", " 0.5\t");
  XrmPutStringResource(&r.database, "orbvis.time", "2026-12-22 12:00:00");
  CaptureStderr();
  // The exception comes from the checks, which start only after every plain value has been read.
  // That is why wait, mag and time can still be examined below although the load failed.
  EXPECT_THROW(x11_load_settings(), ProgramExit);  // ncolors saturates, and is checked
  EXPECT_NE(GetCapturedStderr().find("arg to -ncolors must be between 4 and 1024"), std::string::npos);
  EXPECT_EQ(settings.run.wait, 42);
  EXPECT_EQ(settings.mag, 0.5);
  // 20809 days and 12 hours after the start of 1970: 20809 * 86400 + 43200. A date without a zone
  // is thus taken as UTC, and a blank may stand in for the "T".
  EXPECT_EQ(settings.fixed_time, 1797940800);
}

TEST_F(ResourceTest, OverlongFullNameIsRefusedByEachGetter) {
  // Already over the 1023 characters that fit, whatever resource is appended. The "*" lines would
  // match any application name, so a false or null result below can only come from the length.
  r.name = std::string(1030, 'p');
  use({"*shade: on", "*title: t"});
  CaptureStderr();
  // The value is "on", yet the result is false: the boolean getter reports the fixed too-long text
  // in place of a value, while the string getter has a message of its own.
  EXPECT_FALSE(res_get_bool("shade", "Shade"));
  EXPECT_FALSE(res_get_string("title", "Title"));
  std::string err = GetCapturedStderr();
  EXPECT_NE(err.find(": Shade must be boolean, not "), std::string::npos);
  EXPECT_NE(err.find("the full name of resource title is longer than 1023 characters"), std::string::npos);
  // A name that just fits (1023 characters with its terminator) is found.
  r.name = std::string(1023 - 6, 'p');
  EXPECT_TRUE(res_get_string("title", "Title"));
}

// The file modes read -labelpos without a display: their geometry reader
// must agree with Xlib's on every text.
TEST(Geometry, ReadAsXlibReadsIt) {
  const char* const texts[] = {"",        "-5-5",   "+5+5",      "+0-10",  "-0+3",   "10x10+5+5",
                               "=10x20",  "x5",     "5x",        "+5",     "+-5-+5", "--5--5",
                               "+",       "++",     "+5+",       "junk",   "10",     "10X20-3-4",
                               "+5+5x",   "99999999999+1+1", "+4294967295-4294967296", "= +1+1"};
  for (const char* t : texts) {
    // Both sets start from the same four distinct numbers, so an output that one reader writes and
    // the other leaves alone shows up as a difference, as does a mix-up between outputs.
    int x = 111, y = 222, xx = 111, xy = 222;
    unsigned w = 333, h = 444, xw = 333, xh = 444;
    // The mask is compared bit for bit, so parse_geometry has to return Xlib's own flag values,
    // including the negative flags that tell "-0" from "+0".
    const int mask = parse_geometry(t, x, y, w, h);
    const int xmask = XParseGeometry(t, &xx, &xy, &xw, &xh);
    EXPECT_EQ(mask, xmask) << '"' << t << '"';
    EXPECT_EQ(x, xx) << t;
    EXPECT_EQ(y, xy) << t;
    EXPECT_EQ(w, xw) << t;
    EXPECT_EQ(h, xh) << t;
  }
}

TEST_F(ResourceTest, LabelPosition) {
  struct Case {
    const char* value;  // null: no resource
    // An anchor of 0 counts from the right and bottom edges. The sign is kept there and not in the
    // offset: "+0-10" and "-0+3" both give x as 0 but differ in LabelFromLeft. A text with only
    // one offset, such as "+5", falls back to the whole default of -5-5 and does not keep its x.
    int x, y, anchor;
    const char* warning;
  } cases[] = {
      {nullptr, -5, -5, 0, ""},
      {"-5-5", -5, -5, 0, ""},
      {"+5+5", 5, 5, LabelFromLeft | LabelFromTop, ""},
      {"+0-10", 0, -10, LabelFromLeft, ""},
      {"-0+3", 0, 3, LabelFromTop, ""},
      {"10x10+5+5", 5, 5, LabelFromLeft | LabelFromTop, "width and height ignored in label position"},
      {"+5", -5, -5, 0, "label position must specify x and y offsets"},
      {"junk", -5, -5, 0, "label position must specify x and y offsets"},
  };
  for (const Case& c : cases) {
    use({});
    // With no value the database stays null, which exercises the default position.
    if (c.value) XrmPutStringResource(&r.database, "orbvis.labelpos", c.value);
    CaptureStderr();
    read_label_position();
    std::string err = GetCapturedStderr();
    const char* v = c.value ? c.value : "(none)";
    EXPECT_EQ(x11_settings.label_x, c.x) << v;
    EXPECT_EQ(x11_settings.label_y, c.y) << v;
    EXPECT_EQ(x11_settings.label_anchor, c.anchor) << v;
    // An empty warning means complete silence; otherwise the text only has to occur somewhere in
    // the output.
    if (*c.warning)
      EXPECT_NE(err.find(c.warning), std::string::npos) << v << ": " << err;
    else
      EXPECT_EQ(err, "") << v;
  }
}

TEST_F(ResourceTest, RootAndGeometry) {
  // An own window starts from 512 by 512 and a position is used only with both offsets. For
  // "300x200-10+20" x is -10 + 800 - 300 - 2 = 488, the 2 being the border, and y stays 20. A size
  // with one half missing warns and keeps 512 by 512, but its offsets still count, as "x200+1+2"
  // shows.
  struct Case {
    std::vector<std::string> lines;
    bool root;
    int w, h;
    bool pos_set;
    int x, y, gravity;
    const char* warning;
  } cases[] = {
      // Root mode keeps the size it had (here 300 by 200 from a size).
      {{}, true, 300, 200, false, 0, 0, 0, ""},
      {{"orbvis.root: on", "orbvis.geometry: 100x100+1+1"}, true, 300, 200, false, 0, 0, 0, ""},
      {{"orbvis.root: off"}, false, 512, 512, false, 0, 0, 0, ""},
      {{"orbvis.root: maybe"}, false, 512, 512, false, 0, 0, 0, "Root must be boolean"},
      {{"orbvis.geometry: 300x200-10+20"}, false, 300, 200, true, 800 - 10 - 300 - 2, 20, NorthEastGravity, ""},
      {{"orbvis.geometry: 300x200+10+20"}, false, 300, 200, true, 10, 20, NorthWestGravity, ""},
      {{"orbvis.geometry: 300x200+10-20"}, false, 300, 200, true, 10, 600 - 20 - 200 - 2, SouthWestGravity, ""},
      {{"orbvis.geometry: 300x200-0-0"}, false, 300, 200, true, 800 - 302, 600 - 202, SouthEastGravity, ""},
      {{"orbvis.geometry: 300x200"}, false, 300, 200, false, 0, 0, 0, ""},
      {{"orbvis.geometry: 300"}, false, 512, 512, false, 0, 0, 0, "geometry must specify both width and height"},
      {{"orbvis.geometry: x200+1+2"}, false, 512, 512, true, 1, 2, NorthWestGravity, "geometry must specify both width and height"},
      // XParseGeometry refuses "300x" as a whole: nothing given, nothing said.
      {{"orbvis.geometry: 300x"}, false, 512, 512, false, 0, 0, 0, ""},
      {{"orbvis.geometry: +10"}, false, 512, 512, false, 0, 0, 0, "geometry must specify both x and y offsets"},
  };
  for (const Case& c : cases) {
    // Set anew for each case because root mode leaves the size alone; otherwise a root case would
    // see the size of the case before it.
    settings.wdth = 300;
    settings.hght = 200;
    x11_settings = X11Settings{};
    // Loaded without the fallback list, so a case that lists no root or geometry really tests
    // their absence.
    use(c.lines);
    CaptureStderr();
    read_root_and_geometry();
    std::string err = GetCapturedStderr();
    std::string what = c.lines.empty() ? "(none)" : c.lines.back();
    EXPECT_EQ(x11_settings.root, c.root) << what;
    EXPECT_EQ(settings.wdth, c.w) << what;
    EXPECT_EQ(settings.hght, c.h) << what;
    EXPECT_EQ(x11_settings.x_win_pos_set, c.pos_set) << what;
    EXPECT_EQ(x11_settings.x_win_x, c.x) << what;
    EXPECT_EQ(x11_settings.x_win_y, c.y) << what;
    EXPECT_EQ(x11_settings.x_win_gravity, c.gravity) << what;
    if (*c.warning)
      EXPECT_NE(err.find(c.warning), std::string::npos) << what << ": " << err;
    else
      EXPECT_EQ(err, "") << what;
  }
}

TEST_F(ResourceTest, GeometrySizeBeyondTheProtocolIsFatal) {
  // The width fits an unsigned int, so XParseGeometry accepts it and the range test has to catch
  // it before the value is narrowed to int.
  use({"orbvis.geometry: 99999999x10"});
  CaptureStderr();
  EXPECT_THROW(read_root_and_geometry(), ProgramExit);
  EXPECT_NE(GetCapturedStderr().find("geometry size must be between 1 and 32767"), std::string::npos);
}

TEST_F(ResourceTest, SettingsFromTheFallbackList) {
  use({}, true);
  x11_load_settings();
  EXPECT_TRUE(x11_settings.root);
  EXPECT_EQ(settings.run.wait, 300);
  EXPECT_EQ(settings.ncolors, 64);
  EXPECT_EQ(settings.markerfile, "built-in");
  // Font, once, mono and span are kept in the X11 settings, not the shared ones, so this also
  // shows that the reader routes them there.
  EXPECT_EQ(x11_settings.font, "variable");
  EXPECT_TRUE(settings.shade);
  EXPECT_TRUE(settings.twopix);
  EXPECT_FALSE(x11_settings.once);
  EXPECT_FALSE(x11_settings.mono);
  EXPECT_EQ(settings.starfreq, 0.002);
}

TEST_F(ResourceTest, SettingsSwitchesThatFollowOthers) {
  // Both are asked for, but once wins: twopix is cleared after all values have been read and
  // checked.
  use({"orbvis.once: on", "orbvis.twopix: on"}, true);
  x11_load_settings();
  EXPECT_FALSE(settings.twopix);

  use({}, true);
  // No resource asks for mono here; a one-bit screen alone turns it on.
  r.screen_depth = 1;
  x11_load_settings();
  EXPECT_TRUE(x11_settings.mono);

  // Without a markerfile resource the built-in list is meant.
  use({"*ncolors: 64", "*mag: 1", "*timewarp: 1", "*grid1: 1", "*grid2: 1", "*gamma: 1"});
  x11_load_settings();
  EXPECT_EQ(settings.markerfile, "built-in");
  EXPECT_EQ(x11_settings.font, "");
  EXPECT_EQ(settings.run.wait, 0);
  EXPECT_FALSE(settings.shade);
}

TEST_F(ResourceTest, SettingsChecks) {
  struct Case {
    const char* line;
    // Limits are inclusive and tried from both sides: 4 and 1024 colours pass, 3 and 1025 do not;
    // 253402300799 seconds pass, one more does not. Not-a-number and infinity get the "finite
    // number" message instead of the range one.
    const char* message;  // null: passes
  } cases[] = {
      {"orbvis.mag: 0", "viewing magnification must be positive"},
      {"orbvis.mag: nan", "arg to -mag must be a finite number"},
      {"orbvis.mag: inf", "arg to -mag must be a finite number"},
      {"orbvis.wait: -1", "arg to -wait must be non-negative"},
      {"orbvis.timewarp: 0", "arg to -timewarp must be positive"},
      {"orbvis.timewarp: nan", "arg to -timewarp must be a finite number"},
      {"orbvis.ncolors: 2", "arg to -ncolors must be between 4 and 1024"},
      {"orbvis.ncolors: 1025", "arg to -ncolors must be between 4 and 1024"},
      {"orbvis.ncolors: 1024", nullptr},
      {"orbvis.ncolors: 3", "arg to -ncolors must be between 4 and 1024"},
      {"orbvis.ncolors: 4", nullptr},
      {"orbvis.starfreq: 1.5", "arg to -starfreq must be between 0 and 1"},
      {"orbvis.starfreq: nan", "arg to -starfreq must be a finite number"},
      {"orbvis.starfreq: 1", nullptr},
      {"orbvis.bigstars: 101", "arg to -bigstars must be between 0 and 100"},
      {"orbvis.grid1: 0", "arg to -grid1 must be positive"},
      {"orbvis.grid2: 0", "arg to -grid2 must be positive"},
      {"orbvis.day: 101", "arg to -day must be between 0 and 100"},
      {"orbvis.night: -1", "arg to -night must be between 0 and 100"},
      {"orbvis.term: 200", "arg to -term must be between 0 and 100"},
      {"orbvis.gamma: 0", "arg to -gamma must be positive"},
      {"orbvis.gamma: inf", "arg to -gamma must be a finite number"},
      {"orbvis.time: 253402300800", "arg to -time must be between -12212553600 and 253402300799"},
      {"orbvis.time: -12212553601", "arg to -time must be between -12212553600 and 253402300799"},
      {"orbvis.time: 253402300799", nullptr},
      {"orbvis.time: -12212553600", nullptr},
      {"orbvis.rot: 360", nullptr},
      {"orbvis.rot: -180", nullptr},
  };
  for (const Case& c : cases) {
    // Everything but the one line comes from the valid fallback list, so a failure can only be due
    // to that line.
    use({c.line}, true);
    CaptureStderr();
    if (c.message) {
      EXPECT_THROW(x11_load_settings(), ProgramExit) << c.line;
      std::string err = GetCapturedStderr();
      EXPECT_NE(err.find(std::string("fatal - ") + c.message), std::string::npos) << c.line << ": " << err;
    } else {
      EXPECT_NO_THROW(x11_load_settings()) << c.line;
      // The text is dropped, but the call is needed: it ends the capture, and GoogleTest allows
      // only one capture of standard error at a time.
      GetCapturedStderr();
    }
  }
}

// With several bad values, the first check of the fixed order speaks,
// whatever the table's order.
TEST_F(ResourceTest, ChecksRunInTheirOwnOrder) {
  // Each case has two values that parse but are out of range, so both get as far as the checks.
  // The line given first is the one checked later; for instance grid2 is checked before term, so
  // its message is the one expected.
  const struct {
    std::vector<std::string> lines;
    const char* message;
  } cases[] = {
      {{"orbvis.day: 101", "orbvis.ncolors: 2"}, "arg to -ncolors must be between 4 and 1024"},
      {{"orbvis.term: 101", "orbvis.grid2: 0"}, "arg to -grid2 must be positive"},
      {{"orbvis.time: 253402300800", "orbvis.gamma: 0"}, "arg to -gamma must be positive"},
      {{"orbvis.gamma: 0", "orbvis.mag: 0"}, "viewing magnification must be positive"},
  };
  for (const auto& c : cases) {
    use(c.lines, true);
    CaptureStderr();
    EXPECT_THROW(x11_load_settings(), ProgramExit);
    // The exact comparison also shows that the second bad value is not reported: the first fatal
    // message ends the load.
    EXPECT_EQ(GetCapturedStderr(), std::string("orbvis 1.1: fatal - ") + c.message + "\n\n");
  }
}

// Each word of the option table, parsed by the resource manager with the
// toolkit's option list as the toolkit does: the resource it sets for the
// application's own name, the value, and whether it takes the next word.
TEST(OptionTable, EveryOptionSetsItsResource) {
  XrmInitialize();
  const ToolkitOptions options = x11_options();
  // A reference into `options`, which therefore has to live as long as the list is used.
  const std::vector<XrmOptionDescRec>& list = options.entries;
  // Runs one option through a fresh database and returns the number of words left over and the
  // value found, or "(absent)".
  auto parse = [&](const char* option, const char* resource) {
    std::vector<std::string> words = {"orbvis", option, "word-after", "last"};
    std::vector<char*> argv;
    // The pointers are taken once the vector is complete, since growing it could move the strings.
    for (std::string& w : words) argv.push_back(w.data());
    int argc = static_cast<int>(argv.size());
    XrmDatabase db = nullptr;
    XrmParseCommand(&db, const_cast<XrmOptionDescRec*>(list.data()), static_cast<int>(list.size()),
                    "orbvis", &argc, argv.data());
    char* type = nullptr;
    XrmValue value{};
    const std::string name = std::string("orbvis.") + resource;
    // Copied into a string because the value points into the database, which is destroyed before
    // the lambda returns.
    std::string found = XrmGetResource(db, name.c_str(), name.c_str(), &type, &value)
                            ? static_cast<const char*>(value.addr)
                            : "(absent)";
    // Bound to the application's own name only.
    EXPECT_FALSE(XrmGetResource(db, ("other." + std::string(resource)).c_str(), "Other.X", &type,
                                &value))
        << option;
    XrmDestroyDatabase(db);
    return std::make_pair(argc, found);
  };

  std::size_t words = 0;
  for (const Option& o : all_options()) {
    // Skipped options have no resource to set or are handled by the toolkit, so they are not
    // expected in the list.
    if (!o.resource || o.toolkit) continue;
    for (const OptionWord& w : o.words) {
      if (!w.word) continue;
      ++words;
      // Of the four words, an option with an argument uses up two and leaves 2; one without uses
      // only itself and leaves 3, and its value then comes from the table.
      auto [argc, value] = parse(w.word, o.resource);
      // The option (and its argument) are consumed, the rest stays.
      EXPECT_EQ(argc, takes_word(w) ? 2 : 3) << w.word;
      EXPECT_EQ(value, takes_word(w) ? "word-after" : w.value) << w.word;
    }
  }
  // The loop shows that each table word is in the list; equal counts show that the list holds
  // nothing beyond them.
  EXPECT_EQ(list.size(), words);

  // A few pairs whose word and resource differ, or that take no word.
  const struct {
    const char* option;
    const char* resource;
    const char* value;
  } cases[] = {
      {"-onepix", "twopix", "off"}, {"-noonce", "once", "off"},   {"-rot", "rot", "word-after"},
      {"-version", "version", "on"}, {"-iconname", "iconname", "word-after"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.option, c.resource).second, c.value) << c.option;
  // The toolkit brings its own -display and -name.
  EXPECT_EQ(parse("-display", "display").second, "(absent)");
}

}  // namespace
}  // namespace orbvis
