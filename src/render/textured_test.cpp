#include "render/textured.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "astro/positions.h"
#include "core/angles.h"
#include "core/messages.h"
#include "core/settings.h"
#include "render/render.h"
#include "render/shade.h"
#include "scan/dots.h"
#include "scan/scan.h"
#include "scan/view.h"
#include "support/test_images.h"

namespace orbvis {
namespace {

// The pictures under test: their settings, the run that holds their
// images, and the view of the last one drawn.
Settings settings;
PictureRun run;
ViewFrame view_frame{};

ViewVec view_rotate(double x, double y, double z) { return orbvis::view_rotate(view_frame, x, y, z); }

struct CollectRows {
  std::vector<uint8_t> seen;
  void put_row(const uint8_t* row) { seen.insert(seen.end(), row, row + 3 * settings.wdth); }
};

// The images the last picture was drawn with.
const Texture* day_now = nullptr;
const Texture* night_now = nullptr;
const Texture* surface_day_map() { return day_now; }
const Texture* surface_night_map() { return night_now; }
int surface_images_held() { return run.maps.held(); }

// The whole picture of the current settings, through the pipeline.
std::vector<uint8_t> render_picture() {
  day_now = night_now = nullptr;
  const Picture picture = make_picture(settings, run);
  view_frame = picture.view;
  day_now = picture.day_map;
  night_now = picture.night_map;
  CollectRows rows;
  render_image(settings, picture, row_sink_to(rows));
  return rows.seen;
}

void plain_settings(Projection proj, int w, int h) {
  settings = default_settings();
  settings.run.output_mode = OutputModePPM;
  settings.proj = proj;
  settings.wdth = w;
  settings.hght = h;
  settings.stars = 0;
  settings.viewpoint_kind = ViewpointFixed;
  settings.fixed_time = 1750000000;
}

// Red and blue from the longitude (its cosine and sine, so that the image
// has no edge at +-180 degrees), green from the row: row y is green y.
const int geo_w = 512, geo_h = 256;
double geo_red(double lon) { return 128 + 127 * std::cos(lon); }
double geo_blue(double lon) { return 128 + 127 * std::sin(lon); }
double geo_green(double lat) { return std::clamp((pi / 2 - lat) / pi * geo_h - 0.5, 0.0, geo_h - 1.0); }

std::string geo_image() {
  static const std::string path = [] {
    std::vector<unsigned char> rgb(geo_w * geo_h * 3);
    for (int y = 0; y < geo_h; y++)
      for (int x = 0; x < geo_w; x++) {
        const double lon = (x + 0.5) / geo_w * two_pi - pi;
        unsigned char* p = &rgb[(y * geo_w + x) * 3];
        p[0] = static_cast<unsigned char>(std::lround(geo_red(lon)));
        p[1] = static_cast<unsigned char>(y);
        p[2] = static_cast<unsigned char>(std::lround(geo_blue(lon)));
      }
    const std::string p = test_image_dir() + "/geo.png";
    write_test_png(p, geo_w, geo_h, rgb);
    return p;
  }();
  return path;
}

// The Earth point shown at the centre of pixel (x, y), worked out from the
// view's rotation (whose inverse is its transpose) and the projection's
// own formulas; false off the Earth or where the globe is seen so much at
// a slant (Z below 0.3) that a pixel covers a wide patch.
// `foot` is the ground the pixel covers, in radians.
bool expected_lat_lon(int x, int y, double& lat, double& lon, double& foot) {
  const ViewFrame& f = view_frame;
  const double u = (x + 0.5 - f.origin_x) * f.units_per_pixel;
  const double v = (f.origin_y - (y + 0.5)) * f.units_per_pixel;
  double X, Y, Z;
  if (settings.proj == ProjectionOrthographic) {
    const double q = 1 - u * u - v * v;
    if (q < 0.09) return false;
    X = u, Y = v, Z = std::sqrt(q);
    foot = f.units_per_pixel / Z;
  } else {
    if (std::fabs(u) > pi - 0.02) return false;
    const double phi =
        settings.proj == ProjectionMercator ? 2 * std::atan(std::exp(v)) - pi / 2 : std::atan(v);
    X = std::sin(u) * std::cos(phi), Y = std::sin(phi), Z = std::cos(u) * std::cos(phi);
    foot = f.units_per_pixel * std::cos(phi);
  }
  const ViewVec ex = view_rotate(1, 0, 0), ey = view_rotate(0, 1, 0), ez = view_rotate(0, 0, 1);
  const double ux = X * ex.X + Y * ex.Y + Z * ex.Z;
  const double uy = X * ey.X + Y * ey.Y + Z * ey.Z;
  const double uz = X * ez.X + Y * ez.Y + Z * ez.Z;
  lat = std::asin(std::clamp(uy, -1.0, 1.0));
  lon = std::atan2(ux, uz);
  return true;
}

struct ViewCase {
  const char* what;
  Projection proj;
  double lat, lon, rot, mag;
  int shift_x, shift_y;
};

// Every pixel of the globe or map has the image's colour at its own
// latitude and longitude, across the date line and up to the poles.
TEST(Textured, EveryPixelShowsItsOwnLatitudeAndLongitude) {
  const ViewCase cases[] = {
      {"globe over the north pole and the date line", ProjectionOrthographic, 60, 170, 30, 1, 10, -5},
      {"globe enlarged over the south", ProjectionOrthographic, -70, -100, 0, 2.5, 0, 0},
      {"globe shrunk", ProjectionOrthographic, 10, 20, -40, 0.3, 0, 0},
      {"Mercator around the date line", ProjectionMercator, 0, 180, 0, 1, 0, 0},
      {"Mercator of a turned globe", ProjectionMercator, 30, 40, 20, 1, 0, 0},
      {"cylindrical", ProjectionCylindrical, -20, -170, 0, 1.5, 20, 10},
  };
  int near_pole = 0, near_date_line = 0;
  for (const ViewCase& c : cases) {
    plain_settings(c.proj, 240, 160);
    settings.shade = 0;
    settings.view_lat = c.lat;
    settings.view_lon = c.lon;
    settings.rot = c.rot;
    settings.mag = c.mag;
    settings.shift_x = c.shift_x;
    settings.shift_y = c.shift_y;
    settings.daymap = geo_image();
    const std::vector<uint8_t> pic = render_picture();
    int checked = 0, bad = 0;
    for (int y = 0; y < settings.hght; y++)
      for (int x = 0; x < settings.wdth; x++) {
        double lat, lon, foot;
        if (!expected_lat_lon(x, y, lat, lon, foot)) continue;
        const uint8_t* p = &pic[(y * settings.wdth + x) * 3];
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;  // space beyond the map's edge rows
        checked++;
        near_pole += std::fabs(lat) > 80 * deg_to_rad;
        near_date_line += std::fabs(lon) > 178 * deg_to_rad;
        // Close to a pole a pixel spans a wide range of longitudes, and
        // shows their mean: the colours that follow the longitude may be
        // off by as much as they change across the pixel.
        const double lon_span = std::min(2.0, 2 * foot / std::cos(lat));
        const double lon_tol = 3 + 127 * lon_span;
        const double lat_tol = 3 + foot * geo_h / pi;
        const bool ok = std::fabs(p[0] - geo_red(lon)) <= lon_tol &&
                        std::fabs(p[1] - geo_green(lat)) <= lat_tol &&
                        std::fabs(p[2] - geo_blue(lon)) <= lon_tol;
        if (!ok && bad++ < 3)
          ADD_FAILURE() << c.what << ": pixel " << x << "," << y << " lat " << lat * rad_to_deg << " lon "
                        << lon * rad_to_deg << " is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
                        << ", the image there " << geo_red(lon) << "," << geo_green(lat) << ","
                        << geo_blue(lon);
      }
    EXPECT_GT(checked, 1000) << c.what;
  }
  EXPECT_GT(near_pole, 100);
  EXPECT_GT(near_date_line, 100);
}

// The brightness of every pixel of the flat shaded picture, or -1 where
// it shows no land or water.
std::vector<int> flat_levels(const std::vector<uint8_t>& pic) {
  std::vector<int> v(pic.size() / 3, -1);
  for (std::size_t i = 0; i < v.size(); i++) {
    const uint8_t* p = &pic[3 * i];
    if (p[0] == 0 && (p[1] == 0) != (p[2] == 0)) v[i] = std::max(p[1], p[2]);
  }
  return v;
}

struct ShadeCase {
  const char* what;
  int day, night, term;
  bool twilight = false;
};

// The night image's share by the sine s of the Sun's altitude: none above
// -6 degrees, all from -12 degrees down, a smooth step between.
float lights_want(double s) {
  const double a = std::clamp((std::sin(-6 * deg_to_rad) - s) / (std::sin(-6 * deg_to_rad) - std::sin(-12 * deg_to_rad)), 0.0, 1.0);
  return static_cast<float>(a * a * (3 - 2 * a));
}

// A day image of one colour and a night image of another: each pixel is
// the day colour at the flat picture's brightness there, with the night
// colour in place of the dimmed day colour as far as the Sun's altitude
// there says (from -6 to -12 degrees, whatever -term says); without a
// night image, the day image at the flat brightness.
TEST(Textured, BlendFollowsTheFlatShading) {
  const std::string dir = test_image_dir();
  write_test_png(dir + "/day.png", 64, 32, one_colour(64, 32, 200, 150, 100));
  write_test_png(dir + "/night.png", 64, 32, one_colour(64, 32, 10, 20, 250));
  const float D[3] = {200, 150, 100}, N[3] = {10, 20, 250};
  const ShadeCase cases[] = {
      {"defaults", 100, 5, 1},      {"sharp terminator", 100, 5, 100}, {"no step", 100, 20, 0},
      {"day darker than night", 30, 60, 10}, {"all dark", 0, 0, 0},
      {"twilight", 100, 5, 1, true},          {"twilight, day darker than night", 30, 60, 10, true},
  };
  for (const ShadeCase& c : cases)
    for (Projection proj : {ProjectionOrthographic, ProjectionMercator}) {
      plain_settings(proj, 200, 120);
      settings.view_lat = 10;
      settings.view_lon = 0;
      settings.track_sun = 0;
      settings.sun_lat = 15;
      settings.sun_lon = 60;
      settings.day = c.day;
      settings.night = c.night;
      settings.term = c.term;
      settings.twilight = c.twilight;
      const std::vector<int> flat = flat_levels(render_picture());
      const int ns = static_cast<int>(c.night * percent_to_level);
      for (bool with_night : {false, true}) {
        settings.daymap = dir + "/day.png";
        settings.nightmap = with_night ? dir + "/night.png" : "";
        const std::vector<uint8_t> pic = render_picture();
        int bad = 0, dark = 0, dusk = 0;
        for (std::size_t i = 0; i < flat.size(); i++) {
          if (flat[i] < 0) continue;
          const float v = static_cast<float>(flat[i]);
          float night_part = 0;
          if (with_night) {
            double lat, lon, foot;
            const int x = static_cast<int>(i % settings.wdth), y = static_cast<int>(i / settings.wdth);
            if (!expected_lat_lon(x, y, lat, lon, foot)) continue;
            const double s = std::sin(lat) * std::sin(15 * deg_to_rad) +
                             std::cos(lat) * std::cos(15 * deg_to_rad) * std::cos(lon - 60 * deg_to_rad);
            night_part = lights_want(s);
            dark += night_part == 1;
            dusk += night_part > 0 && night_part < 1;
          }
          for (int ch = 0; ch < 3; ch++) {
            float want = D[ch] * v / 255;
            if (with_night) want += night_part * (N[ch] - D[ch] * ns / 255);
            if (std::fabs(pic[3 * i + ch] - want) > 1 && bad++ < 3)
              ADD_FAILURE() << c.what << (with_night ? " with" : " without") << " night image, pixel " << i
                            << " channel " << ch << ": " << int(pic[3 * i + ch]) << ", want " << want
                            << " at flat brightness " << v;
          }
        }
        if (with_night && c.day != c.night) {
          EXPECT_GT(dark, 500) << c.what;
          EXPECT_GT(dusk, 50) << c.what;
        }
      }
    }
}

// Without shading a one-colour day image gives a one-colour Earth.
TEST(Textured, OneColourWithoutShading) {
  write_test_png(test_image_dir() + "/one.png", 30, 10, one_colour(30, 10, 90, 60, 30));
  for (Projection proj : {ProjectionOrthographic, ProjectionMercator, ProjectionCylindrical}) {
    plain_settings(proj, 100, 80);
    settings.shade = 0;
    settings.grid = 1;
    settings.atmosphere = "off";  // the rim, on with a day image, would light space
    const std::vector<uint8_t> flat = render_picture();
    settings.daymap = test_image_dir() + "/one.png";
    const std::vector<uint8_t> pic = render_picture();
    for (std::size_t i = 0; i < flat.size(); i += 3) {
      const bool surface = flat[i] == 0 && (flat[i + 1] | flat[i + 2]) != 0;
      const uint8_t want[3] = {surface ? uint8_t(90) : flat[i], surface ? uint8_t(60) : flat[i + 1],
                               surface ? uint8_t(30) : flat[i + 2]};
      ASSERT_TRUE(pic[i] == want[0] && pic[i + 1] == want[1] && pic[i + 2] == want[2]) << "pixel " << i / 3;
    }
  }
}

// "%m" follows the month of the picture; the file is read again only when
// the month picks another one.
TEST(Textured, MonthOfThePicturePicksTheImage) {
  const std::string dir = test_image_dir();
  write_test_png(dir + "/season-01.png", 8, 4, one_colour(8, 4, 255, 0, 0));
  write_test_png(dir + "/season-07.png", 8, 4, one_colour(8, 4, 0, 0, 255));
  const struct {
    int64_t time;
    uint8_t red;
    bool read_again;
  } cases[] = {
      {1736942400, 255, true},   // 2025-01-15
      {1734264000, 255, false},  // 2024-12-15: January is nearest
      {1752580800, 0, true},     // 2025-07-15
      {1757937600, 0, false},    // 2025-09-15: July is nearest
  };
  const Texture* before = nullptr;
  for (const auto& c : cases) {
    plain_settings(ProjectionOrthographic, 20, 20);
    settings.shade = 0;
    settings.fixed_time = c.time;
    settings.daymap = dir + "/season-%m.png";
    const std::vector<uint8_t> pic = render_picture();
    const std::size_t centre = (10 * 20 + 10) * 3;
    EXPECT_EQ(pic[centre], c.red) << c.time;
    const Texture* now = surface_day_map();
    ASSERT_NE(now, nullptr);
    if (!c.read_again) {
      EXPECT_EQ(now->levels[0].rgb.data(), before->levels[0].rgb.data()) << c.time;
    }
    before = now;
  }
}

// Pictures that name different files (two monitors, a day and a night
// image) share the images held: each file is read once, whichever picture
// asks; a slot whose month picks another file lets its old one go, unless
// another picture still uses it; a file that cannot be read leaves the
// others held.
TEST(Textured, EveryFileIsReadOncePerRun) {
  const std::string dir = test_image_dir();
  write_test_png(dir + "/left.png", 8, 4, one_colour(8, 4, 255, 0, 0));
  write_test_png(dir + "/right-01.png", 8, 4, one_colour(8, 4, 0, 255, 0));
  write_test_png(dir + "/right-07.png", 8, 4, one_colour(8, 4, 0, 0, 255));
  struct Picture {
    std::string day, night;
    int64_t time;
  };
  auto draw = [](const Picture& p) {
    plain_settings(ProjectionOrthographic, 20, 20);
    settings.daymap = p.day;
    settings.nightmap = p.night;
    settings.fixed_time = p.time;
    render_picture();
    return surface_day_map();
  };
  const int64_t january = 1736942400, july = 1752580800;
  const Picture left{dir + "/left.png", "", january}, right{dir + "/right-%m.png", dir + "/left.png", january};
  const int held_before = surface_images_held();  // by the other tests' pictures
  const Texture* l = draw(left);
  const Texture* r = draw(right);
  EXPECT_EQ(surface_night_map(), l);  // the night image of one is the day image of the other
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(draw(left), l);
    EXPECT_EQ(draw(right), r);
  }
  EXPECT_EQ(surface_images_held(), held_before + 2);
  // July for the right one: its January image goes, the left one stays.
  const Texture* r7 = draw({right.day, right.night, july});
  EXPECT_NE(r7, nullptr);
  EXPECT_EQ(surface_images_held(), held_before + 2);
  EXPECT_EQ(draw(left), l);
  EXPECT_THROW(draw({dir + "/missing.png", "", january}), PictureFailure);
  EXPECT_EQ(draw(left), l);
}

}  // namespace
}  // namespace orbvis

namespace orbvis {
namespace {

// The row kernel of every instruction set draws the same picture as the
// plain one (odd widths leave a partial lane group at each row's end).
TEST(Textured, EveryKernelDrawsThePlainPicture) {
  const ShadeLanes before = shade_lanes();
  for (Projection proj : {ProjectionOrthographic, ProjectionMercator, ProjectionCylindrical}) {
    plain_settings(proj, 203, 117);
    settings.view_lat = 35;
    settings.view_lon = 170;
    settings.daymap = geo_image();
    ASSERT_TRUE(shade_use_lanes(ShadeLanesPlain));
    const std::vector<uint8_t> plain = render_picture();
    for (ShadeLanes lanes : shade_lanes_available()) {
      ASSERT_TRUE(shade_use_lanes(lanes));
      EXPECT_EQ(render_picture(), plain) << shade_lanes_name(lanes) << ", projection " << proj;
    }
  }
  shade_use_lanes(before);
}

}  // namespace
}  // namespace orbvis

namespace orbvis {
namespace {

// Waves 5 degrees long: 72 turns around a parallel, 36 from pole to pole.
constexpr int waves_around = 72, waves_down = 36;

// An image whose red and blue are the cosine and sine of a wave 5 degrees
// long, along the parallels north of the equator and along the meridians
// south of it, so that the longitude a pixel shows in the north and the
// latitude it shows in the south are read back from its colour's phase,
// which averaging over the pixel's ground does not move.
std::string phase_image(int w) {
  const int h = w / 2;
  const std::size_t row = static_cast<std::size_t>(w) * 3;
  std::vector<unsigned char> rgb(row * h);
  const auto put = [](unsigned char* p, double phase) {
    p[0] = static_cast<unsigned char>(std::lround(128 + 127 * std::cos(phase)));
    p[1] = 128;
    p[2] = static_cast<unsigned char>(std::lround(128 + 127 * std::sin(phase)));
  };
  for (int x = 0; x < w; x++) put(&rgb[3 * static_cast<std::size_t>(x)], (x + 0.5) / w * two_pi * waves_around);
  for (int y = 1; y < h / 2; y++) std::copy_n(rgb.begin(), row, rgb.begin() + static_cast<std::ptrdiff_t>(y * row));
  for (int y = h / 2; y < h; y++) {
    put(&rgb[y * row], (y + 0.5) / h * pi * waves_down);
    for (std::size_t i = 3; i < row; i++) rgb[y * row + i] = rgb[y * row + i - 3];
  }
  const std::string p = test_image_dir() + "/phase-" + std::to_string(w) + ".png";
  write_test_png(p, w, h, rgb);
  return p;
}

// A fine image is as exact as a coarse one: a globe's pixels show their
// own longitude (in the north) and latitude (in the south) within 0.02
// degrees, with no offset on the whole, whether their footprints read
// levels 0 and 1 of the image (1800 wide) or levels 2 and 3 (7200 wide).
// Levels built from the rounded bytes of the level above, whose roundings
// add up, put a fine image's colours nearly 0.03 degrees off; levels
// built or sampled off their texel centres would offset them all.
TEST(Textured, FineImagesShowTheirOwnPlace) {
  for (int w : {1800, 3600, 7200}) {
    plain_settings(ProjectionOrthographic, 512, 512);
    settings.shade = 0;
    settings.view_lat = 10;
    settings.view_lon = 30;
    settings.daymap = phase_image(w);
    const std::vector<uint8_t> pic = render_picture();
    struct Errors {
      double worst = 0, sum = 0, signed_sum = 0;
      int checked = 0;
    } errors[2];  // longitude, latitude
    for (int y = 0; y < settings.hght; y++)
      for (int x = 0; x < settings.wdth; x++) {
        double lat, lon, foot;
        if (!expected_lat_lon(x, y, lat, lon, foot)) continue;
        // A pixel's ground that reaches over a pole, where the rows hold,
        // or over the equator, where the waves meet.
        if (std::fabs(lat) + 2 * foot > pi / 2 || std::fabs(lat) < 3 * foot) continue;
        const uint8_t* p = &pic[(y * settings.wdth + x) * 3];
        const double c = p[0] - 128.0, s = p[2] - 128.0;
        // Near a pole a pixel spans so many longitudes that their waves
        // average away.
        if (std::hypot(c, s) < 60) continue;
        const bool north = lat > 0;
        const int n = north ? waves_around : waves_down;
        const double want = north ? lon + pi : pi / 2 - lat;
        double d = std::remainder(std::atan2(s, c) - want * n, two_pi) / n * rad_to_deg;
        // Around the poles a degree of longitude is a short way.
        if (north) d *= std::cos(lat);
        Errors& e = errors[north ? 0 : 1];
        e.signed_sum += d;
        e.sum += std::fabs(d);
        e.worst = std::max(e.worst, std::fabs(d));
        e.checked++;
      }
    for (int k = 0; k < 2; k++) {
      const Errors& e = errors[k];
      const std::string what = std::to_string(w) + (k == 0 ? " wide, longitude" : " wide, latitude");
      ASSERT_GT(e.checked, 50000) << what;
      EXPECT_LT(std::fabs(e.signed_sum / e.checked), 0.001) << what;
      EXPECT_LT(e.sum / e.checked, 0.005) << what;
      EXPECT_LT(e.worst, 0.02) << what;
    }
  }
}

}  // namespace
}  // namespace orbvis

namespace orbvis {
namespace {

// A cloud image whose western half is full cover and eastern half none.
std::string half_clouds(const std::string& name, int w, int h) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w / 2; x++)
      for (int c = 0; c < 3; c++) rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] = 255;
  const std::string p = test_image_dir() + "/" + name;
  write_test_png(p, w, h, rgb);
  return p;
}

// The same half cover in a PNG's alpha, over black colour: the alpha is
// the cover, not the colour's brightness (nor the colour laid on black).
std::string half_clouds_in_alpha(const char* name, int w, int h) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w / 2; x++) rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] = 255;
  const std::string p = test_image_dir() + "/" + name;
  write_test_png_rgba(p, w, h, rgba);
  return p;
}

// Full cover is white over the ground (lit as the ground is: the flat
// picture's brightness, dim at night), no cover leaves the day image, over
// every projection, with a cloud image of the day image's size and one of
// another size, and with the cover in the alpha.
TEST(Textured, CloudsShowWhereTheyShould) {
  write_test_png(test_image_dir() + "/cloud-day.png", 64, 32, one_colour(64, 32, 200, 150, 100));
  const std::string same = half_clouds("clouds-same.png", 64, 32), other = half_clouds("clouds-other.png", 90, 40);
  const std::string alpha = half_clouds_in_alpha("clouds-alpha.png", 64, 32);
  for (const std::string& clouds : {same, other, alpha})
    for (Projection proj : {ProjectionOrthographic, ProjectionMercator, ProjectionCylindrical})
      for (bool shade : {false, true}) {
        plain_settings(proj, 160, 100);
        settings.view_lat = 10;
        settings.view_lon = 20;
        settings.track_sun = 0;
        settings.sun_lat = 0;
        settings.sun_lon = -30;
        settings.shade = shade;
        const std::vector<int> flat = flat_levels(render_picture());
        settings.daymap = test_image_dir() + "/cloud-day.png";
        settings.cloudmap = clouds;
        const std::vector<uint8_t> pic = render_picture();
        int cloudy = 0, clear = 0, bad = 0;
        for (int y = 0; y < settings.hght; y++)
          for (int x = 0; x < settings.wdth; x++) {
            const std::size_t i = static_cast<std::size_t>(y) * settings.wdth + x;
            double lat, lon, foot;
            if (flat[i] < 0 || !expected_lat_lon(x, y, lat, lon, foot)) continue;
            // Away from the cover's edges (0 and 180 degrees) by the pixel's ground.
            const double edge = std::min(std::fabs(lon), pi - std::fabs(lon));
            if (edge < 2 * foot / std::cos(lat) + 3 * deg_to_rad) continue;
            const float v = static_cast<float>(flat[i]);
            const bool covered = lon < 0;
            (covered ? cloudy : clear)++;
            const float D[3] = {200, 150, 100};
            for (int ch = 0; ch < 3; ch++) {
              const float want = covered ? v : D[ch] * v / 255;
              if (std::fabs(pic[3 * i + ch] - want) > 1 && bad++ < 3)
                ADD_FAILURE() << clouds << ", projection " << proj << (shade ? " shaded" : " flat") << ": pixel "
                              << x << "," << y << " at lon " << lon * rad_to_deg << " channel " << ch << " is "
                              << int(pic[3 * i + ch]) << ", want " << want;
            }
          }
        EXPECT_GT(cloudy, 300) << clouds << " " << proj;
        EXPECT_GT(clear, 300) << clouds << " " << proj;
      }
}

// A cloud file that goes missing or breaks keeps the last good image with
// one warning; a new good one is read at once; the pattern's fields come
// from the moment shown.
TEST(Textured, BrokenCloudFileKeepsTheLastGoodOne) {
  const std::string dir = test_image_dir();
  Settings s = default_settings();
  s.daymap = "unused";
  s.cloudmap = dir + "/sky-%Y%m%d%H.png";
  const int64_t time = 1750474920;  // 2025-06-21 03:02 UTC
  const std::string file = dir + "/sky-2025062103.png";
  SurfaceMaps maps;
  auto grey_of = [](const Texture* t) { return t ? int(t->levels[0].rgb[0]) : -1; };

  testing::internal::CaptureStderr();
  EXPECT_EQ(maps.prepare_clouds(s, time), nullptr);  // none yet
  write_test_png(file, 8, 4, one_colour(8, 4, 100, 100, 100));
  EXPECT_EQ(grey_of(maps.prepare_clouds(s, time)), 100);
  // Broken (a PNG cut short), twice, then missing: the last good one stays.
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  EXPECT_EQ(grey_of(maps.prepare_clouds(s, time)), 100);
  EXPECT_EQ(grey_of(maps.prepare_clouds(s, time)), 100);
  std::remove(file.c_str());
  EXPECT_EQ(grey_of(maps.prepare_clouds(s, time)), 100);
  write_test_png(file, 8, 4, one_colour(8, 4, 30, 30, 30));
  EXPECT_EQ(grey_of(maps.prepare_clouds(s, time)), 30);
  const std::string err = testing::internal::GetCapturedStderr();

  auto count = [&](const std::string& what) {
    int n = 0;
    for (std::size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(count("cannot read -cloudmap image " + file), 3) << err;  // none yet, broken, missing
  EXPECT_EQ(count("no clouds until it can be read"), 1) << err;
  EXPECT_EQ(count("keeping the last one"), 2) << err;
}

}  // namespace
}  // namespace orbvis
