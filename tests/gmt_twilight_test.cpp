// The twilight lines against those of GMT, the Generic Mapping Tools
// (`gmt solar`, an independent tool that prints the day-night terminator
// and the civil, nautical and astronomical twilight lines of a moment):
// GMT's Sun against the program's own, the Sun's altitude at every point of
// GMT's lines by the program's Sun, and the lines of a -twilightlines map
// against GMT's points. GMT draws its lines on the WGS-84 ellipsoid unless
// told otherwise, and there they lie up to 0.3 degrees off the altitudes of
// a spherical Earth (0.1 degrees high on average); asked for a sphere, as
// the program draws the Earth, they lie within 0.03 degrees of them. The
// exact contours are checked in src/render/twilight_test.cpp. The test is
// skipped where gmt is not on PATH (scripts/deps.sh test installs it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "astro/sunpos.h"
#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/seasons.h"

namespace {

using orbvis_test::Picture;
using orbvis_test::read_ppm;
using orbvis_test::run_orbvis;
using orbvis_test::run_program;
using orbvis_test::RunOptions;

constexpr double pi = 3.14159265358979323846;
constexpr double rad = pi / 180;

// `name` in a folder of $PATH, else empty.
std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string file = (dir.empty() ? "." : dir) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return file;
  }
  return "";
}

// GMT run in a scratch folder of its own, removed at the end: the folder
// is its working folder, its home, its user folder and its temporary
// folder, so that nothing it writes (gmt.history, gmt.conf) lands in the
// user's home or in the folder the tests run from.
class Gmt {
 public:
  Gmt() : program_(find_on_path("gmt")), dir_("gmt") {
    std::filesystem::create_directory(dir_ / "user");
    std::filesystem::create_directory(dir_ / "tmp");
  }

  bool works() const { return !program_.empty(); }

  // `gmt solar ARGS`' standard output; a failure fails the test.
  std::string solar(const std::vector<std::string>& args) const {
    std::vector<std::string> words = {"-C", dir_.path(), program_, "solar"};
    words.insert(words.end(), args.begin(), args.end());
    // Degrees as decimal numbers, and the Earth a sphere, as the program draws it.
    words.push_back("--FORMAT_GEO_OUT=D");
    words.push_back("--PROJ_ELLIPSOID=Sphere");
    RunOptions options;
    options.extra_env = {"HOME=" + dir_.path(), "GMT_USERDIR=" + (dir_ / "user"), "GMT_TMPDIR=" + (dir_ / "tmp")};
    const auto r = run_program("/usr/bin/env", words, options);
    EXPECT_EQ(r.status, 0) << "gmt solar failed: " << r.err;
    return r.out;
  }

 private:
  std::string program_;
  orbvis_test::ScratchFolder dir_;
};

// A moment as GMT's +d takes it (UTC).
std::string gmt_date(int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  struct tm fields;
  gmtime_r(&tt, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
  return text;
}

using orbvis_test::Moment;
using orbvis_test::season_moments;
const Moment moments[] = {
    season_moments[0],
    season_moments[1],
    season_moments[2],
    {"November evening 2041", 2267645833},  // 2041-11-09 21:37:13 UTC, the Sun 17 degrees south
};

// GMT's four lines: the name it heads each with and the Sun's altitude it
// draws it at. Its day-night line is sunrise's (the Sun's upper limb on
// the horizon, refraction included), not the program's 0 degree line.
struct GmtLine {
  const char* name;
  double altitude;
  bool program_draws;  // -twilightlines has a line at that altitude
};
const GmtLine gmt_lines[] = {
    {"Day/night", -0.833, false},
    {"Civil", -6, true},
    {"Nautical", -12, true},
    {"Astronomical", -18, true},
};

struct Point {
  double lon, lat;  // degrees
};

struct Spot {
  double x, y;  // pixels
};

// The points of each of GMT's lines, in the order of gmt_lines, from the
// segments of `gmt solar -M`.
std::vector<std::vector<Point>> parse_lines(const std::string& text) {
  std::vector<std::vector<Point>> lines(std::size(gmt_lines));
  std::vector<Point>* current = nullptr;
  std::stringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    if (row.empty() || row[0] == '#') continue;
    if (row[0] == '>') {
      current = nullptr;
      for (std::size_t i = 0; i < std::size(gmt_lines); i++)
        if (row.find(std::string(gmt_lines[i].name) + " terminator") != std::string::npos) current = &lines[i];
      EXPECT_NE(current, nullptr) << "a line GMT names otherwise: " << row;
      continue;
    }
    Point p;
    if (current && std::sscanf(row.c_str(), "%lf %lf", &p.lon, &p.lat) == 2) current->push_back(p);
  }
  return lines;
}

double wrap_180(double lon) { return lon - 360 * std::floor((lon + 180) / 360); }

// The Sun's altitude at (lat, lon) with the Sun in the zenith of
// (sun_lat, sun_lon), all in degrees.
double sun_altitude(double lat, double lon, double sun_lat, double sun_lon) {
  const double s = std::sin(lat * rad) * std::sin(sun_lat * rad) +
                   std::cos(lat * rad) * std::cos(sun_lat * rad) * std::cos((lon - sun_lon) * rad);
  return std::asin(std::clamp(s, -1.0, 1.0)) / rad;
}

// GMT (6.4) draws a line right only where it crosses every meridian: where
// the Sun stands farther from the equator than the line lies below the
// horizon. Otherwise it clamps the line at a pole (a fault known to GMT's
// developers, their issue 8936): at an equinox every line comes out on the
// terminator itself, and the astronomical line is wrong whenever the Sun
// is less than 18 degrees from the equator. Those lines are left out, with
// half a degree to spare.
bool gmt_draws(const GmtLine& line, double sun_lat) { return std::fabs(sun_lat) > -line.altitude + 0.5; }

// GMT's Sun within 0.05 degrees of the program's (a minute of time is a
// quarter degree of longitude), and every point of GMT's lines, where GMT
// can draw them, within 0.1 degrees of the line's altitude by the
// program's Sun (they lie within 0.03 degrees, the two Suns' difference).
TEST(GmtTwilight, GmtsLinesLieAtTheirAltitudesUnderTheProgramsSun) {
  const Gmt gmt;
  if (!gmt.works()) GTEST_SKIP() << "gmt is not on PATH (Debian's gmt package; scripts/deps.sh test installs it)";
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    double sun_lat, sun_lon;
    orbvis::subsolar_point(m.time, sun_lat, sun_lon);
    const std::string date = gmt_date(m.time);
    double gmt_lon = 0, gmt_lat = 0;
    ASSERT_EQ(std::sscanf(gmt.solar({"-I+d" + date, "-C"}).c_str(), "%lf %lf", &gmt_lon, &gmt_lat), 2);
    EXPECT_NEAR(gmt_lat, sun_lat, 0.05);
    EXPECT_NEAR(wrap_180(gmt_lon - sun_lon), 0, 0.05);

    const auto lines = parse_lines(gmt.solar({"-M", "-Tdcna+d" + date}));
    for (std::size_t i = 0; i < std::size(gmt_lines); i++) {
      const GmtLine& line = gmt_lines[i];
      if (!gmt_draws(line, sun_lat)) continue;
      SCOPED_TRACE(line.name);
      ASSERT_GT(lines[i].size(), 300u);
      double low = 90, high = -90, sum = 0, worst = 0;
      Point worst_point{0, 0};
      for (const Point& p : lines[i]) {
        const double h = sun_altitude(p.lat, p.lon, sun_lat, sun_lon);
        if (std::fabs(h - line.altitude) > worst) worst = std::fabs(h - line.altitude), worst_point = p;
        low = std::min(low, h);
        high = std::max(high, h);
        sum += h;
      }
      EXPECT_LE(worst, 0.1) << "the farthest of GMT's points from the line's altitude, at " << worst_point.lon << " "
                            << worst_point.lat;
      std::cout << m.what << ", GMT's " << line.name << " line (" << line.altitude << "): the program's Sun at "
                << low << " to " << high << ", mean " << sum / lines[i].size() << " degrees\n";
    }
  }
}

// A square Mercator map of two pixels a degree of longitude at the equator,
// centred on 0 N 0 E: the position of (lat, lon) in the pixels' frame, in
// which the shading and the lines take a pixel's place at its index.
constexpr int map_size = 720;
constexpr double pixels_per_radian = map_size / (2 * pi);

void map_position(double lat, double lon, double& x, double& y) {
  x = map_size / 2.0 + wrap_180(lon) * rad * pixels_per_radian;
  y = map_size / 2.0 - std::log(std::tan(pi / 4 + lat * rad / 2)) * pixels_per_radian;
}

void map_place(int x, int y, double& lat, double& lon) {
  lon = (x - map_size / 2.0) / pixels_per_radian / rad;
  lat = (2 * std::atan(std::exp((map_size / 2.0 - y) / pixels_per_radian)) - pi / 2) / rad;
}

bool line_pixel(const Picture& p, int x, int y) {
  const uint8_t* c = p.at(x, y);
  return c[0] == 255 && c[1] == 140 && c[2] == 0;
}

// The distance from (x, y) to the segment from a to b, pixels.
double segment_distance(double x, double y, Spot a, Spot b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0, 1.0) : 0;
  return std::hypot(x - a.x - t * dx, y - a.y - t * dy);
}

// On a -twilightlines map, within 75 degrees of the equator, every point of
// GMT's civil, nautical and astronomical lines has a line pixel within a
// pixel and a half, and every line pixel of those lines lies within a pixel
// and a half of GMT's line through its points (the line a pixel belongs to
// is the nearest by the program's Sun). A line pixel is within a pixel of
// the contour across or down; the rest is the step along the contour to
// where it crosses a pixel's column or row, and GMT's spread (a quarter
// pixel where a degree is four pixels high, at 75 degrees).
TEST(GmtTwilight, TwilightLinesOfAMapRunAlongGmtsLines) {
  const Gmt gmt;
  if (!gmt.works()) GTEST_SKIP() << "gmt is not on PATH (Debian's gmt package; scripts/deps.sh test installs it)";
  constexpr double tolerance = 1.5;  // pixels
  constexpr double within_lat = 75;
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    double sun_lat, sun_lon;
    orbvis::subsolar_point(m.time, sun_lat, sun_lon);
    bool any = false;
    for (const GmtLine& line : gmt_lines) any = any || (line.program_draws && gmt_draws(line, sun_lat));
    if (!any) continue;
    const auto lines = parse_lines(gmt.solar({"-M", "-Tdcna+d" + gmt_date(m.time)}));
    const std::string size = std::to_string(map_size);
    const auto r = run_orbvis({"-ppm", "-proj", "mercator", "-size", size + "," + size, "-pos", "fixed,0,0",
                               "-time", std::to_string(m.time), "-twilightlines", "-nostars", "-nomarkers",
                               "-nolabel"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture pic = read_ppm(r.out, map_size, map_size);
    ASSERT_EQ(pic.w, map_size) << "not a " << size << " x " << size << " PPM";

    // GMT's points of each line as map positions, in their order; a step
    // across the map's edge (the date line) or past the latitudes a
    // Mercator map shows breaks the line.
    std::vector<std::vector<std::vector<Spot>>> pieces(std::size(gmt_lines));
    for (std::size_t i = 0; i < std::size(gmt_lines); i++) {
      std::vector<Spot> piece;
      for (const Point& p : lines[i]) {
        Spot q{0, 0};
        if (std::fabs(p.lat) < 85) map_position(p.lat, p.lon, q.x, q.y);
        if (std::fabs(p.lat) >= 85 || (!piece.empty() && std::fabs(q.x - piece.back().x) > map_size / 2.0)) {
          if (piece.size() > 1) pieces[i].push_back(piece);
          piece.clear();
        }
        if (std::fabs(p.lat) < 85) piece.push_back(q);
      }
      if (piece.size() > 1) pieces[i].push_back(piece);
    }

    for (std::size_t i = 0; i < std::size(gmt_lines); i++) {
      const GmtLine& line = gmt_lines[i];
      if (!line.program_draws || !gmt_draws(line, sun_lat)) continue;
      SCOPED_TRACE(line.name);
      int checked = 0;
      double worst = 0;
      Point worst_point{0, 0};
      for (const Point& p : lines[i]) {
        if (std::fabs(p.lat) > within_lat) continue;
        double x, y;
        map_position(p.lat, p.lon, x, y);
        if (x < 3 || x > map_size - 4) continue;  // the nearest line pixel may be across the edge
        double best = 1e9;
        for (int py = static_cast<int>(y) - 4; py <= static_cast<int>(y) + 5; py++)
          for (int px = static_cast<int>(x) - 4; px <= static_cast<int>(x) + 5; px++)
            if (px >= 0 && px < map_size && py >= 0 && py < map_size && line_pixel(pic, px, py))
              best = std::min(best, std::hypot(px - x, py - y));
        if (best > worst) worst = best, worst_point = p;
        checked++;
      }
      EXPECT_LE(worst, tolerance) << "no line pixel near GMT's point " << worst_point.lon << " " << worst_point.lat;
      EXPECT_GT(checked, 200);
      std::cout << m.what << ", GMT's " << line.name << " line: " << checked
                << " points, the farthest from a line pixel " << worst << " px\n";
    }

    const double nominal[] = {0, -6, -12, -18};
    int checked = 0;
    double worst = 0;
    int worst_x = 0, worst_y = 0;
    for (int y = 0; y < map_size; y++)
      for (int x = 3; x < map_size - 3; x++) {
        double lat, lon;
        map_place(x, y, lat, lon);
        if (!line_pixel(pic, x, y) || std::fabs(lat) > within_lat) continue;
        const double h = sun_altitude(lat, lon, sun_lat, sun_lon);
        const double* own = std::min_element(std::begin(nominal), std::end(nominal),
                                              [h](double a, double b) { return std::fabs(h - a) < std::fabs(h - b); });
        std::size_t i = 0;
        while (i < std::size(gmt_lines) && !(gmt_lines[i].program_draws && gmt_lines[i].altitude == *own)) i++;
        if (i == std::size(gmt_lines) || !gmt_draws(gmt_lines[i], sun_lat)) continue;
        double best = 1e9;
        for (const auto& piece : pieces[i])
          for (std::size_t k = 1; k < piece.size(); k++)
            best = std::min(best, segment_distance(x, y, piece[k - 1], piece[k]));
        if (best > worst) worst = best, worst_x = x, worst_y = y;
        checked++;
      }
    EXPECT_LE(worst, tolerance) << "line pixel " << worst_x << " " << worst_y << " far from GMT's lines";
    EXPECT_GT(checked, 1000);
    std::cout << m.what << ": " << checked << " line pixels, the farthest from GMT's lines " << worst << " px\n";
  }
}

}  // namespace
