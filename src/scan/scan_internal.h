// The scan converter's shared machinery, used by the orthographic scanner
// (scan.cpp), the map-projection scanner (mapscan.cpp) and their tests:
// the per-row crossing buffer, edge rasterisation, run building, the
// crossing list and the fatal crossing-sequence error.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "scan/coast_levels.h"
#include "scan/scan.h"
#include "scan/view.h"

namespace orbvis {

// One place where an outline's boundary leaves or re-enters the visible
// area.
struct EdgeCrossing {
  bool leaving;     // the outline leaves the visible area here, else enters it
  int32_t cidx;     // index of the outline in the table
  double x, y;      // projected coordinates of the crossing
  double angle;     // border sort key: horizon angle (radians), or map side 0 / 2
};

// One picture's scan conversion under way: the settings and view it is
// drawn with, what it has made so far and its working buffers. The
// orthographic scanner (scan.cpp) and the map scanner (mapscan.cpp) build
// on it; tests drive its edge and run machinery directly.
struct Scanner {
  Scanner(const Settings& s, const ViewFrame& view, const ScanOptions& o)
      : settings(s), view_frame(view), options(o) {}

  const Settings& settings;
  const ViewFrame& view_frame;
  ScanOptions options;
  // The outlines of the level-0 table this scanner walks, by index: all
  // of them, or one share when several scanners split a picture's
  // outlines between them.
  int first_outline = 0;
  int end_outline = INT32_MAX;
  // The runs made so far.
  std::vector<ScanRun> scanrun_list;
  // Crossings of the outline being scanned; emptied after its closing step.
  std::vector<EdgeCrossing> crossing_list;
  // Where the edges of the shape being scanned cross the centre lines of
  // rows: the row and the x position (real pixel coordinates), in the
  // order the edges came. Emptied, never freed, between shapes.
  struct RowCrossing {
    int32_t row;
    double x;
  };
  std::vector<RowCrossing> row_crossings;
  // emit_runs' working space: the crossings of a shape gathered by row
  // (first_of_row[j - row_lo] is where row j's begin), kept between shapes.
  std::vector<uint32_t> first_of_row;
  std::vector<double> row_positions;
  int scanbuf_rows = 0;  // rows of the open crossing buffer (the picture's height)
  // Lowest and highest row that received crossing positions since the
  // last reset_rows().
  int row_lo = 0, row_hi = -1;

  // Makes the per-row crossing buffer for a picture of settings.hght rows,
  // and releases it. build_scan_runs does both; tests that call add_edge
  // directly do them themselves.
  void scanbuf_open();
  void scanbuf_close();

  // row_lo = hght, row_hi = -1: before each shape.
  void reset_rows() {
    row_lo = scanbuf_rows;
    row_hi = -1;
  }

  // Deposits the edge between two points in real pixel coordinates on the
  // rows whose centre lines j + 0.5 lie in [min y, max y).
  void add_edge(double x0, double y0, double x1, double y1);

  // Pairs the sorted positions of rows row_lo .. row_hi into runs of
  // `weight` (each pair covers the pixels whose centres lie in [a, b]) and
  // empties those rows.
  void emit_runs(int weight);

  // An outline that meets the border (the horizon, or a map's seam) in a
  // single vertex gives two crossings next to each other in its walk, one
  // out and one back in, at practically the same place. Sorted along the
  // border, rounding may put such a pair in either order and break the
  // alternation of leaving and entering crossings; as the pair encloses
  // nothing, it is taken out of the crossing list and its two points are
  // joined directly. `edges` holds, for each crossing in walk order, the
  // index of the outline edge it lies on (of `npoints` edges); `join(l, e)`
  // adds the edge from a leaving crossing's point to an entering one's.
  template <class Join>
  void drop_touching_pairs(const std::vector<int>& edges, int npoints, Join join) {
    constexpr double same_place = 1e-9;  // projected units: far below a pixel
    std::vector<EdgeCrossing>& crossings = crossing_list;
    const int n = static_cast<int>(crossings.size());
    auto touching = [&](int a, int b) {  // a before b in the walk
      if (crossings[a].leaving == crossings[b].leaving) return false;
      if ((edges[b] - edges[a] + npoints) % npoints > 1) return false;
      return std::fabs(crossings[a].x - crossings[b].x) <= same_place &&
             std::fabs(crossings[a].y - crossings[b].y) <= same_place;
    };
    auto join_pair = [&](int a, int b) {
      if (crossings[a].leaving)
        join(crossings[a], crossings[b]);
      else
        join(crossings[b], crossings[a]);
    };
    std::vector<int> kept;
    for (int i = 0; i < n; ++i) {
      kept.push_back(i);
      while (kept.size() >= 2 && touching(kept[kept.size() - 2], kept.back())) {
        join_pair(kept[kept.size() - 2], kept.back());
        kept.resize(kept.size() - 2);
      }
    }
    // The walk is a loop: its last crossing lies next to its first.
    std::size_t front = 0;
    while (kept.size() - front >= 2 && touching(kept.back(), kept[front])) {
      join_pair(kept.back(), kept[front]);
      kept.pop_back();
      ++front;
    }
    int out = 0;
    for (std::size_t j = front; j < kept.size(); ++j) crossings[out++] = crossings[kept[j]];
    crossings.resize(static_cast<std::size_t>(out));
  }

  // Ends the run with "incorrect edgexing sequence": the sorted crossings
  // do not alternate. `file` and `line` name the failed check, `index` the
  // offending crossing of the sorted list.
  [[noreturn]] void scan_sequence_error(const char* file, int line, int index);

  // The level of detail this picture shows: 0 for a table a test installs,
  // else the options' level when a test fixes one, else the level for the
  // pixel size at the centre of the view (the globe's radius or the map's
  // scale).
  int picture_level() const;

  // Hands every outline of the picture's level that may show to `fn`
  // (through `test`, unless culling is off); a level whose data is
  // unusable gives the built-in table instead.
  void for_each_picture_outline(const CapTest& test, const OutlineFn& fn);

  // Whether the box of projected coordinates lies wholly off the picture,
  // with two pixels to spare.
  bool box_off_picture(double u_lo, double u_hi, double v_lo, double v_hi) const;

  // The view's rotation and pixel coordinates for this picture.
  ViewVec view_rotate(double x, double y, double z) const {
    return orbvis::view_rotate(view_frame, x, y, z);
  }
  double pixel_x(double u) const { return orbvis::pixel_x(view_frame, u); }
  double pixel_y(double v) const { return orbvis::pixel_y(view_frame, v); }
};

#define SCAN_SEQUENCE_ERROR(index) scan_sequence_error(__FILE_NAME__, __LINE__, (index))

// Slack of the cap tests, in radians and in projected units: it covers the
// float caps and the points' distance from the unit sphere.
inline constexpr double cap_slack = 1e-5;

// Ranges of the view coordinates over a cap with view-space centre `c`.
struct CapBox {
  double x_lo, x_hi, y_lo, y_hi, z_lo, z_hi;
};
CapBox cap_box(const ViewVec& c, double cos_radius);

// Whether the box of projected coordinates lies wholly off the picture,
// with two pixels to spare.
bool box_off_picture(double u_lo, double u_hi, double v_lo, double v_hi);

// The map projections (mapscan.cpp): the background rectangle (with
// `background`), then every outline of the scanner's share closed along
// the map's border; the runs made, in the order they were made.
std::vector<ScanRun> scan_map(Scanner&& scanner, bool background);

}  // namespace orbvis
