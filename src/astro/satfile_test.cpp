// Satellite files read from memory: the two- and three-line forms, the
// line ends, every line problem (reported with its line, the set left
// out, the reading going on), and the bounds on what one file may give.
#include "astro/satfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_names.h"

namespace orbvis {
namespace {

// Two real-looking pairs of 69 columns with correct checksums, stored without line ends so that
// each case can add its own. The cases below cut and alter them by column, so their lengths and
// last digits matter.
const std::string iss_1 = "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992";
const std::string iss_2 = "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614";
const std::string hst_1 = "1 20580U 90037B   18020.43993022  .00000491  00000-0  19169-4 0  9991";
const std::string hst_2 = "2 20580  28.4708  11.7463 0002625 356.7372 136.7243 15.08965836323135";

// The sets and the captured standard error of one reading, kept together because a problem has to
// show in both.
struct Read {
  std::vector<TleSet> sets;
  std::string err;
};

Read read_text(const std::string& bytes) {
  Read r;
  // fmemopen takes a writable buffer and reads from it without copying, so this copy has to live
  // until the stream is closed.
  std::string copy = bytes;
  std::FILE* stream = fmemopen(copy.data(), copy.size(), "r");
  testing::internal::CaptureStderr();
  // fmemopen may refuse a buffer of size zero, so an empty temporary file stands for the empty
  // text.
  if (copy.empty())
    stream = std::tmpfile();
  r.sets = satfile_read(stream, "F");
  r.err = testing::internal::GetCapturedStderr();
  std::fclose(stream);
  return r;
}

// Catalogue numbers and names of what was read.
std::string summary(const std::vector<TleSet>& sets) {
  // One "number=name;" per set in reading order, so a set without a name shows as "25544=;".
  std::string s;
  for (const TleSet& t : sets) s += std::to_string(t.catalog_number) + "=" + t.name + ";";
  return s;
}

struct FileCase {
  const char* what;
  std::string bytes;
  std::string want_sets;
  std::string want_err;  // the messages, without the program's warning prefix
};

class SatFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(SatFileTest, ReadsSetsAndReportsProblems) {
  const FileCase& c = GetParam();
  const Read r = read_text(c.bytes);
  EXPECT_EQ(summary(r.sets), c.want_sets);
  // The warning prefix carries the version; compare what follows it.
  std::string err = r.err;
  // Each pass shortens one prefix, from "orbvis " through ": warning - " (12 characters), to "W:
  // ". The replacement no longer contains the searched word, so the loop moves on, and the break
  // ends it when the word appears without a warning after it.
  for (std::size_t at; (at = err.find("orbvis ")) != std::string::npos;) {
    const std::size_t colon = err.find(": warning - ", at);
    if (colon == std::string::npos) break;
    err.replace(at, colon + 12 - at, "W: ");
  }
  EXPECT_EQ(err, c.want_err);
}

// Only column 69, the checksum digit, is changed: 2 becomes 3 here and 5 becomes 0 in the next
// line. The rest stays valid, so nothing but the checksum can be the reason for refusal.
const std::string bad_sum_1 = iss_1.substr(0, 68) + "3";
const std::string bad_sum_2 = hst_2.substr(0, 68) + "0";

// Some cases depend on exact counts. "shifted_column" puts a blank after 8 columns and drops the
// last one, 8 + 1 + 60 = 69, so the length passes and the misplaced fields are what is caught.
// "short_line" is refused by tle_parse, "long_line" already by satfile_read. In "stray_text" the
// second name replaces the first, which is reported. "missing_line_1" also loses its name, so the
// next set has none. "many_problems" has seven stray lines: five are shown and two only counted.
INSTANTIATE_TEST_SUITE_P(
    Files, SatFileTest,
    testing::Values(
        FileCase{"three_line", "ISS (ZARYA)\n" + iss_1 + "\n" + iss_2 + "\nHST\n" + hst_1 + "\n" + hst_2 + "\n",
                 "25544=ISS (ZARYA);20580=HST;", ""},
        FileCase{"two_line_no_final_newline", iss_1 + "\n" + iss_2 + "\n" + hst_1 + "\n" + hst_2,
                 "25544=;20580=;", ""},
        FileCase{"space_track_3le_crlf_trailing_blanks",
                 "0 ISS (ZARYA)  \r\n" + iss_1 + "  \r\n" + iss_2 + "\r\n", "25544=ISS (ZARYA);", ""},
        FileCase{"blank_line_parts_name_from_set", "ISS\n\n" + iss_1 + "\n" + iss_2 + "\n", "25544=;", ""},
        FileCase{"bad_checksum_line_1", "ISS\n" + bad_sum_1 + "\n" + iss_2 + "\nHST\n" + hst_1 + "\n" + hst_2 + "\n",
                 "20580=HST;", "F, line 2: checksum of line 1 is wrong: set left out\n"},
        FileCase{"bad_checksum_line_2", "ISS\n" + iss_1 + "\n" + iss_2 + "\nHST\n" + hst_1 + "\n" + bad_sum_2 + "\n",
                 "25544=ISS;", "F, line 6: checksum of line 2 is wrong: set left out\n"},
        FileCase{"shifted_column", "ISS\n" + iss_1 + "\n" + iss_2.substr(0, 8) + " " + iss_2.substr(8, 60) + "\n",
                 "", "F, line 3: line 2 of the set has characters between its fields: set left out\n"
                     "W: satellite file F holds no element sets\n"},
        FileCase{"short_line", iss_1.substr(0, 60) + "\n" + iss_2 + "\n" + hst_1 + "\n" + hst_2 + "\n", "20580=;",
                 "F, line 1: line 1 of the set is not 69 columns starting with \"1 \": set left out\n"},
        FileCase{"long_line", iss_1 + "x\n" + iss_2 + "\n", "",
                 "F, line 1: line 1 of the set is longer than 69 columns: set left out\n"
                 "W: satellite file F holds no element sets\n"},
        FileCase{"different_satellites", iss_1 + "\n" + hst_2 + "\n", "",
                 "F, line 2: lines 1 and 2 are of different satellites: set left out\n"
                 "W: satellite file F holds no element sets\n"},
        FileCase{"missing_line_2", "ISS\n" + iss_1 + "\nHST\n" + hst_1 + "\n" + hst_2 + "\n", "20580=HST;",
                 "F, line 2: element set without its line 2: left out\n"},
        FileCase{"missing_line_1", "ISS\n" + iss_2 + "\n" + hst_1 + "\n" + hst_2 + "\n", "20580=;",
                 "F, line 2: line 2 of an element set without its line 1: left out\n"},
        FileCase{"stray_text", "hello\nworld\n" + iss_1 + "\n" + iss_2 + "\n", "25544=world;",
                 "F, line 1: line is neither a name nor part of an element set\n"},
        FileCase{"nul_byte", "IS" + std::string(1, '\0') + "S\n" + iss_1 + "\n" + iss_2 + "\n", "25544=;",
                 "F, line 1: line contains a NUL byte\n"},
        FileCase{"line_too_long", std::string(2000, 'x') + "\n" + iss_1 + "\n" + iss_2 + "\n", "25544=;",
                 "F, line 1: line exceeds maximum length\n"},
        FileCase{"empty", "", "", "W: satellite file F holds no element sets\n"},
        FileCase{"many_problems",
                 "2 a\n2 b\n2 c\n2 d\n2 e\n2 f\n2 g\n" + iss_1 + "\n" + iss_2 + "\n", "25544=;",
                 "F, line 1: line 2 of an element set without its line 1: left out\n"
                 "F, line 2: line 2 of an element set without its line 1: left out\n"
                 "F, line 3: line 2 of an element set without its line 1: left out\n"
                 "F, line 4: line 2 of an element set without its line 1: left out\n"
                 "F, line 5: line 2 of an element set without its line 1: left out\n"
                 "F: 2 more problems left out\n"}),
    orbvis_test::case_names([](const FileCase& c) { return std::string(c.what); }));

TEST(SatFileLimits, AFileGivesAtMostTheStatedNumberOfSets) {
  std::string bytes;
  // The loop runs to and including the limit, making 100001 sets. They are all of one satellite,
  // which is fine because reading does not merge. Each takes 2 * 70 = 140 bytes, about 14.0
  // million in all, below the 16777216 of the byte limit, so the limit on sets is the one reached.
  for (std::size_t i = 0; i <= satfile_max_sets; ++i) bytes += iss_1 + "\n" + iss_2 + "\n";
  ASSERT_LT(bytes.size(), static_cast<std::size_t>(satfile_max_bytes));
  const Read r = read_text(bytes);
  EXPECT_EQ(r.sets.size(), satfile_max_sets);
  EXPECT_NE(r.err.find("satellite file F holds more than 100000 element sets: the rest is left out"),
            std::string::npos);
}

TEST(SatFileLimits, AFileGivesAtMostTheStatedNumberOfBytes) {
  // Sets, then blank lines past the bound, then a set that is not read.
  std::string bytes = iss_1 + "\n" + iss_2 + "\n";
  // The first set takes 140 bytes of the budget, so reading stops 140 blank lines before the end
  // of this filler. The second set is never reached, and the character found past the budget
  // brings the warning.
  bytes += std::string(static_cast<std::size_t>(satfile_max_bytes), '\n');
  bytes += hst_1 + "\n" + hst_2 + "\n";
  const Read r = read_text(bytes);
  EXPECT_EQ(summary(r.sets), "25544=;");
  EXPECT_NE(r.err.find("satellite file F is larger than 16 MB: the rest is left out"),
            std::string::npos);
}

TEST(SatFileLoad, AMissingFileIsAWarning) {
  testing::internal::CaptureStderr();
  const std::vector<TleSet> sets = satfile_load("/nonexistent/sats.tle");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(sets.empty());
  EXPECT_NE(err.find("unable to open satellite file /nonexistent/sats.tle (No such file or directory)"),
            std::string::npos);
  testing::internal::CaptureStderr();
  // A directory can be opened but not read, so this reaches the read error after the loop instead
  // of the failure to open.
  EXPECT_TRUE(satfile_load("/").empty());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unable to read satellite file /"),
            std::string::npos);
}

TEST(SatFileMerge, ASatelliteKeepsItsLatestSet) {
  const Read old_iss = read_text("ISS old\n" + iss_1 + "\n" + iss_2 + "\n");
  // The same satellite a day later.
  std::string later_1 = iss_1;
  // Index 22 is the last digit of the day in the epoch: 18020 becomes 18021.
  later_1[22] = '1';
  // The changed day raises the digit sum by one, so column 69 has to follow, from 2 to 3, or
  // tle_parse would refuse the line.
  later_1[68] = static_cast<char>('0' + tle_checksum(later_1));
  const Read new_iss = read_text("ISS new\n" + later_1 + "\n" + iss_2 + "\nHST\n" + hst_1 + "\n" + hst_2 + "\n");
  // Newest first: the older set meets a later epoch and is ignored.
  std::vector<TleSet> all;
  satfile_merge(all, new_iss.sets);
  satfile_merge(all, old_iss.sets);
  EXPECT_EQ(summary(all), "25544=ISS new;20580=HST;");
  // Oldest first: the newer set replaces the old one in its place and HST is appended after it, so
  // both orders end in the same list.
  std::vector<TleSet> other;
  satfile_merge(other, old_iss.sets);
  satfile_merge(other, new_iss.sets);
  EXPECT_EQ(summary(other), "25544=ISS new;20580=HST;");
}

}  // namespace
}  // namespace orbvis
