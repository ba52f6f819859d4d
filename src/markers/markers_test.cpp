// The marker list: the built-in lines, marker files read from temporary
// files, every line message, and the -showmarkers dump.
#include "markers/markers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "support/test_names.h"
#include "support/scratch_folder.h"

namespace orbvis {
namespace {

// MarkerInfo has no equality operator, so the tests copy its four fields into this type, which
// gtest can compare and print as whole vectors.
struct Marker {
  float lat, lon;
  std::string label;
  MarkerAlign align;
  // Floats are compared exactly. The loader scans doubles and narrows them to float, so expected
  // values are written as float literals: 61.17f matches a loaded 61.17, while the double 61.17
  // would not.
  bool operator==(const Marker&) const = default;
};

// gtest finds this operator through the namespace of Marker and uses it in failure messages. The
// alignment prints as its number, for instance 4 for MarkerAlignBelow, because the enum is
// unscoped.
std::ostream& operator<<(std::ostream& os, const Marker& m) {
  return os << "{" << m.lat << ", " << m.lon << ", \"" << m.label << "\", " << m.align << "}";
}

// The list under test: one for all the loads, as a run keeps one.
MarkerList list;
// The reference stays valid across loads, since a load clears and refills the same vector and
// never replaces the list object.
std::vector<MarkerInfo>& marker_list = list.markers;
// The list's file stamp survives from one call to the next as well, so what a load does can depend
// on the load before it.
void marker_list_load(const char* name) { list.load(name); }

// The markers after a load.
std::vector<Marker> loaded_markers() {
  std::vector<Marker> out;
  // The fields are copied out, so a result taken earlier does not change when the shared list is
  // loaded again.
  for (const MarkerInfo& m : marker_list) out.push_back({m.lat, m.lon, m.label, m.align});
  return out;
}

// A marker file with the given bytes, removed again at the end of the test.
class MarkerFile {
 public:
  // The path is what the folder returned for the written file, so the folder has to exist first.
  // Members are initialised in the order they are declared, which is why folder_ stands before
  // path_ below.
  explicit MarkerFile(const std::string& bytes) : path_(folder_.write("markers", bytes)) {}
  const std::string& path() const { return path_; }

 private:
  orbvis_test::ScratchFolder folder_{"markers"};
  std::string path_;
};

// What one load left behind: the whole list afterwards, and everything written to standard error
// during that load alone.
struct LoadResult {
  std::vector<Marker> markers;
  std::string err;  // standard error, with the file's name replaced by "F"
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that itself contains the searched
  // text is not replaced again. The searched text must not be empty: it would be found at every
  // position and the loop would not end.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Loads through the shared list with standard error captured. Naming the same unchanged regular
// file twice in a row gives an empty err the second time, with the markers still there.
LoadResult load_named(const char* name) {
  testing::internal::CaptureStderr();
  marker_list_load(name);
  LoadResult r;
  r.err = testing::internal::GetCapturedStderr();
  r.markers = loaded_markers();
  return r;
}

// Writes the bytes to a file of their own, loads it, and puts "F" for its path so that expected
// messages can be written out in full. The file lives only until the return, so a test that loads
// the same file twice needs its own MarkerFile.
LoadResult load_text(const std::string& bytes) {
  MarkerFile file(bytes);
  LoadResult r = load_named(file.path().c_str());
  r.err = replace_all(r.err, file.path(), "F");
  return r;
}

// ---------------------------------------------------------------- built-in

TEST(BuiltinMarkers, LoadsSilentlyInTheStoredOrder) {
  const LoadResult r = load_named("built-in");
  EXPECT_EQ(r.err, "");
  // Fatal on a mismatch, because the loop below indexes the 76 labels by the number of loaded
  // markers.
  ASSERT_EQ(r.markers.size(), 76u);
  // The order is that of the stored lines and not strictly alphabetical: New Delhi stands between
  // Dallas and Denver. Sorting the list would fail here.
  const char* const labels[] = {
      "Anchorage", "Athens", "Baghdad", "Bangkok", "Beijing", "Berlin", "Bermuda", "Boston",
      "Brasilia", "Brazzaville", "Buenos Aires", "Cairo", "Calcutta", "Cape Town", "Casablanca",
      "Chicago", "Dallas", "New Delhi", "Denver", "Dubai", "Easter Island", "Fiji", "Guam",
      "Helsinki", "Hong Kong", "Honolulu", "Irkutsk", "Istanbul", "Jakarta", "Jerusalem",
      "Kabul", "Kathmandu", "Kiev", "Kuala Lumpur", "Lagos", "Lima", "London", "Madrid",
      "Manila", "Mecca", "Mexico City", "Miami", "Monrovia", "Montreal", "Moscow", "Nairobi",
      "Oslo", "Paris", "Perth", "Portland", "Quito", "Reykjavik", "Rio de Janeiro", "Rome",
      "Ho Chi Minh City", "San Francisco", "San Jose", "San Juan", "Santiago", "Singapore",
      "Sofia", "Stockholm", "Sydney", "Tahiti", "Timbuktu", "Tokyo", "Toronto", "Tripoli",
      "Ulan Bator", "Vancouver", "Vienna", "Washington", "Wellington", "Yellowknife",
      "North Pole", "South Pole"};
  for (std::size_t i = 0; i < r.markers.size(); ++i) {
    EXPECT_EQ(r.markers[i].label, labels[i]) << "line " << i + 1;
    EXPECT_EQ(r.markers[i].align, MarkerAlignDefault) << labels[i];
  }
}

TEST(BuiltinMarkers, SampleLinesAreExact) {
  struct Sample {
    int line;
    const char* text;
    Marker marker;
  };
  const Sample samples[] = {
      {1, "  61.17 -150.00 \"Anchorage\"           # Alaska, USA           ",
       {61.17f, -150.0f, "Anchorage", MarkerAlignDefault}},
      {2, "  38.00   23.73 \"Athens\"              # Greece                ",
       {38.0f, 23.73f, "Athens", MarkerAlignDefault}},
      {3, "   33.4    44.4 \"Baghdad\"             # Iraq                  ",
       {33.4f, 44.4f, "Baghdad", MarkerAlignDefault}},
      {37, "  51.50   -0.17 \"London\"              # United Kingdom        ",
       {51.5f, -0.17f, "London", MarkerAlignDefault}},
      {63, " -33.92  151.17 \"Sydney\"              # Australia             ",
       {-33.92f, 151.17f, "Sydney", MarkerAlignDefault}},
      {75, "  90.00    0.00 \"North Pole\"          # North Pole            ",
       {90.0f, 0.0f, "North Pole", MarkerAlignDefault}},
      {76, " -90.00    0.00 \"South Pole\"          # South Pole            ",
       {-90.0f, 0.0f, "South Pole", MarkerAlignDefault}},
  };
  // Checked before the samples are indexed, the highest of which reads element 75.
  ASSERT_EQ(builtin_marker_count, 76);
  const LoadResult r = load_named("built-in");
  ASSERT_EQ(r.markers.size(), 76u);
  for (const Sample& s : samples) {
    // The stored text is compared to its last trailing blank, then the marker parsed from it, so a
    // changed comment shows up as well as a changed position.
    EXPECT_STREQ(builtin_marker_lines[s.line - 1], s.text);
    EXPECT_EQ(r.markers[s.line - 1], s.marker);
  }
}

TEST(BuiltinMarkers, EveryLineKeepsTheColumnLayout) {
  for (int i = 0; i < builtin_marker_count; ++i) {
    const std::string line = builtin_marker_lines[i];
    SCOPED_TRACE(line);
    // Stops this test before the fixed indices below could run past a shorter line.
    ASSERT_EQ(line.size(), 62u);
    // Numbers right-aligned in columns 1-7 and 9-15, each followed by a space.
    EXPECT_NE(line[6], ' ');
    // Indices count from 0: the latitude ends at index 6, the longitude fills 8 to 14, and 7 and
    // 15 are the blanks between.
    EXPECT_EQ(line[7], ' ');
    EXPECT_NE(line[14], ' ');
    EXPECT_EQ(line[15], ' ');
    // The quoted label fills 22 columns, then the comment.
    EXPECT_EQ(line[16], '"');
    // The search starts after the opening quote at 16. The closing quote may stand at 37 at the
    // latest, which leaves room for a label of 20 characters.
    const std::size_t close = line.find('"', 17);
    ASSERT_NE(close, std::string::npos);
    EXPECT_LT(close, 38u);
    // Only blanks may stand between the label and the comment. For "Anchorage" the closing quote
    // is at 26 and the next character that is not a blank is the # at 38.
    EXPECT_EQ(line.find_first_not_of(' ', close + 1), 38u);
    EXPECT_EQ(line.substr(38, 2), "# ");
    EXPECT_NE(line[40], ' ') << "the comment names a place";
  }
}

TEST(BuiltinMarkers, NullOrEmptyNameMeansBuiltIn) {
  // The cast gives both elements the type const char*. A bare nullptr has a type of its own, and
  // the element type of the braced list could not be deduced.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    const LoadResult r = load_named(name);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.markers.size(), 76u);
  }
}

// ------------------------------------------------------------ marker files

TEST(MarkerFileRead, ExampleLinesOfTheManualPage) {
  const LoadResult r = load_text(
      "    51.50   -0.17 \"London\"              # United Kingdom\n"
      "   -33.92  151.17 \"Sydney\" align=below\n");
  EXPECT_EQ(r.err, "");
  const std::vector<Marker> want = {{51.5f, -0.17f, "London", MarkerAlignDefault},
                                    {-33.92f, 151.17f, "Sydney", MarkerAlignBelow}};
  EXPECT_EQ(r.markers, want);
}

TEST(MarkerFileRead, LineNumbersCountEveryLineAndTheLastNeedsNoNewline) {
  // The header, the empty line and the blank line give no marker and no message but still count,
  // so the line with only two words is number 5. Commas and slashes separate words like blanks,
  // and the last line is ended by the end of the file.
  const LoadResult r = load_text(
      "# header\n"
      "\n"
      "  \t \n"
      "1 2 A\n"
      "1 2\n"
      "3,4/B align=left\n"
      "5 6 \"C D\"");
  EXPECT_EQ(r.err, "F, line 5: syntax error in required info\n");
  const std::vector<Marker> want = {{1, 2, "A", MarkerAlignDefault},
                                    {3, 4, "B", MarkerAlignLeft},
                                    {5, 6, "C D", MarkerAlignDefault}};
  EXPECT_EQ(r.markers, want);
}

// One line of a marker file and all that it should cause. A message and a marker can go together:
// a problem in the optional words comes after the marker was appended.
struct LineCase {
  const char* line;
  const char* message;  // expected after "F, line 1: ", or "" for none
  std::vector<Marker> markers;
};

class MarkerLine : public testing::TestWithParam<LineCase> {};

// The whole of standard error is compared, so a second message for the same line would fail the
// case too.
TEST_P(MarkerLine, MessageAndResult) {
  const LineCase& c = GetParam();
  const LoadResult r = load_text(std::string(c.line) + "\n");
  EXPECT_EQ(r.err, *c.message ? std::string("F, line 1: ") + c.message + "\n" : "");
  EXPECT_EQ(r.markers, c.markers);
}

// A short name for the tables below; the later tests use it as well.
constexpr MarkerAlign Default = MarkerAlignDefault;

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerLine,
    testing::Values(
        // Required info.
        LineCase{"10 20", "syntax error in required info", {}},
        LineCase{"10", "syntax error in required info", {}},
        LineCase{"north 20 X", "syntax error in required info", {}},
        LineCase{"10 east X", "syntax error in required info", {}},
        LineCase{"\"\" 20 X", "syntax error in required info", {}},
        LineCase{"12abc 34xyz X", "", {{12, 34, "X", Default}}},
        LineCase{"0 0 \"\"", "", {{0, 0, "", Default}}},
        // Ranges, bounds included; NaN and infinities refused.
        LineCase{"90.01 0 X", "latitude must be between -90 and 90", {}},
        LineCase{"-90.01 0 X", "latitude must be between -90 and 90", {}},
        LineCase{"0 180.5 X", "longitude must be between -180 and 180", {}},
        LineCase{"0 -180.5 X", "longitude must be between -180 and 180", {}},
        LineCase{"100 200 X", "latitude must be between -90 and 90", {}},
        LineCase{"nan 0 X", "latitude must be between -90 and 90", {}},
        LineCase{"inf 0 X", "latitude must be between -90 and 90", {}},
        LineCase{"0 -inf X", "longitude must be between -180 and 180", {}},
        LineCase{"0 nan X", "longitude must be between -180 and 180", {}},
        LineCase{"90 180 N", "", {{90, 180, "N", Default}}},
        LineCase{"-90 -180 S", "", {{-90, -180, "S", Default}}},
        // Optional info: the marker stays with the alignment set so far.
        LineCase{"0 0 X align=centre", "unrecognized alignment value", {{0, 0, "X", Default}}},
        LineCase{"0 0 X align=Left", "unrecognized alignment value", {{0, 0, "X", Default}}},
        LineCase{"0 0 X align=", "unrecognized alignment value", {{0, 0, "X", Default}}},
        LineCase{"0 0 X side=left", "unrecognized key in optional info", {{0, 0, "X", Default}}},
        LineCase{"0 0 X ALIGN=left", "unrecognized key in optional info", {{0, 0, "X", Default}}},
        LineCase{"0 0 X alignment=left", "unrecognized key in optional info",
                 {{0, 0, "X", Default}}},
        LineCase{"0 0 X =left", "unrecognized key in optional info", {{0, 0, "X", Default}}},
        LineCase{"0 0 X left", "syntax error in optional info", {{0, 0, "X", Default}}},
        LineCase{"0 0 X align=right", "", {{0, 0, "X", MarkerAlignRight}}},
        LineCase{"0 0 X align=above align=below", "", {{0, 0, "X", MarkerAlignBelow}}},
        LineCase{"0 0 X align=left align=centre", "unrecognized alignment value",
                 {{0, 0, "X", MarkerAlignLeft}}},
        LineCase{"0 0 X align=right side=left align=left", "unrecognized key in optional info",
                 {{0, 0, "X", MarkerAlignRight}}},
        LineCase{"0 0 X align=a=b", "unrecognized alignment value", {{0, 0, "X", Default}}},
        // The tokeniser's rules and its one message.
        LineCase{"0 0 \"Cape Horn", "unterminated string (missing \")",
                 {{0, 0, "Cape Horn", Default}}},
        LineCase{"0 0 \"New, York # x", "unterminated string (missing \")",
                 {{0, 0, "New, York # x", Default}}},
        LineCase{"1 2 \"a/b,c#d\" # note", "", {{1, 2, "a/b,c#d", Default}}},
        LineCase{"1 2 Rome#Italy", "", {{1, 2, "Rome", Default}}},
        LineCase{"# only a comment", "", {}},
        LineCase{" \t, /", "", {}}),
    orbvis_test::case_names([](const LineCase& c) { return std::string(c.line); }));

TEST(MarkerFileRead, TooLongLineIsCutAndTheNextKeepsItsNumber) {
  // The six characters "10 20 " and 1494 letters. The reader keeps 1023 of the 1500, so the label
  // has 1017 letters, and the reported length is what was kept, not what the file held.
  const std::string long_line = "10 20 " + std::string(1494, 'L');  // 1500 characters
  const LoadResult r = load_text(long_line + "\n0 0 X align=centre\n");
  EXPECT_EQ(r.err,
            "F, line 1: line exceeds maximum length\n"
            " (length = 1023)\n"
            "F, line 2: unrecognized alignment value\n");
  ASSERT_EQ(r.markers.size(), 2u);
  EXPECT_EQ(r.markers[0].label, std::string(1023 - 6, 'L'));
  EXPECT_EQ(r.markers[1].label, "X");
}

TEST(MarkerFileRead, LengthLimitIsExactlyOneThousandAndTwentyThree) {
  struct Case {
    std::size_t length;
    bool last;  // ended by the end of the file rather than a newline
  };
  // Both sides of the limit, each with both ways to end a line. With 1023 characters kept, a
  // newline or the end of the file is still a fitting line; one more character makes it too long.
  for (const Case c : {Case{1023, false}, Case{1023, true}, Case{1024, false}, Case{1024, true},
                       Case{5000, true}}) {
    SCOPED_TRACE(testing::Message() << c.length << (c.last ? " at end of file" : ""));
    // The prefix "1 2 " takes four characters of the length, so the longest label is 1023 - 4 =
    // 1019 characters.
    const std::string line = "1 2 " + std::string(c.length - 4, 'x');
    const LoadResult r = load_text(line + (c.last ? "" : "\n3 4 Y\n"));
    ASSERT_EQ(r.markers.size(), c.last ? 1u : 2u);
    EXPECT_EQ(r.markers[0].label.size(), std::min<std::size_t>(c.length, 1023) - 4);
    EXPECT_EQ(r.err, c.length > 1023
                         ? "F, line 1: line exceeds maximum length\n (length = 1023)\n"
                         : "");
  }
}

TEST(MarkerFileRead, LineWithNulByteIsRefused) {
  const LoadResult r = load_text(std::string("1 2 A\n3 4 B\0C\n5 6 C\n", 20));
  EXPECT_EQ(r.err, "F, line 2: line contains a NUL byte\n");
  const std::vector<Marker> want = {{1, 2, "A", Default}, {5, 6, "C", Default}};
  EXPECT_EQ(r.markers, want);
}

TEST(MarkerFileRead, MissingFileWarnsAndEmptiesTheList) {
  // Fills the list first, so that the empty result below proves the load cleared it before trying
  // to open the file.
  load_named("built-in");
  const LoadResult r = load_named("/nonexistent/orbvis-markers");
  EXPECT_EQ(r.err,
            "orbvis 1.1: warning - unable to open marker info file /nonexistent/orbvis-markers "
            "(No such file or directory)\n");
  EXPECT_TRUE(r.markers.empty());
  EXPECT_TRUE(marker_list.empty());
}

TEST(MarkerFileRead, DirectoryWarnsAndGivesAnEmptyList) {
  // A directory opens but its first read fails, so the warning says "read" where a missing file
  // gives "open". The reason comes from the errno saved at the failed read.
  const LoadResult r = load_named("/tmp");
  EXPECT_EQ(r.err, "orbvis 1.1: warning - unable to read marker info file /tmp (Is a directory)\n");
  EXPECT_TRUE(r.markers.empty());
}

// Files that are no marker list at all, or far too much of one: the read
// ends within its bounds with a few lines of messages.
TEST(MarkerFileRead, HostileFilesStayWithinTheirBounds) {
  std::string many_bad;
  // Forty bad lines against a limit of five shown messages: the other 35 are only counted.
  for (int i = 0; i < 40; i++) many_bad += "91 0 X\n";
  std::string many_markers;
  // The loop runs to 100000 inclusive, which makes 100001 markers. The reader appends the extra
  // one, notices the excess and takes it off again.
  for (int i = 0; i <= 100000; i++) many_markers += "1 2 M\n";
  // The last line ends in a carriage return with no newline after it, which must be dropped as
  // well. The line holding only a carriage return counts as empty.
  std::string crlf = "1 2 A align=left\r\n3 4 \"B C\"\r\n# note\r\n5 6 D\r\n\r\n7 8 E\r";
  // A single line longer than the whole file may be, so the byte bound is reached while the rest
  // of a too long line is being skipped.
  const std::string huge_line(17 * 1024 * 1024, 'x');
  // Exactly as many bytes as a file may hold, in comment lines: all of it
  // is read.
  const std::size_t bound = 16 * 1024 * 1024;
  // The loop adds comment lines of 100 bytes while five bytes stay free for the final "3 4 B".
  std::string full_file = "1 2 A\n";
  while (full_file.size() + 100 + 5 <= bound) full_file += std::string(99, '#') + "\n";
  // Fills the gap exactly. The loop stops at 6 + 167772 * 100 = 16777206 bytes, so four # and a
  // newline make 16777211, and the five bytes of the last marker reach 16777216. No byte is left
  // over, so no warning may appear.
  full_file += std::string(bound - 5 - full_file.size() - 1, '#') + "\n3 4 B";
  struct Case {
    const char* what;
    std::string bytes;
    // Exact text in exact order: line messages come during the read, the count of omitted ones and
    // the warnings about the file after it.
    std::string err;
    std::size_t markers;
  } cases[] = {
      {"CRLF line ends", crlf, "", 4},
      {"a handful of problems, then their count", many_bad,
       "F, line 1: latitude must be between -90 and 90\n"
       "F, line 2: latitude must be between -90 and 90\n"
       "F, line 3: latitude must be between -90 and 90\n"
       "F, line 4: latitude must be between -90 and 90\n"
       "F, line 5: latitude must be between -90 and 90\n"
       "F: 35 more problems left out\n",
       0},
      {"more markers than a file may hold", many_markers,
       "orbvis 1.1: warning - marker info file F holds more than 100000 markers: the rest is "
       "left out\n",
       100000},
      {"as many bytes as a file may hold", full_file, "", 2},
      {"more bytes than a file may hold", "1 2 A\n3 4 " + huge_line,
       "F, line 2: line exceeds maximum length\n (length = 1023)\n"
       "orbvis 1.1: warning - marker info file F is larger than 16 MB: the rest is left out\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadResult r = load_text(c.bytes);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.markers.size(), c.markers);
  }
  // The table checks only how many markers there are, so the CRLF text is loaded once more for its
  // labels and alignments: a carriage return left on "left" would make it an unknown value.
  const LoadResult r = load_text(crlf);
  const std::vector<Marker> want = {{1, 2, "A", MarkerAlignLeft},
                                    {3, 4, "B C", Default},
                                    {5, 6, "D", Default},
                                    {7, 8, "E", Default}};
  EXPECT_EQ(r.markers, want);
}

// Devices that never end: the read stops at the byte bound within a
// fraction of a second, with a few lines of messages.
TEST(MarkerFileRead, EndlessDevicesEndAtTheBound) {
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(device);
    // Loaded by name, since the device's own name is expected in the warning.
    const LoadResult r = load_named(device);
    // Random bytes give messages that cannot be predicted, so only their total size is bounded. At
    // most five line problems are shown, however many lines are bad.
    EXPECT_LT(r.err.size(), 2048u) << r.err;
    EXPECT_NE(r.err.find(std::string("warning - marker info file ") + device +
                         " is larger than 16 MB: the rest is left out\n"),
              std::string::npos)
        << r.err;
  }
}

// A file is read again only when it has changed: its line problems are
// reported once, not for every picture.
TEST(MarkerFileRead, UnchangedFileIsNotReadAgain) {
  MarkerFile file("1 2 A\n91 0 B\n");
  const std::string warning = "F, line 2: latitude must be between -90 and 90\n";
  // Loads the same file by the same path each time. load_text would write a new file for every
  // call and never meet the unchanged case.
  auto load = [&] {
    LoadResult r = load_named(file.path().c_str());
    r.err = replace_all(r.err, file.path(), "F");
    return r;
  };
  EXPECT_EQ(load().err, warning);
  // The stamp matches, so the load returns before clearing anything: no message is repeated, and
  // the marker is still there.
  EXPECT_EQ(load().err, "");
  EXPECT_EQ(load().markers.size(), 1u);
  // A change, here to the size, gives the new contents.
  std::FILE* f = std::fopen(file.path().c_str(), "a");
  ASSERT_NE(f, nullptr);
  // Six bytes more, from 13 to 19. The size is part of the stamp, so the change is noticed even
  // when the file times are too coarse to differ.
  std::fputs("3 4 C\n", f);
  // Closing writes out the buffered text, which must reach the file before the next load looks at
  // its size.
  std::fclose(f);
  const LoadResult changed = load();
  EXPECT_EQ(changed.err, warning);
  EXPECT_EQ(changed.markers.size(), 2u);
  // Another list in between is followed by a fresh read.
  load_named("built-in");
  // Loading the built-in list leaves the stamp in place but marks it as no longer describing the
  // list. Otherwise the unchanged file would be skipped here and the built-in markers kept.
  EXPECT_EQ(load().err, warning);
}

TEST(MarkerFileRead, ReloadReplacesTheList) {
  MarkerFile file("1 2 A\n3 4 B\n");
  load_named(file.path().c_str());
  // The file has not changed, so this load keeps the list as it is. Appending the lines a second
  // time would give four markers.
  const LoadResult r = load_named(file.path().c_str());
  EXPECT_EQ(r.markers.size(), 2u);
  EXPECT_EQ(marker_list.size(), 2u);
}

// -------------------------------------------------------------------- dump

struct DumpResult {
  // Stays -1 unless the dump ends through ProgramExit, so a missing exit cannot pass for status 0.
  int status = -1;
  std::vector<std::string> lines;  // standard output
  std::string err;
};

// Runs the dump and catches the exit it ends with as an exception. Both captures are ended after
// the catch, so that the output is collected and the streams are restored. The dump loads a list
// of its own and leaves the shared one alone.
DumpResult dump(const char* name) {
  DumpResult d;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    marker_list_dump(name);
  } catch (const ProgramExit& e) {
    d.status = e.status;
  }
  d.err = testing::internal::GetCapturedStderr();
  std::istringstream out(testing::internal::GetCapturedStdout());
  for (std::string line; std::getline(out, line);) d.lines.push_back(line);
  return d;
}

TEST(MarkerDump, BuiltInList) {
  const DumpResult d = dump("built-in");
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.err, "");
  // The header and 76 markers, so lines[n] is the marker of built-in line n.
  ASSERT_EQ(d.lines.size(), 77u);
  EXPECT_EQ(d.lines[0], "# orbvis marker data from \"built-in\":");
  // The longitude is printed one column wider than in the stored lines, hence two blanks before
  // -150.00.
  EXPECT_EQ(d.lines[1], "  61.17  -150.00 \"Anchorage\"");
  EXPECT_EQ(d.lines[2], "  38.00    23.73 \"Athens\"");
  EXPECT_EQ(d.lines[3], "  33.40    44.40 \"Baghdad\"");
  EXPECT_EQ(d.lines[37], "  51.50    -0.17 \"London\"");
  EXPECT_EQ(d.lines[76], " -90.00     0.00 \"South Pole\"");
  // The default alignment is printed as nothing at all, which reads back as the default.
  for (const std::string& line : d.lines) EXPECT_EQ(line.find("align"), std::string::npos);
}

TEST(MarkerDump, FileWithAlignmentsReadsBackTheSame) {
  MarkerFile file(
      "1.5 -2.25 \"One, two\" align=left\n"
      "-3 4 Three align=right\n"
      "5 6 Five align=above\n"
      "bad line\n"
      "-7.125 179.999 Seven align=below\n"
      "8 -9 Eight\n");
  const DumpResult d = dump(file.path().c_str());
  EXPECT_EQ(d.status, 0);
  // The bad line is reported and leaves no trace in the dump, so five of the six lines come out.
  EXPECT_EQ(d.err, file.path() + ", line 4: syntax error in required info\n");
  const std::vector<std::string> want = {
      "# orbvis marker data from \"" + file.path() + "\":",
      "   1.50    -2.25 \"One, two\" align=left",
      "  -3.00     4.00 \"Three\" align=right",
      "   5.00     6.00 \"Five\" align=above",
      "  -7.12   180.00 \"Seven\" align=below",
      "   8.00    -9.00 \"Eight\"",
  };
  EXPECT_EQ(d.lines, want);

  // The dump is itself a marker file.
  std::string text;
  // The header starts with #, so it is read back as a comment. The quotes around each label keep
  // the comma and the blank in "One, two" from splitting it.
  for (const std::string& line : d.lines) text += line + "\n";
  const LoadResult again = load_text(text);
  EXPECT_EQ(again.err, "");
  ASSERT_EQ(again.markers.size(), 5u);
  // Two decimals hold 1.5 and -2.25 exactly, so the whole marker can be compared. The fourth
  // marker was rounded to -7.12 and 180.00, the latter just inside the allowed range, so only its
  // alignment is checked.
  EXPECT_EQ(again.markers[0], (Marker{1.5f, -2.25f, "One, two", MarkerAlignLeft}));
  EXPECT_EQ(again.markers[3].align, MarkerAlignBelow);
}

TEST(MarkerDump, MissingFileGivesHeaderOnly) {
  const DumpResult d = dump("/nonexistent/orbvis-markers");
  // A file that cannot be opened is only a warning: the header was printed before the load, and
  // the run still ends with success.
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.err,
            "orbvis 1.1: warning - unable to open marker info file /nonexistent/orbvis-markers "
            "(No such file or directory)\n");
  const std::vector<std::string> want = {
      "# orbvis marker data from \"/nonexistent/orbvis-markers\":"};
  EXPECT_EQ(d.lines, want);
}

}  // namespace
}  // namespace orbvis
