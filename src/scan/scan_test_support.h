// Helpers for the scan converter's tests: small hand-made coastline
// tables, picture set-up, and reading the run list back as pixel weights.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "scan/coast_table.h"
#include "scan/dots.h"
#include "scan/scan.h"
#include "scan/scan_internal.h"
#include "scan/view.h"

namespace orbvis::testing_support {

struct Vec3 {
  double x, y, z;
};

// Earth unit vector of a latitude and longitude in degrees.
inline Vec3 latlon(double lat, double lon) {
  const double p = lat * deg_to_rad, l = lon * deg_to_rad;
  return Vec3{std::cos(p) * std::sin(l), std::sin(p), std::cos(p) * std::cos(l)};
}

// A closed polygon through the given (lat, lon) corners, each side cut into
// `pieces` straight pieces evenly spaced in latitude and longitude (going
// the short way round in longitude).
inline std::vector<Vec3> polygon(const std::vector<std::pair<double, double>>& corners,
                                 int pieces) {
  std::vector<Vec3> pts;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const auto [lat0, lon0] = corners[i];
    const auto [lat1, lon1] = corners[(i + 1) % corners.size()];
    for (int k = 0; k < pieces; ++k) {
      const double f = static_cast<double>(k) / pieces;
      double dlon = std::remainder(lon1 - lon0, 360.0);
      if (dlon == -180) dlon = 180;
      pts.push_back(latlon(lat0 + f * (lat1 - lat0), lon0 + f * dlon));
    }
  }
  return pts;
}

// A coastline table in the built-in format, built one outline at a time.
struct TableBuilder {
  std::vector<int16_t> data;
  ScanOptions* options = nullptr;  // where install() puts it

  void add(int surface_code, const std::vector<Vec3>& pts) {
    data.push_back(static_cast<int16_t>(pts.size()));
    data.push_back(static_cast<int16_t>(surface_code));
    int px = 0, py = 0, pz = 0;
    for (const Vec3& p : pts) {
      const int x = static_cast<int>(std::lround(p.x * 30000));
      const int y = static_cast<int>(std::lround(p.y * 30000));
      const int z = static_cast<int>(std::lround(p.z * 30000));
      data.push_back(static_cast<int16_t>(x - px));
      data.push_back(static_cast<int16_t>(y - py));
      data.push_back(static_cast<int16_t>(z - pz));
      px = x;
      py = y;
      pz = z;
    }
  }
  // Ends the table and makes the scan converter use it.
  void install() {
    data.push_back(0);
    options->table = data.data();
  }
};

// One picture under test: its settings, the scan converter's options, and
// what the steps made of them. Ends of the run become ProgramExit.
class ScanFixture : public ::testing::Test {
 protected:
  void set_picture(Projection proj, int wdth, int hght, double mag) {
    settings = default_settings();
    settings.proj = proj;
    settings.wdth = wdth;
    settings.hght = hght;
    settings.mag = mag;
    settings.view_lat = settings.view_lon = settings.rot = 0;
    settings.shift_x = settings.shift_y = 0;
  }
  // The view of the settings' own viewpoint.
  void setup_view_frame() {
    view_frame = make_view_frame(settings, settings.view_lat, settings.view_lon, settings.rot);
  }
  void build_scan_runs() {
    setup_view_frame();
    scanrun_list = orbvis::build_scan_runs(settings, view_frame, scan_options);
  }
  void build_scan_points() { scanpoint_list = orbvis::build_scan_points(settings, view_frame); }
  int picture_level() {
    setup_view_frame();
    return Scanner{settings, view_frame, scan_options}.picture_level();
  }

  std::vector<ScanRun> runs() const { return scanrun_list; }

  // Sum of the weights of the runs covering pixel (col, row).
  int weight_at(int col, int row) const {
    int sum = 0;
    for (const ScanRun& r : runs())
      if (r.row == row && r.first_col <= col && col <= r.last_col) sum += r.weight;
    return sum;
  }

  // Every run lies inside the picture and the list is sorted by row.
  void expect_runs_inside_picture() const {
    int prev_row = -1;
    for (const ScanRun& r : runs()) {
      ASSERT_GE(r.row, 0);
      ASSERT_LT(r.row, settings.hght);
      ASSERT_GE(r.first_col, 0);
      ASSERT_LE(r.first_col, r.last_col);
      ASSERT_LT(r.last_col, settings.wdth);
      ASSERT_GE(r.row, prev_row);
      prev_row = r.row;
    }
  }

  Settings settings = default_settings();
  ScanOptions scan_options;
  const int16_t*& scan_table = scan_options.table;
  int& scan_level = scan_options.level;
  bool& scan_culling = scan_options.culling;
  ViewFrame view_frame{};
  std::vector<ScanRun> scanrun_list;
  std::vector<ScanPoint> scanpoint_list;
  TableBuilder table{{}, &scan_options};
};

}  // namespace orbvis::testing_support
