// Which satellites a name picks: the catalogue number, the whole name in
// any case, else the first with that name before a parenthesised part or
// inside one; and one warning per satellite and run.
#include "astro/satellite_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbvis {
namespace {

std::vector<Satellite> fleet() {
  std::vector<Satellite> all;
  const std::pair<const char*, int> sets[] = {
      {"ISS (ZARYA)", 25544}, {"ISS (NAUKA)", 49044}, {"ISS DEB", 47853},
      {"NOAA 15", 25338},     {"NOAA 19", 33591},     {"", 20580},
      {"noaa 15", 99999}};
  for (const auto& [name, number] : sets) {
    Satellite s;
    s.name = name;
    s.catalog_number = number;
    all.push_back(s);
  }
  return all;
}

TEST(SatelliteNames, WhatAWordPicks) {
  const std::vector<Satellite> all = fleet();
  const struct {
    const char* word;
    std::vector<std::size_t> picked;
  } cases[] = {
      {"25544", {0}},        {"20580", {5}},      {"025544", {0}},   {"1", {}},
      {"ISS", {0}},          {"iss (nauka)", {1}}, {"ZARYA", {0}},    {"NAUKA", {1}},
      {"ISS DEB", {2}},      {"NOAA 15", {3, 6}}, {"NOAA", {}},      {"NOAA 1", {}},
      {"all", {0, 1, 2, 3, 4, 5, 6}},             {"HST", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(satellites_named(all, c.word), c.picked) << c.word;
}

TEST(SatelliteCatalog, WarnsOncePerSatelliteAndRun) {
  // The test set far from its epoch: one warning however often it is asked.
  CatalogSatellite s;
  TleSet set{};
  int bad = 0;
  ASSERT_EQ(tle_parse("1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992",
                      "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614", true,
                      set, bad),
            nullptr);
  set.name = "ISS (ZARYA)";
  s.sat = satellite_from_set(set);
  const CatalogSatellite copy = s;
  testing::internal::CaptureStderr();
  for (int k = 0; k < 3; ++k) catalog_ground_point(k == 1 ? copy : s, 1516483995 + 30 * 86400 + k);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("are of 2018-01-20, 30 days before"), err.rfind("are of 2018-01-20, 30 days before"));
  EXPECT_NE(err.find("are of 2018-01-20, 30 days before"), std::string::npos) << err;
  // Within 14 days: none.
  CatalogSatellite fresh;
  fresh.sat = s.sat;
  testing::internal::CaptureStderr();
  catalog_ground_point(fresh, 1516483995 + 13 * 86400);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace orbvis
