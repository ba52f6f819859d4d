// Two-line element sets: the fields in the model's units, the checksum,
// the Alpha-5 catalogue numbers, and every refusal with its line.
#include "astro/tle.h"

#include <gtest/gtest.h>

#include <string>

namespace orbvis {
namespace {

const std::string l1 = "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992";
const std::string l2 = "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614";

// `line` with `text` at column `col` (1-based) and its checksum made good.
std::string with(std::string line, std::size_t col, const std::string& text) {
  // Overwrites as many columns as `text` has characters, so a text that ends before column 69
  // keeps the line at 69 columns and the other fields in place.
  line.replace(col - 1, text.size(), text);
  // Index 68 is column 69. Without a matching digit here, a changed field would be refused for its
  // checksum before its own check was reached.
  line[68] = static_cast<char>('0' + tle_checksum(line));
  return line;
}

TEST(Tle, FieldsInTheModelsUnits) {
  TleSet set{};
  // Starts at -1 so that the 0 expected below must have been written by tle_parse itself.
  int bad = -1;
  ASSERT_EQ(tle_parse(l1, l2, true, set, bad), nullptr);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(set.catalog_number, 25544);
  const MeanElements& e = set.elements;
  // 2018-01-20 21:33:14.84 UTC.
  EXPECT_NEAR(tle_epoch_unix(e), 1516483994.841216, 1e-3);
  EXPECT_DOUBLE_EQ(e.inclination, 51.6424 * 0.017453292519943295);
  EXPECT_DOUBLE_EQ(e.raan, 32.9776 * 0.017453292519943295);
  // The field has no decimal point: 0003646 is read as 0.0003646.
  EXPECT_DOUBLE_EQ(e.eccentricity, 0.0003646);
  // Revolutions per day become radians per minute, 1440 minutes to the day: 15.5419 turns give
  // about 0.0678.
  EXPECT_DOUBLE_EQ(e.mean_motion, 15.54190080 * 6.283185307179586 / 1440);
  EXPECT_DOUBLE_EQ(e.bstar, 0.38550e-4);
  EXPECT_EQ(tle_checksum(l1), 2);
  EXPECT_EQ(tle_checksum(l2), 4);
}

// Two-digit years from 57 on belong to the 1900s and those up to 56 to the 2000s. Days count from
// 1, so 366.5 is noon on the last day of a leap year.
TEST(Tle, EpochYearsAndDragForms) {
  const struct {
    std::string year_day;  // columns 19 to 32
    double unix_time;
  } epochs[] = {
      {"57001.00000000", -410227200},  // 1957-01-01
      {"56366.50000000", 2745489600},  // 2056-12-31 12:00
      {"00001.00000000", 946684800},   // 2000-01-01
  };
  for (const auto& c : epochs) {
    TleSet set{};
    int bad = 0;
    ASSERT_EQ(tle_parse(with(l1, 19, c.year_day), l2, true, set, bad), nullptr) << c.year_day;
    EXPECT_NEAR(tle_epoch_unix(set.elements), c.unix_time, 1e-3) << c.year_day;
  }
  // Five digits follow an implied decimal point, then a signed power of ten: 10000+1 is 0.10000
  // times 10, which is 1. A blank field reads as 0.
  const struct {
    std::string field;  // columns 54 to 61
    double bstar;
  } drags[] = {{"-11606-4", -0.11606e-4}, {" 10000+1", 1.0}, {"        ", 0.0}, {"+00000-0", 0.0}};
  for (const auto& c : drags) {
    TleSet set{};
    int bad = 0;
    ASSERT_EQ(tle_parse(with(l1, 54, c.field), l2, true, set, bad), nullptr) << c.field;
    EXPECT_DOUBLE_EQ(set.elements.bstar, c.bstar) << c.field;
  }
}

TEST(Tle, AlphaFiveCatalogueNumbers) {
  const struct {
    std::string field;
    int number;
  } cases[] = {{"A0000", 100000}, {"H9999", 179999}, {"J0001", 180001}, {"P1234", 231234}, {"Z9999", 339999}};
  for (const auto& c : cases) {
    TleSet set{};
    int bad = 0;
    // Both lines get the number, since a set whose lines disagree is refused.
    ASSERT_EQ(tle_parse(with(l1, 3, c.field), with(l2, 3, c.field), true, set, bad), nullptr) << c.field;
    EXPECT_EQ(set.catalog_number, c.number);
  }
  TleSet set{};
  int bad = 0;
  EXPECT_NE(tle_parse(with(l1, 3, "I0000"), with(l2, 3, "I0000"), true, set, bad), nullptr);
}

// Cases that use `with` carry a good checksum, so the field itself is what gets refused. The line
// starting with "3" keeps its old digit, yet must be reported for its shape, which shows that the
// shape is checked before the checksum.
TEST(Tle, RefusalsNameTheLine) {
  const struct {
    std::string a, b;
    int line;
    const char* message;
  } cases[] = {
      {l1.substr(0, 68), l2, 1, "line 1 of the set is not 69 columns starting with \"1 \""},
      {"3" + l1.substr(1), l2, 1, "line 1 of the set is not 69 columns starting with \"1 \""},
      {with(l1, 9, "X"), l2, 1, "line 1 of the set has characters between its fields"},
      {l1.substr(0, 68) + "0", l2, 1, "checksum of line 1 is wrong"},
      {with(l1, 21, "400.00000000"), l2, 1, "bad epoch day"},
      {with(l1, 19, "x8"), l2, 1, "bad epoch year"},
      {with(l1, 54, " 3855x-4"), l2, 1, "bad drag term (B*)"},
      {l1, l2.substr(0, 68) + "0", 2, "checksum of line 2 is wrong"},
      {l1, with(l2, 3, "25545"), 2, "lines 1 and 2 are of different satellites"},
      {l1, with(l2, 9, "181.0000"), 2, "bad inclination"},
      {l1, with(l2, 18, "-32.9776"), 2, "bad right ascension of the node"},
      {l1, with(l2, 27, "00-3646"), 2, "bad eccentricity"},
      {l1, with(l2, 53, "00.00000000"), 2, "bad mean motion"},
      {l1, with(l2, 44, "  nan   "), 2, "bad mean anomaly"},
  };
  for (const auto& c : cases) {
    TleSet set{};
    int bad = 0;
    const char* problem = tle_parse(c.a, c.b, true, set, bad);
    // Stops the test on null, before the message is compared.
    ASSERT_NE(problem, nullptr) << c.message;
    EXPECT_STREQ(problem, c.message);
    EXPECT_EQ(bad, c.line) << c.message;
  }
  // Without the checksums, a wrong one passes.
  TleSet set{};
  int bad = 0;
  EXPECT_EQ(tle_parse(l1.substr(0, 68) + "0", l2, false, set, bad), nullptr);
}

}  // namespace
}  // namespace orbvis
