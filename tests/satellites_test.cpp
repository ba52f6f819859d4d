// Satellites on the pictures of the built program: the ISS's marker where
// python3-sgp4 puts it (tests/data/sgp4/iss_track.txt) in every projection,
// in PNG and PPM and on the screen, its track through its later and
// earlier points, its footprint of the right radius, the view from above
// it that follows it from picture to picture, and the warnings: stale
// elements, a decayed satellite, names that pick nothing, hostile files.
//
// GoogleTest before the X headers: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/test_names.h"
#include "support/xvfb_server.h"
#include "support/scratch_folder.h"

namespace {

using orbvis_test::grab_window;
using orbvis_test::join;
using orbvis_test::Picture;
using orbvis_test::read_png;
using orbvis_test::read_ppm;
using orbvis_test::run_orbvis;
using orbvis_test::RunOptions;
using orbvis_test::RunResult;
using orbvis_test::XvfbServer;

constexpr double deg = 0.017453292519943295;
constexpr double pi = 3.141592653589793;

const std::string data = std::string(orbvis_test::source_dir()) + "/tests/data/";
const std::string iss_file = data + "iss.tle";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A temporary file, removed at the end of the test.
struct TempFile {
  orbvis_test::ScratchFolder folder{"sat"};
  std::string path;
  explicit TempFile(const std::string& text) : path(folder.write("elements", text)) {}
};

// The oracle's table: Unix time, latitude, longitude, height.
struct Row {
  int64_t t;
  double lat, lon, h;
};

std::vector<Row> oracle() {
  std::ifstream in(data + "sgp4/iss_track.txt");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Row r{};
    words >> r.t >> r.lat >> r.lon >> r.h;
    rows.push_back(r);
  }
  EXPECT_EQ(rows.size(), 9u);
  return rows;
}

// Where a point falls on a picture, from the projections' definitions: the
// globe's radius 99 % of half the smaller side, the maps 360 degrees of
// longitude across the width, both centred on the picture (maps seen from
// the equator). False on the far side of the globe.
bool expected_pixel(const std::string& proj, int w, int h, double view_lat, double view_lon,
                    double lat, double lon, double& x, double& y) {
  const double phi = lat * deg, dl = (lon - view_lon) * deg, phi0 = view_lat * deg;
  if (proj == "orth") {
    const double r = 0.99 * std::min(w, h) / 2;
    const double X = std::cos(phi) * std::sin(dl);
    const double Y = std::cos(phi0) * std::sin(phi) - std::sin(phi0) * std::cos(phi) * std::cos(dl);
    const double Z = std::sin(phi0) * std::sin(phi) + std::cos(phi0) * std::cos(phi) * std::cos(dl);
    x = w / 2.0 + r * X;
    y = h / 2.0 - r * Y;
    return Z > 0;
  }
  const double ppu = w / (2 * pi);
  const double u = std::remainder(dl, 2 * pi);
  const double v = proj == "merc" ? std::log(std::tan(pi / 4 + phi / 2)) : std::tan(phi);
  x = w / 2.0 + ppu * u;
  y = h / 2.0 - ppu * v;
  return true;
}

bool is(const uint8_t* p, int r, int g, int b) { return p[0] == r && p[1] == g && p[2] == b; }

// The centre of the pure red pixels of the marker's disc near (x, y), in
// pixel coordinates (a pixel's centre is half a pixel in); false when
// there are none.
bool disc_centre(const Picture& p, double x, double y, double& cx, double& cy) {
  double sx = 0, sy = 0;
  int n = 0;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  for (int j = y0 - 3; j <= y0 + 2; ++j)
    for (int i = x0 - 3; i <= x0 + 2; ++i) {
      if (i < 0 || j < 0 || i >= p.w || j >= p.h || !is(p.at(i, j), 255, 0, 0)) continue;
      sx += i + 0.5;
      sy += j + 0.5;
      n++;
    }
  if (n < 4) return false;
  cx = sx / n;
  cy = sy / n;
  return true;
}

// A white line pixel within `reach` pixels of (x, y).
bool white_near(const Picture& p, double x, double y, int reach) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  for (int j = y0 - reach; j <= y0 + reach; ++j)
    for (int i = x0 - reach; i <= x0 + reach; ++i)
      if (i >= 0 && j >= 0 && i < p.w && j < p.h && is(p.at(i, j), 255, 255, 255)) return true;
  return false;
}

constexpr int W = 640, H = 480;

Picture picture(const std::string& format, const std::vector<std::string>& args, std::string* err = nullptr) {
  const RunResult r =
      run_orbvis(join({"-" + format, "-size", std::to_string(W) + "," + std::to_string(H), "-nostars"}, args));
  EXPECT_EQ(r.status, 0) << r.err;
  if (err) *err = r.err;
  return format == "png" ? read_png(r.out) : read_ppm(r.out, W, H);
}

struct MarkerCase {
  std::string proj, format;
  int row;  // of the oracle's table
};

class SatelliteMarker : public testing::TestWithParam<MarkerCase> {};

TEST_P(SatelliteMarker, WithinOnePixelOfTheOraclesPoint) {
  const MarkerCase& c = GetParam();
  const Row r = oracle()[static_cast<std::size_t>(c.row)];
  // The globe looks at a point 20 degrees off, so that the rotation counts.
  const double view_lat = c.proj == "orth" ? std::fmax(-60, std::fmin(60, r.lat + 20)) : 0;
  const double view_lon = std::remainder(r.lon - 25, 360.0);
  char pos[64];
  std::snprintf(pos, sizeof pos, "fixed,%.6f,%.6f", view_lat, view_lon);
  const Picture p = picture(c.format, {"-proj", c.proj, "-pos", pos, "-time", std::to_string(r.t),
                                       "-satfile", iss_file, "-satellites", "ISS"});
  ASSERT_EQ(p.w, W);
  double x = 0, y = 0, cx = 0, cy = 0;
  ASSERT_TRUE(expected_pixel(c.proj, W, H, view_lat, view_lon, r.lat, r.lon, x, y));
  ASSERT_TRUE(disc_centre(p, x, y, cx, cy)) << x << "," << y;
  EXPECT_LE(std::fabs(cx - x), 1.0) << cx << " vs " << x;
  EXPECT_LE(std::fabs(cy - y), 1.0) << cy << " vs " << y;
}

std::vector<MarkerCase> marker_cases() {
  std::vector<MarkerCase> cases;
  for (const char* proj : {"orth", "merc", "cyl"})
    for (const char* format : {"png", "ppm"})
      for (int row : {0, 3, 6}) cases.push_back({proj, format, row});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pictures, SatelliteMarker, testing::ValuesIn(marker_cases()),
                         orbvis_test::case_names([](const MarkerCase& c) {
                           return c.proj + "_" + c.format + "_" + std::to_string(c.row);
                         }));

TEST(SatelliteTrack, PassesThroughTheOraclesEarlierAndLaterPoints) {
  // From 22:00:00 the table has the station 26.75 minutes before and 77.7
  // minutes after; a 90-minute track passes within a pixel of both, on
  // the globe and on the maps.
  const std::vector<Row> rows = oracle();
  const Row now = rows[1], before = rows[0], after = rows[2];
  for (const std::string proj : {"orth", "merc", "cyl"}) {
    const double view_lat = proj == "orth" ? 30 : 0, view_lon = proj == "orth" ? 60 : 80;
    char pos[64];
    std::snprintf(pos, sizeof pos, "fixed,%g,%g", view_lat, view_lon);
    const Picture p = picture("png", {"-proj", proj, "-pos", pos, "-time", std::to_string(now.t),
                                      "-satfile", iss_file, "-satellites", "ISS", "-sattrack", "90"});
    for (const Row& r : {before, after}) {
      double x = 0, y = 0;
      ASSERT_TRUE(expected_pixel(proj, W, H, view_lat, view_lon, r.lat, r.lon, x, y)) << proj;
      EXPECT_TRUE(white_near(p, x, y, 1)) << proj << " at " << r.t;
    }
    // Without -sattrack there is no line.
    const Picture bare = picture("png", {"-proj", proj, "-pos", pos, "-time", std::to_string(now.t),
                                         "-satfile", iss_file, "-satellites", "ISS"});
    double x = 0, y = 0;
    expected_pixel(proj, W, H, view_lat, view_lon, after.lat, after.lon, x, y);
    EXPECT_FALSE(white_near(bare, x, y, 1)) << proj;
  }
}

TEST(SatelliteFootprint, CircleOfTheVisibleGroundSeenFromAboveTheStation) {
  // Looking down from above the station, its footprint is a circle around
  // the centre of radius R sin(rho), rho = arccos(6371 / (6371 + h)).
  const Row r = oracle()[4];
  for (const std::string format : {"png", "ppm"}) {
    const Picture p = picture(format, {"-pos", "sat,ISS", "-time", std::to_string(r.t), "-satfile",
                                       iss_file, "-satellites", "ISS", "-satfootprint"});
    const double rho = std::acos(6371.0 / (6371.0 + r.h));
    const double radius = 0.99 * H / 2 * std::sin(rho);
    const double cx = W / 2.0, cy = H / 2.0;
    double mx = 0, my = 0;
    ASSERT_TRUE(disc_centre(p, cx, cy, mx, my));
    EXPECT_LE(std::fabs(mx - cx), 1.0);
    EXPECT_LE(std::fabs(my - cy), 1.0);
    // East of the centre the name covers it.
    for (int k = 1; k < 8; ++k) {
      const double a = k * pi / 4;
      EXPECT_TRUE(white_near(p, cx + radius * std::cos(a), cy - radius * std::sin(a), 1)) << format << " " << k;
      // Nothing a few pixels inside or outside.
      EXPECT_FALSE(white_near(p, cx + (radius - 5) * std::cos(a), cy - (radius - 5) * std::sin(a), 1)) << k;
      EXPECT_FALSE(white_near(p, cx + (radius + 5) * std::cos(a), cy - (radius + 5) * std::sin(a), 1)) << k;
    }
  }
}

// The ISS's set with its epoch moved to Unix time `t` (whole days of the
// year and their fraction, as the set writes them).
std::string iss_at(int64_t t) {
  const std::string text = read_file(iss_file);
  std::istringstream in(text);
  std::string name, l1, l2;
  std::getline(in, name);
  std::getline(in, l1);
  std::getline(in, l2);
  const time_t tt = static_cast<time_t>(t);
  std::tm utc{};
  gmtime_r(&tt, &utc);
  const double day = utc.tm_yday + 1 + (utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec) / 86400.0;
  char epoch[16];
  std::snprintf(epoch, sizeof epoch, "%02d%012.8f", utc.tm_year % 100, day);
  l1.replace(18, 14, epoch);
  int sum = 0;
  for (std::size_t i = 0; i < 68; ++i)
    sum += l1[i] == '-' ? 1 : (std::isdigit(static_cast<unsigned char>(l1[i])) ? l1[i] - '0' : 0);
  l1[68] = static_cast<char>('0' + sum % 10);
  return name + "\n" + l1 + "\n" + l2 + "\n";
}

TEST(SatelliteWarnings, StaleElementsOncePerSetAndRun) {
  const Row r = oracle()[7];  // 2018-02-01, 11 days after the epoch
  RunResult fresh = run_orbvis({"-png", "-time", std::to_string(r.t), "-satfile", iss_file,
                                "-satellites", "ISS", "-sattrack", "90", "-satfootprint"});
  EXPECT_EQ(fresh.status, 0);
  EXPECT_EQ(fresh.err, "");
  // 20 days after the epoch, drawn with its track, its footprint and the
  // view from above it: one warning.
  const int64_t later = 1516483995 + 20 * 86400;
  RunResult stale = run_orbvis({"-png", "-time", std::to_string(later), "-satfile", iss_file,
                                "-satellites", "ISS", "-sattrack", "90", "-satfootprint", "-pos", "sat,ISS"});
  EXPECT_EQ(stale.status, 0);
  const std::string warning =
      "the elements of satellite ISS (ZARYA) (25544) are of 2018-01-20, 20 days before the moment "
      "shown: its position may be far off";
  EXPECT_NE(stale.err.find(warning), std::string::npos) << stale.err;
  EXPECT_EQ(stale.err.find(warning), stale.err.rfind(warning)) << stale.err;
  // Before the epoch too.
  RunResult early = run_orbvis({"-ppm", "-time", std::to_string(1516483995 - 15 * 86400), "-satfile",
                                iss_file, "-satellites", "25544"});
  EXPECT_NE(early.err.find("15 days after the moment shown"), std::string::npos) << early.err;
}

TEST(SatelliteWarnings, DecayedSatelliteIsLeftOutAndNamesThatPickNothingWarn) {
  // The reference cases' rocket body that decayed within the hour.
  TempFile decayed(
      "MINOTAUR R/B\n"
      "1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534\n"
      "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708\n");
  const std::string later = std::to_string(1133136000 + 86400);  // 2005-11-29
  const std::vector<std::string> base = {"-time", later, "-sattrack", "30", "-satfootprint"};
  std::string err;
  const Picture with = picture("png", join(base, {"-satfile", decayed.path, "-satellites", "minotaur r/b"}), &err);
  EXPECT_NE(err.find("satellite MINOTAUR R/B (28872): decayed (below the Earth's surface) at the moment "
                     "shown: left out"),
            std::string::npos)
      << err;
  const Picture without = picture("png", base);
  EXPECT_EQ(with.pixels, without.pixels);

  RunResult unknown = run_orbvis({"-png", "-satfile", iss_file, "-satellites", "ISS,HUBBLE,99999"});
  EXPECT_EQ(unknown.status, 0);
  EXPECT_NE(unknown.err.find("no satellite HUBBLE in the satellite files: not drawn"), std::string::npos);
  EXPECT_NE(unknown.err.find("no satellite 99999 in the satellite files: not drawn"), std::string::npos);
  RunResult no_view = run_orbvis({"-png", "-satfile", iss_file, "-pos", "sat,HUBBLE"});
  EXPECT_EQ(no_view.status, 1);
  EXPECT_NE(no_view.err.find("no satellite HUBBLE in the satellite files to view from"), std::string::npos);
  RunResult no_file = run_orbvis({"-png", "-satellites", "ISS"});
  EXPECT_EQ(no_file.status, 0);
  EXPECT_NE(no_file.err.find("satellites need element sets: give -satfile"), std::string::npos);
  RunResult bad_track = run_orbvis({"-png", "-satfile", iss_file, "-sattrack", "2000"});
  EXPECT_EQ(bad_track.status, 1);
  EXPECT_NE(bad_track.err.find("satellite track must be 0 to 1440 minutes"), std::string::npos);
}

// At the first and last moments that can be shown the track runs up to
// them and stops, in every projection.
TEST(SatelliteTrack, StopsAtTheEndsOfTheSupportedTimes) {
  for (const char* time : {"-12212553600", "253402300799"}) {
    for (const char* proj : {"orth", "merc"}) {
      SCOPED_TRACE(std::string(time) + " " + proj);
      const RunResult r = run_orbvis({"-ppm", "-size", "64,48", "-proj", proj, "-time", time, "-satfile", iss_file,
                                      "-satellites", "ISS", "-sattrack", "90"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_ppm(r.out, 64, 48).w, 64);
    }
  }
}

TEST(SatelliteFiles, HostileAndHugeFilesEndInWarnings) {
  const Row r = oracle()[1];
  const std::vector<std::string> base = {"-ppm", "-time", std::to_string(r.t), "-satellites", "all"};
  // Several files, as repeated options and as a list, one of them missing,
  // one a directory, one a device that never ends.
  RunResult many = run_orbvis(join(base, {"-satfile", iss_file, "-satfile", "/nonexistent.tle,/",
                                          "-satfile", "/dev/zero"}));
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_NE(many.err.find("unable to open satellite file /nonexistent.tle"), std::string::npos);
  EXPECT_NE(many.err.find("unable to read satellite file /"), std::string::npos);
  EXPECT_NE(many.err.find("satellite file /dev/zero is larger than 16 MB: the rest is left out"),
            std::string::npos)
      << many.err;
  // More sets than one file may give, with a broken one among them.
  std::string sets = read_file(data + "satellites.tle");
  std::string huge;
  huge.reserve(18u << 20);
  huge += "BROKEN\n1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9993\n"
          "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";
  while (huge.size() < (17u << 20)) huge += sets;
  TempFile big(huge);
  RunResult b = run_orbvis(join(base, {"-satfile", big.path}));
  EXPECT_EQ(b.status, 0);
  EXPECT_NE(b.err.find(", line 2: checksum of line 1 is wrong: set left out"), std::string::npos) << b.err;
  EXPECT_NE(b.err.find("holds more than 100000 element sets: the rest is left out"), std::string::npos)
      << b.err;
  EXPECT_EQ(b.out.size(), many.out.size());
}

TEST(Satellites, OnTheScreenWhereTheFilesPutThem) {
  const Row r = oracle()[3];
  const std::vector<std::string> args = {"-size", "640,480", "-nostars", "-nomarkers", "-proj", "cyl",
                                         "-pos", "fixed,0,100", "-time", std::to_string(r.t),
                                         "-satfile", iss_file, "-satellites", "ISS", "-sattrack", "45",
                                         "-satfootprint"};
  XvfbServer server("640x480x24");
  RunOptions on;
  on.extra_env = {server.env()};
  const RunResult shown = run_orbvis(join({"-once"}, args), on);
  ASSERT_EQ(shown.status, 0) << shown.err;
  const orbvis_test::WindowPixels w = grab_window(server.display(), DefaultRootWindow(server.display()));
  Picture screen;
  screen.w = w.width;
  screen.h = w.height;
  for (unsigned long v : w.pixels) {
    screen.pixels.push_back(static_cast<char>((v >> 16) & 0xff));
    screen.pixels.push_back(static_cast<char>((v >> 8) & 0xff));
    screen.pixels.push_back(static_cast<char>(v & 0xff));
  }
  double x = 0, y = 0, cx = 0, cy = 0;
  ASSERT_TRUE(expected_pixel("cyl", 640, 480, 0, 100, r.lat, r.lon, x, y));
  ASSERT_TRUE(disc_centre(screen, x, y, cx, cy)) << x << "," << y;
  EXPECT_LE(std::fabs(cx - x), 1.0);
  EXPECT_LE(std::fabs(cy - y), 1.0);
  // The footprint's northernmost point, straight above the marker.
  const double rho = std::acos(6371.0 / (6371.0 + r.h)) / deg;
  double fx = 0, fy = 0;
  expected_pixel("cyl", 640, 480, 0, 100, r.lat + rho, r.lon, fx, fy);
  EXPECT_TRUE(white_near(screen, fx, fy, 1));
  // The file's lines are where the screen's are, give or take a pixel.
  const Picture file = picture("png", join({"-nomarkers", "-proj", "cyl", "-pos", "fixed,0,100", "-time",
                                            std::to_string(r.t), "-satfile", iss_file, "-satellites",
                                            "ISS", "-sattrack", "45", "-satfootprint"}, {}));
  int lines = 0, matched = 0;
  for (int j = 0; j < 480; ++j)
    for (int i = 0; i < 640; ++i)
      if (is(file.at(i, j), 255, 255, 255)) {
        lines++;
        matched += white_near(screen, i + 0.5, j + 0.5, 1);
      }
  EXPECT_GT(lines, 500);
  EXPECT_GE(matched, lines * 98 / 100);
}

TEST(Satellites, TheViewFromAboveFollowsTheStation) {
  // The set moved to the present, a picture file kept current every
  // second with the time running 60 times as fast (a minute a picture, as
  // -wait 60 would draw them): each picture has the station at its centre,
  // and each shows another part of the Earth.
  TempFile set(iss_at(static_cast<int64_t>(std::time(nullptr))));
  const orbvis_test::ScratchFolder dir("satview");
  const std::string out = dir / "view.ppm";
  std::vector<std::string> frames;
  {
    orbvis_test::Background run(orbvis_test::orbvis_binary(),
                                {"-ppm", "-output", out, "-wait", "1", "-timewarp", "60", "-size",
                                 "400,400", "-nostars", "-pos", "sat,ISS", "-satfile", set.path,
                                 "-satellites", "ISS"});
    for (int waited = 0; waited < 20000 && frames.size() < 3; waited += 50) {
      usleep(50000);
      const std::string now = read_file(out);
      if (now.size() != 15 + 400 * 400 * 3 || (!frames.empty() && now == frames.back())) continue;
      frames.push_back(now);
    }
  }
  ASSERT_EQ(frames.size(), 3u);
  for (const std::string& f : frames) {
    const Picture p = read_ppm(f, 400, 400);
    double cx = 0, cy = 0;
    ASSERT_TRUE(disc_centre(p, 200, 200, cx, cy));
    EXPECT_LE(std::fabs(cx - 200), 1.0);
    EXPECT_LE(std::fabs(cy - 200), 1.0);
  }
}

}  // namespace
