// The coastlines of close views against GSHHG high: land in the program's
// 1024 x 1024 pictures of five coasts at -mag 1, 4, 16 and 64, and in three
// Mercator maps (the world, and two close views), measured against
// reference masks that GMT made from GSHHG high
// (tools/coast/make_land_masks.py), as the intersection over the union of
// the land pixels.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

constexpr int size = 1024;

// A gzip-compressed 1-bit PBM (P4) of size x size pixels; 1 is land.
std::vector<bool> read_mask(const std::string& path) {
  std::vector<bool> mask;
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return mask;
  std::string data;
  char buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
  gzclose(f);
  const std::string header = "P4\n" + std::to_string(size) + " " + std::to_string(size) + "\n";
  if (data.compare(0, header.size(), header) != 0 || data.size() != header.size() + size * size / 8)
    return mask;
  mask.resize(size * size);
  for (std::size_t i = 0; i < mask.size(); ++i)
    mask[i] = (static_cast<uint8_t>(data[header.size() + i / 8]) >> (7 - i % 8)) & 1;
  return mask;
}

struct Coast {
  std::string name;  // of the mask file, without the magnification
  const char* pos;
  int mag;
  bool mercator;
};

class CoastIoU : public testing::TestWithParam<Coast> {};

TEST_P(CoastIoU, LandMatchesGshhgHigh) {
  const Coast& c = GetParam();
  const std::vector<bool> ref =
      read_mask(std::string(orbvis_test::source_dir()) + "/tests/data/coast/" + c.name + "_" +
                std::to_string(c.mag) + ".pbm.gz");
  std::vector<std::string> args = {"-ppm", "-size", "1024,1024", "-pos", c.pos, "-nostars",
                                   "-noshade", "-mag", std::to_string(c.mag)};
  if (c.mercator) args.insert(args.end(), {"-proj", "merc"});
  ASSERT_EQ(ref.size(), std::size_t(size) * size) << "no reference mask";
  const auto r = orbvis_test::run_orbvis(args);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.out.size(), 3u * size * size);
  const uint8_t* px =
      reinterpret_cast<const uint8_t*>(r.out.data()) + r.out.size() - 3 * size * size;
  int64_t both = 0, either = 0;
  for (int i = 0; i < size * size; ++i) {
    // Flat colours: land is green, water blue, space black.
    const bool land = px[3 * i + 1] > px[3 * i + 2];
    both += land && ref[i];
    either += land || ref[i];
  }
  ASSERT_GT(either, 0);
  const double iou = static_cast<double>(both) / either;
  RecordProperty("iou", std::to_string(iou));
  std::printf("%s -mag %d: land IoU %.4f\n", c.name.c_str(), c.mag, iou);
  EXPECT_GE(iou, 0.97);
}

std::vector<Coast> coasts() {
  const std::pair<const char*, const char*> places[] = {{"norway", "fixed,61,6"},
                                                        {"aegean", "fixed,38,24"},
                                                        {"japan", "fixed,36,138"},
                                                        {"chesapeake", "fixed,38,-76"},
                                                        {"great_lakes", "fixed,45,-83"}};
  std::vector<Coast> v;
  for (const auto& [name, pos] : places)
    for (int mag : {1, 4, 16, 64}) v.push_back({name, pos, mag, false});
  v.push_back({"world_merc", "fixed,0,0", 1, true});
  v.push_back({"norway_merc", "fixed,61,6", 16, true});
  v.push_back({"aegean_merc", "fixed,38,24", 64, true});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Coasts, CoastIoU, testing::ValuesIn(coasts()),
                         [](const testing::TestParamInfo<Coast>& info) {
                           return info.param.name + "_mag" + std::to_string(info.param.mag);
                         });

}  // namespace
