// Stars and grid dots, rebuilt every picture after the scan converter has
// set up the picture's view.
#include "scan/dots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/messages.h"
#include "core/settings.h"
#include "scan/view.h"

namespace orbvis {

namespace {

// One picture's dots under way.
struct DotMaker {
  const Settings& settings;
  const ViewFrame& view_frame;
  std::vector<ScanPoint> scanpoint_list;

void add_point(int32_t col, int32_t row, ScanPointKind kind) {
  scanpoint_list.push_back(ScanPoint{col, row, kind});
}

// Stars go anywhere on the picture; the renderer shows only those on
// space. Each star draws col, then row, then (with bigstars on and room
// to its right) the draw that decides its right-hand neighbour, so the
// random sequence depends on bigstars only through that third draw.
void place_stars() {
  const int wdth = settings.wdth, hght = settings.hght;
  const int64_t pixels = static_cast<int64_t>(wdth) * hght;
  const int64_t count = static_cast<int64_t>(std::floor(settings.starfreq * pixels));
  const int bigstars = settings.bigstars;
  for (int64_t i = 0; i < count; ++i) {
    const int32_t col = static_cast<int32_t>(random() % wdth);
    const int32_t row = static_cast<int32_t>(random() % hght);
    add_point(col, row, ScanPointStar);
    if (bigstars != 0 && col + 1 < wdth) {
      if (random() % 100 < bigstars) add_point(col + 1, row, ScanPointStar);
    }
  }
}

// One grid point at latitude phi, longitude lambda (radians), projected
// and dropped unless it lands on the picture.
template <Projection P>
void add_grid_point(double phi, double lambda) {
  const double cos_phi = std::cos(phi);
  const ViewVec w =
      view_rotate(view_frame, cos_phi * std::sin(lambda), std::sin(phi), cos_phi * std::cos(lambda));
  double u, v;
  if constexpr (P == ProjectionOrthographic) {
    if (!(w.Z > 0)) return;
    u = w.X;
    v = w.Y;
  } else {
    u = std::atan2(w.X, w.Z);
    v = map_v<P>(w.Y);
  }
  const double px = view_frame.origin_x + view_frame.pixels_per_unit * u;
  const double py = view_frame.origin_y - view_frame.pixels_per_unit * v;
  // Truncation toward zero keeps (-1, 0) in column or row 0; the test is
  // made on the real value because the poles' rows lie beyond any integer.
  if (!(px > -1 && px < settings.wdth && py > -1 && py < settings.hght)) return;
  add_point(static_cast<int32_t>(px), static_cast<int32_t>(py), ScanPointGrid);
}

// Meridians every 90/g1 degrees with dots every 90/(g1 g2) degrees, short
// of the poles; parallels every 90/g1 degrees (poles excluded) whose dots
// thin out with the cosine of the latitude. Counts are 64-bit: g1 g2 of
// two large settings would overflow an int.
template <Projection P>
void place_grid() {
  const int64_t g1 = settings.grid1, g2 = settings.grid2;
  const int64_t g12 = g1 * g2;
  for (int64_t i = -2 * g1; i < 2 * g1; ++i) {
    const double lambda = i * pi / (2 * g1);
    for (int64_t j = -(g12 - 1); j <= g12 - 1; ++j) {
      add_grid_point<P>(j * pi / (2 * g12), lambda);
    }
  }
  for (int64_t i = -(g1 - 1); i <= g1 - 1; ++i) {
    const double phi = i * pi / (2 * g1);
    const int64_t m = static_cast<int64_t>(std::floor(std::cos(phi) * g2 + 0.5)) * 2 * g1;
    for (int64_t j = -m; j < m; ++j) add_grid_point<P>(phi, j * pi / m);
  }
}

};

// More than 2^30 dots would take gigabytes and hours, and a grid with more
// dots than the picture has pixels shows nothing a coarser one would not:
// settings that ask for more are refused before the work starts, instead
// of running for hours or out of memory.
constexpr double max_dots = 1073741824.0;

void check_dot_counts(const Settings& settings) {
  const double pixels = static_cast<double>(settings.wdth) * settings.hght;
  if (settings.stars) {
    double stars = std::floor(settings.starfreq * pixels);
    if (settings.bigstars != 0) stars *= 2;
    if (stars > max_dots) issue_fatal("too many stars for this picture (lower -starfreq)");
  }
  if (settings.grid) {
    // Meridian dots plus, at most, the dots of every parallel.
    const double g1 = settings.grid1, g2 = settings.grid2;
    const double meridians = 4 * g1 * (2 * g1 * g2 - 1);
    const double parallels = (2 * g1 - 1) * 2 * (g2 + 1) * 2 * g1;
    const double grid = meridians + parallels;
    if (grid > max_dots || grid > 4 * pixels + 1048576)
      issue_fatal("grid too fine for this picture (lower -grid1 or -grid2)");
  }
}

// The points put in row order by counting each row's points: a
// comparison sort of a 4K picture's stars was most of their time. Their
// order within a row is free: a star turns only space into a star and a
// grid dot only land or water into grid, so the two kinds at one pixel
// give the same class in either order, and twice the same kind is once.
std::vector<ScanPoint> points_in_row_order(std::vector<ScanPoint> points, int height) {
  if (points.size() < 2) return points;
  const std::size_t rows = static_cast<std::size_t>(std::max(height, 1));
  const bool inside = std::all_of(points.begin(), points.end(), [rows](const ScanPoint& p) {
    return p.row >= 0 && static_cast<std::size_t>(p.row) < rows;
  });
  if (!inside) {
    // Not expected (the dots are clipped to the picture), but no reason to
    // count outside the table.
    std::stable_sort(points.begin(), points.end(),
                     [](const ScanPoint& a, const ScanPoint& b) { return a.row < b.row; });
    return points;
  }
  std::vector<uint32_t> place(rows + 1, 0);  // where each row's points begin
  for (const ScanPoint& p : points) place[static_cast<std::size_t>(p.row) + 1]++;
  for (std::size_t k = 1; k <= rows; k++) place[k] += place[k - 1];
  std::vector<ScanPoint> sorted(points.size());
  for (const ScanPoint& p : points) sorted[place[static_cast<std::size_t>(p.row)]++] = p;
  return sorted;
}

}  // namespace

std::vector<ScanPoint> build_scan_points(const Settings& settings, const ViewFrame& view,
                                         std::vector<ScanPoint> storage) {
  check_dot_counts(settings);
  storage.clear();
  DotMaker dots{settings, view, std::move(storage)};
  if (settings.stars) dots.place_stars();
  if (settings.grid) {
    switch (settings.proj) {
      case ProjectionOrthographic: dots.place_grid<ProjectionOrthographic>(); break;
      case ProjectionMercator: dots.place_grid<ProjectionMercator>(); break;
      case ProjectionCylindrical: dots.place_grid<ProjectionCylindrical>(); break;
    }
  }
  return points_in_row_order(std::move(dots.scanpoint_list), settings.hght);
}

}  // namespace orbvis
