// The view rotation, the frame's scale and origin, and the map projections'
// v, including the far-off value that stands for the poles.
#include "scan/view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scan/scan_test_support.h"

namespace orbvis {
namespace {

using testing_support::latlon;
using testing_support::Vec3;

// A picture's settings and view, and the view's arithmetic.
class ViewFixture : public testing_support::ScanFixture {
 protected:
  ViewVec view_rotate(double x, double y, double z) const {
    return orbvis::view_rotate(view_frame, x, y, z);
  }
  double pixel_x(double u) const { return orbvis::pixel_x(view_frame, u); }
  double pixel_y(double v) const { return orbvis::pixel_y(view_frame, v); }
  ViewVec rotate_latlon(double lat, double lon) const {
    const Vec3 p = latlon(lat, lon);
    return view_rotate(p.x, p.y, p.z);
  }
};
class ViewRotation : public ViewFixture {};
class ViewFrameSetup : public ViewFixture {};

TEST_F(ViewRotation, IdentityViewKeepsPointsAndCentresOrigin) {
  set_picture(ProjectionOrthographic, 640, 480, 1);
  setup_view_frame();
  const ViewVec c = view_rotate(0, 0, 1);
  EXPECT_EQ(c.X, 0);
  EXPECT_EQ(c.Y, 0);
  EXPECT_EQ(c.Z, 1);
  EXPECT_EQ(pixel_x(c.X), 320);
  EXPECT_EQ(pixel_y(c.Y), 240);
  // East is to the right, north is up.
  const ViewVec e = view_rotate(1, 0, 0);
  EXPECT_EQ(e.X, 1);
  const ViewVec n = view_rotate(0, 1, 0);
  EXPECT_EQ(n.Y, 1);
}

TEST_F(ViewRotation, ViewingPositionGoesToCentre) {
  struct Case {
    double lat, lon;
  };
  for (const Case c : {Case{90, 0}, Case{30, 40}, Case{-60, -135}, Case{10, 179}}) {
    SCOPED_TRACE(testing::Message() << c.lat << "," << c.lon);
    set_picture(ProjectionOrthographic, 100, 100, 1);
    settings.view_lat = c.lat;
    settings.view_lon = c.lon;
    setup_view_frame();
    const ViewVec v = rotate_latlon(c.lat, c.lon);
    EXPECT_NEAR(v.X, 0, 1e-15);
    EXPECT_NEAR(v.Y, 0, 1e-15);
    EXPECT_NEAR(v.Z, 1, 1e-15);
    // A point a little north of the centre lies above it in the picture,
    // one a little east lies to its right (away from the poles).
    if (c.lat < 80) {
      EXPECT_GT(rotate_latlon(c.lat + 1, c.lon).Y, 0);
      EXPECT_GT(rotate_latlon(c.lat, c.lon + 1).X, 0);
    }
  }
}

TEST_F(ViewRotation, QuarterTurnMovesRightToUp) {
  set_picture(ProjectionOrthographic, 100, 100, 1);
  settings.rot = 90;
  setup_view_frame();
  const ViewVec v = rotate_latlon(0, 30);  // to the right without rotation
  EXPECT_NEAR(v.X, 0, 1e-15);
  EXPECT_NEAR(v.Y, std::sin(30 * deg_to_rad), 1e-15);
  EXPECT_LT(pixel_y(v.Y), view_frame.origin_y);  // up in the picture
}

TEST_F(ViewFrameSetup, ScaleAndOrigin) {
  struct Case {
    Projection proj;
    int wdth, hght, shift_x, shift_y;
    double mag;
    double pixels_per_unit, origin_x, origin_y;
  };
  const Case cases[] = {
      {ProjectionOrthographic, 640, 480, 0, 0, 1, 237.6, 320, 240},
      {ProjectionOrthographic, 100, 300, 0, 0, 2, 99, 50, 150},
      {ProjectionMercator, 640, 480, 0, 0, 1, 640 / two_pi, 320, 240},
      {ProjectionCylindrical, 640, 480, 0, 0, 0.5, 320 / two_pi, 320, 240},
      {ProjectionOrthographic, 513, 201, -7, 12, 1, 99.495, 249.5, 112.5},
  };
  for (const Case& c : cases) {
    set_picture(c.proj, c.wdth, c.hght, c.mag);
    settings.shift_x = c.shift_x;
    settings.shift_y = c.shift_y;
    setup_view_frame();
    EXPECT_NEAR(view_frame.pixels_per_unit, c.pixels_per_unit, 1e-12);
    EXPECT_EQ(view_frame.origin_x, c.origin_x);
    EXPECT_EQ(view_frame.origin_y, c.origin_y);
    EXPECT_EQ(view_frame.units_per_pixel, 1 / view_frame.pixels_per_unit);
  }
}

TEST_F(ViewFrameSetup, MercatorSpansWidthFromSeamToSeam) {
  set_picture(ProjectionMercator, 640, 480, 1);
  settings.view_lon = 25;
  setup_view_frame();
  for (double dlon : {-179.999999, 179.999999}) {
    const ViewVec v = rotate_latlon(0, 25 + dlon);
    EXPECT_NEAR(pixel_x(std::atan2(v.X, v.Z)), dlon < 0 ? 0 : 640, 1e-4);
  }
}

TEST(MapV, PolesAndOrdinaryLatitudes) {
  struct Case {
    double Y;
    double mercator, cylindrical;
  };
  const double s45 = std::sin(45 * deg_to_rad);
  const Case cases[] = {
      {0.99999999995, 1000000, 1000000},
      {-0.99999999995, -1000000, -1000000},
      {1, 1000000, 1000000},
      {0, 0, 0},
      {s45, std::log(std::tan(67.5 * deg_to_rad)), 1},
      {-s45, -std::log(std::tan(67.5 * deg_to_rad)), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Y);
    EXPECT_NEAR(map_v(c.Y, ProjectionMercator), c.mercator, 1e-12);
    EXPECT_NEAR(map_v(c.Y, ProjectionCylindrical), c.cylindrical, 1e-12);
  }
  // Just below the threshold the ordinary formula still applies.
  EXPECT_LT(map_v(0.9999999998, ProjectionMercator), 20);
}

}  // namespace
}  // namespace orbvis
