// The satellites' lines in pixels: pieces that end on the globe's limb
// where the line goes behind it, that end on one edge of a map and go on
// from the other where the line crosses it, and that break where the
// model gave no point.
#include "overlay/satellites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/settings.h"
#include "scan/view.h"

namespace orbvis {
namespace {

using Pieces = std::vector<std::vector<PixelPoint>>;

// A 400 x 400 picture (maps 800 x 400) seen from (0, 0).
ViewFrame view(Projection proj) {
  Settings settings;
  settings.proj = proj;
  settings.wdth = proj == ProjectionOrthographic ? 400 : 800;
  settings.hght = 400;
  settings.mag = 1;
  return make_view_frame(settings, 0, 0, 0);
}

Pieces line(const std::vector<double>& lat, const std::vector<double>& lon, Projection proj) {
  Pieces out;
  add_ground_line(view(proj), lat, lon, proj, out);
  return out;
}

TEST(SatelliteLines, GlobeLineEndsOnTheLimb) {
  // Along the equator from 120 W to 120 E: seen from 90 W to 90 E only,
  // one piece from limb to limb (radius 198 around 200, 200).
  std::vector<double> lat, lon;
  for (int l = -120; l <= 120; l += 10) {
    lat.push_back(0);
    lon.push_back(l);
  }
  const Pieces p = line(lat, lon, ProjectionOrthographic);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NEAR(p[0].front().x, 2, 1);
  EXPECT_NEAR(p[0].back().x, 398, 1);
  EXPECT_NEAR(p[0].front().y, 200, 1);
  // Wholly behind: nothing.
  EXPECT_TRUE(line({10, 20}, {170, 175}, ProjectionOrthographic).empty());
  // Out from behind, back behind: one piece with both ends on the limb.
  const Pieces through = line({0, 0, 0, 0}, {-100, -30, 30, 100}, ProjectionOrthographic);
  ASSERT_EQ(through.size(), 1u);
  EXPECT_EQ(through[0].size(), 4u);
}

TEST(SatelliteLines, MapLineGoesOnFromTheOtherEdge) {
  for (Projection proj : {ProjectionMercator, ProjectionCylindrical}) {
    // Eastward over the date line at the equator: to the right edge, then
    // on from the left one, at the same height.
    const Pieces p = line({0, 0, 0}, {160, 175, -170}, proj);
    ASSERT_EQ(p.size(), 2u) << proj;
    EXPECT_GE(p[0].back().x, 799);
    EXPECT_LE(p[1].front().x, 1);
    EXPECT_EQ(p[0].back().y, p[1].front().y);
    // Westward too.
    const Pieces w = line({10, 10}, {-175, 175}, proj);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_LE(w[0].back().x, 1);
    EXPECT_GE(w[1].front().x, 799);
  }
}

TEST(SatelliteLines, NoPointBreaksTheLine) {
  const Pieces p = line({0, 1, NAN, 3, 4}, {0, 5, 10, 15, 20}, ProjectionCylindrical);
  EXPECT_EQ(p.size(), 2u);
  // A single point is no line.
  EXPECT_TRUE(line({0, NAN, 3}, {0, 5, 10}, ProjectionCylindrical).empty());
}

}  // namespace
}  // namespace orbvis
