// The twilight curve and lines, and the atmosphere's rim, against the Sun's altitude worked out from
// the program's own subsolar point, at an equinox and both solstices.
#include "render/twilight_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "astro/positions.h"
#include "core/angles.h"
#include "core/settings.h"
#include "render/atmosphere.h"
#include "render/picture.h"
#include "render/render.h"
#include "render/shade.h"
#include "scan/dots.h"
#include "scan/scan.h"
#include "scan/view.h"
#include "support/seasons.h"

namespace orbvis {
namespace {

// The pictures under test: their settings, their run, and the view and
// subsolar point of the last one drawn.
Settings settings;
PictureRun run;
ViewFrame view_frame{};
double sun_lat = 0, sun_lon = 0;

ViewVec view_rotate(double x, double y, double z) { return orbvis::view_rotate(view_frame, x, y, z); }

struct CollectRows {
  std::vector<uint8_t> seen;
  void put_row(const uint8_t* row) { seen.insert(seen.end(), row, row + 3 * settings.wdth); }
};

std::vector<uint8_t> render_picture() {
  const Picture picture = make_picture(settings, run);
  view_frame = picture.view;
  sun_lat = picture.positions.sun_lat;
  sun_lon = picture.positions.sun_lon;
  CollectRows rows;
  render_image(settings, picture, row_sink_to(rows));
  return rows.seen;
}

using orbvis_test::Moment;
constexpr const auto& moments = orbvis_test::season_moments;

struct View {
  const char* what;
  Projection proj;
  double lat_from_sun, lon_from_sun;  // the view's centre from the subsolar point
};
// Views across the terminator, where the twilight is.
const View views[] = {
    {"globe over the evening", ProjectionOrthographic, 10, 95},
    {"globe over the morning in the north", ProjectionOrthographic, 50, -80},
    {"Mercator", ProjectionMercator, 0, 0},
    {"cylindrical", ProjectionCylindrical, -20, 90},
};

// Settings of a picture of `view` at `moment` (the subsolar point from the
// program's own Sun).
void picture_settings(const Moment& m, const View& v, int w, int h) {
  settings = default_settings();
  settings.run.output_mode = OutputModePPM;
  settings.proj = v.proj;
  settings.wdth = w;
  settings.hght = h;
  settings.stars = 0;
  settings.fixed_time = m.time;
  settings.viewpoint_kind = ViewpointSunrel;
  settings.sun_rel_lat = v.lat_from_sun;
  settings.sun_rel_lon = v.lon_from_sun;
  settings.twilight = 1;
}

// The sine of the Sun's altitude at the pixel (x, y), at the point the
// shading takes (the pixel's index), from the view's exact inverse and the
// subsolar point; false off the Earth, but with `rim` a point just off the
// globe's disc (whose pixel shows the Earth in part) is taken on the rim,
// and one just past a map's edge as the map would go on.
bool altitude_sine(double x, double y, double& s, bool rim = false) {
  const ViewFrame& f = view_frame;
  const double u = (x - f.origin_x) * f.units_per_pixel, v = (f.origin_y - y) * f.units_per_pixel;
  double X, Y, Z;
  if (settings.proj == ProjectionOrthographic) {
    const double q = 1 - u * u - v * v, r = std::sqrt(u * u + v * v);
    if (q > 0) {
      X = u, Y = v, Z = std::sqrt(q);
    } else {
      if (!rim || r > 1 + 2 * f.units_per_pixel) return false;
      X = u / r, Y = v / r, Z = 0;
    }
  } else {
    if (std::fabs(u) > pi + (rim ? 2 * f.units_per_pixel : 0)) return false;
    const double phi = settings.proj == ProjectionMercator ? 2 * std::atan(std::exp(v)) - pi / 2 : std::atan(v);
    X = std::sin(u) * std::cos(phi), Y = std::sin(phi), Z = std::cos(u) * std::cos(phi);
  }
  const ViewVec ex = view_rotate(1, 0, 0), ey = view_rotate(0, 1, 0), ez = view_rotate(0, 0, 1);
  const double lat = std::asin(std::clamp(X * ey.X + Y * ey.Y + Z * ey.Z, -1.0, 1.0));
  const double lon = std::atan2(X * ex.X + Y * ex.Y + Z * ex.Z, X * ez.X + Y * ez.Y + Z * ez.Z);
  const double slat = sun_lat * deg_to_rad, slon = sun_lon * deg_to_rad;
  s = std::sin(lat) * std::sin(slat) + std::cos(lat) * std::cos(slat) * std::cos(lon - slon);
  return true;
}

// The curve: day above the horizon, then t^3 of the way from night to
// day, t = 1 - sin(depth) / sin 18 degrees, to night at 18 degrees down.
double curve_level(double s, double day, double night) {
  if (s >= 0) return day;
  const double t = std::max(0.0, 1 + s / std::sin(18 * deg_to_rad));
  return night + (day - night) * t * t * t;
}

// The brightness of a land or water pixel of a shaded picture, else -1.
int level_at(const std::vector<uint8_t>& pic, int x, int y) {
  const uint8_t* p = &pic[(static_cast<std::size_t>(y) * settings.wdth + x) * 3];
  if (p[0] != 0 || (p[1] == 0) == (p[2] == 0)) return -1;
  return std::max(p[1], p[2]);
}

// Every Earth pixel is within a level of the curve at the Sun's altitude
// there, on shaded and flat pictures alike; the pictures reach through
// every band from day to night.
TEST(Twilight, BrightnessFollowsTheSunsAltitude) {
  for (const Moment& m : moments)
    for (const View& v : views)
      for (bool shade : {true, false}) {
        picture_settings(m, v, 300, 200);
        settings.shade = shade;
        settings.day = 90;
        settings.night = 10;
        const std::vector<uint8_t> pic = render_picture();
        const double day = static_cast<int>(settings.day * percent_to_level);
        const double night = static_cast<int>(settings.night * percent_to_level);
        int checked = 0, bad = 0, bands[4] = {0, 0, 0, 0};
        for (int y = 0; y < settings.hght; y++)
          for (int x = 0; x < settings.wdth; x++) {
            const int got = level_at(pic, x, y);
            double s;
            if (got < 0 || !altitude_sine(x, y, s)) continue;
            checked++;
            const double h = std::asin(s) * rad_to_deg;
            if (h < 0 && h > -18) bands[static_cast<int>(-h / 6)]++;
            if (h <= -18) bands[3]++;
            const double want = curve_level(s, day, night);
            if (std::fabs(got - want) > 1 && bad++ < 3)
              ADD_FAILURE() << m.what << ", " << v.what << (shade ? "" : ", flat") << ": pixel " << x << ","
                            << y << " at altitude " << h << " is " << got << ", the curve " << want;
          }
        EXPECT_GT(checked, 10000) << m.what << ", " << v.what;
        for (int b = 0; b < 4; b++) EXPECT_GT(bands[b], 100) << m.what << ", " << v.what << " band " << b;
      }
}

bool is_line(const std::vector<uint8_t>& pic, int x, int y) {
  const uint8_t* p = &pic[(static_cast<std::size_t>(y) * settings.wdth + x) * 3];
  return p[0] == twilight_line_rgb[0] && p[1] == twilight_line_rgb[1] && p[2] == twilight_line_rgb[2];
}

// Which line's altitude lies between two sines (or at one of them, give
// or take rounding), or -1.
int line_between(double a, double b) {
  const double lines_deg[4] = {0, -6, -12, -18};
  for (int k = 0; k < 4; k++) {
    const double s = std::sin(lines_deg[k] * deg_to_rad);
    if ((a >= s) != (b >= s) || std::fabs(a - s) < 1e-12 || std::fabs(b - s) < 1e-12) return k;
  }
  return -1;
}

// The lines lie within a pixel of the exact 0, -6, -12 and -18 degree
// contours, and every contour crossing the Earth's pixels is drawn there.
TEST(Twilight, LinesOnTheAltitudeContours) {
  for (const Moment& m : moments)
    for (const View& v : views) {
      picture_settings(m, v, 300, 200);
      settings.twilight = 0;
      settings.twilight_lines = 1;
      const std::vector<uint8_t> pic = render_picture();
      settings.twilight_lines = 0;
      const std::vector<uint8_t> plain = render_picture();
      int drawn = 0, stray = 0, missing = 0, crossings = 0;
      for (int y = 1; y + 1 < settings.hght; y++)
        for (int x = 1; x + 1 < settings.wdth; x++) {
          double s, r;
          if (!altitude_sine(x, y, s, true)) continue;
          if (is_line(pic, x, y)) {
            drawn++;
            // Some contour passes within a pixel of this one.
            bool near = false;
            for (int dy = -1; dy <= 1; dy++)
              for (int dx = -1; dx <= 1; dx++) {
                double o;
                if (altitude_sine(x + dx, y + dy, o, true) && line_between(s, o) >= 0) near = true;
              }
            if (!near && stray++ < 3)
              ADD_FAILURE() << m.what << ", " << v.what << ": a line at " << x << "," << y << ", altitude "
                            << std::asin(s) * rad_to_deg;
          } else if (level_at(plain, x, y) >= 0 && level_at(plain, x + 1, y) >= 0 &&
                     altitude_sine(x + 1, y, r) && line_between(s, r) >= 0) {
            crossings++;
            if (!is_line(pic, x - 1, y) && !is_line(pic, x + 1, y) && missing++ < 3)
              ADD_FAILURE() << m.what << ", " << v.what << ": no line near " << x << "," << y
                            << ", altitude " << std::asin(s) * rad_to_deg;
          }
        }
      EXPECT_GT(drawn, 200) << m.what << ", " << v.what;
      // Off the lines the picture is the one without them.
      for (std::size_t i = 0; i < pic.size(); i += 3) {
        const int x = static_cast<int>(i / 3 % settings.wdth), y = static_cast<int>(i / 3 / settings.wdth);
        if (!is_line(pic, x, y)) {
          ASSERT_TRUE(pic[i] == plain[i] && pic[i + 1] == plain[i + 1] && pic[i + 2] == plain[i + 2])
              << m.what << ", " << v.what << ": pixel " << x << "," << y;
        }
      }
    }
}

}  // namespace
}  // namespace orbvis

namespace orbvis {
namespace {

// The rim: space pixels within its width of the disc are lit on the
// sunlit limb, black on the night limb and beyond the rim; the Earth's
// pixels are as without it. On by default with a day image only.
TEST(Atmosphere, RimOnTheLitLimbOnly) {
  EXPECT_TRUE(atmosphere_on("", true));
  EXPECT_FALSE(atmosphere_on("", false));
  EXPECT_FALSE(atmosphere_on("off", true));
  EXPECT_TRUE(atmosphere_on("Yes", false));
  for (const Moment& m : moments) {
    picture_settings(m, View{"globe across the terminator", ProjectionOrthographic, 20, 80}, 400, 400);
    settings.twilight = 0;
    const std::vector<uint8_t> plain = render_picture();
    settings.atmosphere = "on";
    const std::vector<uint8_t> pic = render_picture();
    const ViewVec sun = sun_direction(view_frame, sun_lat, sun_lon);
    const double upp = view_frame.units_per_pixel;
    int lit = 0, bad = 0;
    for (int y = 0; y < settings.hght; y++)
      for (int x = 0; x < settings.wdth; x++) {
        const std::size_t i = (static_cast<std::size_t>(y) * settings.wdth + x) * 3;
        const double X = (x + 0.5 - view_frame.origin_x) * upp, Y = (view_frame.origin_y - (y + 0.5)) * upp;
        const double r = std::hypot(X, Y), s = (X * sun.X + Y * sun.Y) / r;
        const bool black = pic[i] == 0 && pic[i + 1] == 0 && pic[i + 2] == 0;
        const bool same = pic[i] == plain[i] && pic[i + 1] == plain[i + 1] && pic[i + 2] == plain[i + 2];
        bool ok = true;
        if (r <= 1 - upp) ok = same;                       // the Earth
        else if (r > 1 + atmosphere_width + upp) ok = black;  // beyond the rim
        else if (r > 1 + upp && s < -0.2) ok = black;       // the night limb
        else if (r > 1 + upp && r < 1 + atmosphere_width / 2 && s > 0.3) ok = !black, lit++;
        if (!ok && bad++ < 3)
          ADD_FAILURE() << m.what << ": pixel " << x << "," << y << " at r " << r << ", limb sine " << s << " is "
                        << int(pic[i]) << "," << int(pic[i + 1]) << "," << int(pic[i + 2]);
      }
    EXPECT_GT(lit, 20) << m.what;
  }
}

}  // namespace
}  // namespace orbvis
