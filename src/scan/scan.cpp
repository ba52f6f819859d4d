// Scan conversion common to all projections, and the orthographic globe:
// its disc and its outlines closed along the horizon.
#include "scan/scan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include "core/messages.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/worker_pool.h"
#include "scan/coast_levels.h"
#include "scan/coast_table.h"
#include "scan/scan_internal.h"
#include "scan/view.h"

namespace orbvis {

namespace {

// The horizon arc's angular step never drops below this, so that a globe
// millions of pixels in radius does not cost billions of chords; at the
// radius where it takes over a chord bends away from the circle by less
// than 1e-5 pixel.
constexpr double min_arc_step = two_pi / 1048576;

// Counter-clockwise order along the horizon. Of two crossings at the same
// angle the leaving one comes first: an outline that touches the horizon
// in one point then pairs its two crossings with each other.
bool crossing_angle_less(const EdgeCrossing& a, const EdgeCrossing& b) {
  if (a.angle != b.angle) return a.angle < b.angle;
  return a.leaving > b.leaving;
}

// Point where the edge from p (one side of the horizon) to q (the other)
// meets it, as a unit vector in the picture plane.
EdgeCrossing horizon_crossing(const ViewVec& p, const ViewVec& q, bool leaving, int cidx) {
  const double t = q.Z / (q.Z - p.Z);
  double cx = q.X - t * (q.X - p.X);
  double cy = q.Y - t * (q.Y - p.Y);
  const double len = std::sqrt(cx * cx + cy * cy);
  cx /= len;
  cy /= len;
  return EdgeCrossing{leaving, cidx, cx, cy, std::atan2(cy, cx)};
}

struct PixelPoint {
  double x, y;
};

// The globe: its disc, and its outlines closed along the horizon.
struct GlobeScan : Scanner {

PixelPoint to_pixels(double u, double v) const { return PixelPoint{pixel_x(u), pixel_y(v)}; }

void add_projected_edge(double u0, double v0, double u1, double v1) {
  const PixelPoint a = to_pixels(u0, v0);
  const PixelPoint b = to_pixels(u1, v1);
  add_edge(a.x, a.y, b.x, b.y);
}

// Connects the horizon point (x0, y0) at angle a0 counter-clockwise to
// (x1, y1) at angle a1, in projected coordinates, in chords of about ten
// pixels. Equal angles (an outline touching the horizon) join the two
// points directly.
void add_horizon_arc(double x0, double y0, double a0, double x1, double y1, double a1) {
  if (a0 == a1) {
    add_projected_edge(x0, y0, x1, y1);
    return;
  }
  OV_ASSERT(a0 < a1);
  double step = std::min(10 * view_frame.units_per_pixel, 0.05);
  if (!(step >= min_arc_step)) step = min_arc_step;
  const int i_first = static_cast<int>(std::ceil(a0 / step));
  const int i_last = static_cast<int>(std::floor(a1 / step));
  // The arc's points come from one cos/sin pair of the step, turned on
  // from the first point, not from a cos/sin call per point.
  const double step_cos = std::cos(step);
  const double step_sin = std::sin(step);
  double c = std::cos(i_first * step);
  double s = std::sin(i_first * step);
  double cur_u = x0, cur_v = y0;
  for (int i = i_first; i <= i_last; ++i) {
    add_projected_edge(cur_u, cur_v, c, s);
    cur_u = c;
    cur_v = s;
    const double nc = c * step_cos - s * step_sin;
    s = c * step_sin + s * step_cos;
    c = nc;
  }
  add_projected_edge(cur_u, cur_v, x1, y1);
}

void scan_disc() {
  reset_rows();
  add_horizon_arc(1, 0, 0, 1, 0, two_pi);
  emit_runs(64);
}

// Closes the visible pieces of one outline along the horizon, each from
// where it leaves counter-clockwise to where the next one enters.
void close_along_horizon() {
  std::vector<EdgeCrossing>& crossings = crossing_list;
  const int ncrossings = static_cast<int>(crossings.size());
  OV_ASSERT((ncrossings % 2) == 0);
  std::sort(crossings.begin(), crossings.end(), crossing_angle_less);
  if (crossings[0].leaving) {
    for (int i = 0; i < ncrossings; i += 2) {
      if (!crossings[i].leaving || crossings[i + 1].leaving) SCAN_SEQUENCE_ERROR(i);
      const EdgeCrossing& from = crossings[i];
      const EdgeCrossing& to = crossings[i + 1];
      add_horizon_arc(from.x, from.y, from.angle, to.x, to.y, to.angle);
    }
  } else {
    const EdgeCrossing& last = crossings[ncrossings - 1];
    const EdgeCrossing& first = crossings[0];
    if (!last.leaving || first.leaving || last.angle < first.angle)
      SCAN_SEQUENCE_ERROR(ncrossings - 1);
    add_horizon_arc(last.x, last.y, last.angle, first.x, first.y, first.angle + two_pi);
    for (int i = 1; i < ncrossings - 1; i += 2) {
      if (!crossings[i].leaving || crossings[i + 1].leaving) SCAN_SEQUENCE_ERROR(i);
      const EdgeCrossing& from = crossings[i];
      const EdgeCrossing& to = crossings[i + 1];
      add_horizon_arc(from.x, from.y, from.angle, to.x, to.y, to.angle);
    }
  }
  crossings.clear();
}

// What an orthographic picture makes of a bounding cap. The cap's points
// project into the box of its X and Y ranges; a box off the picture (two
// pixels to spare) leaves every pixel as it is, and so does anything wholly
// behind the horizon.
CapVerdict orthographic_cap_test(const CoastCap& cap) const {
  const ViewVec c = view_rotate(cap.x, cap.y, cap.z);
  const CapBox b = cap_box(c, cap.cos_radius);
  const bool hidden = b.z_hi < -cap_slack;
  const bool in_front = b.z_lo > cap_slack;
  const bool off = box_off_picture(b.x_lo, b.x_hi, b.y_lo, b.y_hi);
  return CapVerdict{hidden || (off && cap.cos_radius > 0), hidden || (off && in_front)};
}

void scan_orthographic_outlines() {
  std::vector<ViewVec> view;
  std::vector<int> crossing_edges;  // edge of each crossing, in walk order
  for_each_picture_outline([this](const CoastCap& cap) { return orthographic_cap_test(cap); },
                           [&](const ViewOutline& outline) {
    const std::vector<CoastPoint>& points = outline.points;
    const int n = static_cast<int>(points.size());
    view.resize(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) view[k] = view_rotate(points[k].x, points[k].y, points[k].z);

    reset_rows();
    crossing_edges.clear();
    // The closing edge, from the last point to the first, comes first.
    const ViewVec* prev = &view[n - 1];
    for (int k = 0; k < n; ++k) {
      const ViewVec* cur = &view[k];
      const bool prev_vis = prev->Z > 0;
      const bool cur_vis = cur->Z > 0;
      if (prev_vis && cur_vis) {
        add_projected_edge(prev->X, prev->Y, cur->X, cur->Y);
      } else if (cur_vis) {
        const EdgeCrossing c = horizon_crossing(*prev, *cur, false, outline.cidx);
        crossing_list.push_back(c);
        crossing_edges.push_back(k);
        add_projected_edge(c.x, c.y, cur->X, cur->Y);
      } else if (prev_vis) {
        const EdgeCrossing c = horizon_crossing(*prev, *cur, true, outline.cidx);
        crossing_list.push_back(c);
        crossing_edges.push_back(k);
        add_projected_edge(prev->X, prev->Y, c.x, c.y);
      }
      prev = cur;
    }

    drop_touching_pairs(crossing_edges, n, [this](const EdgeCrossing& l, const EdgeCrossing& e) {
      add_projected_edge(l.x, l.y, e.x, e.y);
    });
    if (!crossing_list.empty()) close_along_horizon();
    if (row_hi >= row_lo) emit_runs(outline.surface_code);
  });
}

};

}  // namespace

int Scanner::picture_level() const {
  if (options.table != coast_table) return 0;
  if (options.level >= 0) return options.level < coast_level_count ? options.level : coast_level_count - 1;
  return coast_level_for_pixel(earth_radius_km * view_frame.units_per_pixel);
}

void Scanner::for_each_picture_outline(const CapTest& test, const OutlineFn& fn) {
  const int level = picture_level();
  if (level > 0 && for_each_level_outline(level, options.culling ? test : nullptr, fn)) return;
  std::vector<CoastPoint> points;
  for_each_outline(options.table, [&](const CoastOutline& outline) {
    if (outline.cidx < first_outline || outline.cidx >= end_outline) return;
    points.resize(static_cast<std::size_t>(outline.point_count));
    decode_outline(outline, points.data());
    fn(ViewOutline{outline.cidx, outline.surface_code, points});
  });
}

CapBox cap_box(const ViewVec& c, double cos_radius) {
  const double r = std::acos(std::clamp(cos_radius, -1.0, 1.0)) + cap_slack;
  // Over the cap, a component along an axis at angle a from the centre
  // ranges from cos(a + r) to cos(a - r), within [-1, 1].
  auto range = [r](double comp, double& lo, double& hi) {
    const double a = std::acos(std::clamp(comp, -1.0, 1.0));
    hi = std::cos(std::max(0.0, a - r)) + cap_slack;
    lo = std::cos(std::min(pi, a + r)) - cap_slack;
  };
  CapBox b;
  range(c.X, b.x_lo, b.x_hi);
  range(c.Y, b.y_lo, b.y_hi);
  range(c.Z, b.z_lo, b.z_hi);
  return b;
}

bool Scanner::box_off_picture(double u_lo, double u_hi, double v_lo, double v_hi) const {
  const ViewFrame& f = view_frame;
  const double spare = 2 * f.units_per_pixel;
  const double left = -f.origin_x * f.units_per_pixel - spare;
  const double right = (settings.wdth - f.origin_x) * f.units_per_pixel + spare;
  const double bottom = (f.origin_y - settings.hght) * f.units_per_pixel - spare;
  const double top = f.origin_y * f.units_per_pixel + spare;
  return u_hi < left || u_lo > right || v_hi < bottom || v_lo > top;
}

void Scanner::scanbuf_open() {
  scanbuf_rows = settings.hght;
  row_crossings.clear();
  reset_rows();
}

void Scanner::scanbuf_close() {
  std::vector<RowCrossing>().swap(row_crossings);
  std::vector<uint32_t>().swap(first_of_row);
  std::vector<double>().swap(row_positions);
  scanbuf_rows = 0;
}

void Scanner::add_edge(double x0, double y0, double x1, double y1) {
  // Rows are found in doubles and clamped to the picture before they
  // become integers: far-off points (the map's poles at +-1,000,000
  // units) lie beyond any integer range.
  double lo, hi;
  if (y0 < y1) {
    lo = std::ceil(y0 - 0.5);
    hi = std::floor(y1 - 0.5);
    if (y1 - 0.5 == hi) hi -= 1;
  } else {
    lo = std::ceil(y1 - 0.5);
    hi = std::floor(y0 - 0.5);
    if (y0 - 0.5 == hi) hi -= 1;
  }
  if (lo < 0) lo = 0;
  if (hi > scanbuf_rows - 1) hi = scanbuf_rows - 1;
  if (!(hi >= lo)) return;  // also NaN
  const int jlo = static_cast<int>(lo);
  const int jhi = static_cast<int>(hi);
  row_lo = std::min(row_lo, jlo);
  row_hi = std::max(row_hi, jhi);

  // Stepped along the edge rather than recomputed per row.
  const double slope = (x1 - x0) / (y1 - y0);
  double x = x0 + slope * (jlo + 0.5 - y0);
  for (int j = jlo; j <= jhi; ++j) {
    row_crossings.push_back(RowCrossing{j, x});
    x += slope;
  }
}

void Scanner::emit_runs(int weight) {
  const double last_col_max = settings.wdth - 1.0;
  if (row_hi < row_lo) {
    row_crossings.clear();
    return;
  }
  // The crossings gathered by row, each row's in the order they came: a
  // count of each row's, then one pass that places them.
  const std::size_t rows = static_cast<std::size_t>(row_hi - row_lo) + 1;
  first_of_row.assign(rows + 1, 0);
  for (const RowCrossing& c : row_crossings) first_of_row[static_cast<std::size_t>(c.row - row_lo) + 1]++;
  for (std::size_t k = 1; k <= rows; k++) first_of_row[k] += first_of_row[k - 1];
  row_positions.resize(row_crossings.size());
  for (const RowCrossing& c : row_crossings) row_positions[first_of_row[static_cast<std::size_t>(c.row - row_lo)]++] = c.x;
  // Each row's end is now where the next one began.
  std::size_t begin = 0;
  for (int j = row_lo; j <= row_hi; ++j) {
    const std::size_t end = first_of_row[static_cast<std::size_t>(j - row_lo)];
    double* positions = row_positions.data() + begin;
    const std::size_t count = end - begin;
    begin = end;
    OV_ASSERT((count % 2) == 0);
    std::sort(positions, positions + count);
    for (std::size_t k = 0; k < count; k += 2) {
      // The pixels whose centres lie in [a, b]; clamped in doubles first
      // for the same reason as the rows in add_edge.
      double first = std::ceil(positions[k] - 0.5);
      double last = std::floor(positions[k + 1] - 0.5);
      if (first < 0) first = 0;
      if (last > last_col_max) last = last_col_max;
      if (first <= last) {
        scanrun_list.push_back(
            ScanRun{j, static_cast<int32_t>(first), static_cast<int32_t>(last), weight});
      }
    }
  }
  row_crossings.clear();
}

void Scanner::scan_sequence_error(const char* file, int line, int index) {
  std::fflush(stdout);
  const std::vector<EdgeCrossing>& crossings = crossing_list;
  std::fprintf(stderr, "orbvis %s: incorrect edgexing sequence (%s:%d)\n", version_text, file,
               line);
  std::fprintf(stderr, " (cidx %d) (view_lat %.16f) (view_lon %.16f)\n", crossings[index].cidx,
               view_frame.view_lat, view_frame.view_lon);
  std::fprintf(stderr, "\n");
  // The lists stay usable if the exit action lets the process go on.
  crossing_list.clear();
  scanbuf_close();
  end_program(1);
}

namespace {

// The runs of `pieces`, taken in the pieces' order, in the order of their
// rows, those of one row in the order they came. A row adds its runs' weights modulo 256, so their order within it
// changes no pixel: a count of each row's runs and one pass to place them
// do the work of a comparison sort, which a 4K picture's runs made the
// larger part of the scan.
std::vector<ScanRun> runs_in_row_order(std::vector<std::vector<ScanRun>>& pieces) {
  std::size_t total = 0;
  for (const std::vector<ScanRun>& p : pieces) total += p.size();
  auto joined = [&] {
    std::vector<ScanRun> runs = std::move(pieces[0]);
    runs.reserve(total);
    for (std::size_t k = 1; k < pieces.size(); k++) runs.insert(runs.end(), pieces[k].begin(), pieces[k].end());
    return runs;
  };
  if (total < 2) return joined();
  int32_t low = INT32_MAX, high = INT32_MIN;
  for (const std::vector<ScanRun>& p : pieces)
    for (const ScanRun& r : p) {
      low = std::min(low, r.row);
      high = std::max(high, r.row);
    }
  const std::size_t span = static_cast<std::size_t>(static_cast<int64_t>(high) - low) + 1;
  // Rows far apart (a few runs on a tall picture): the counts would cost more.
  if (span > 4 * total + 1024) {
    std::vector<ScanRun> runs = joined();
    std::stable_sort(runs.begin(), runs.end(), [](const ScanRun& a, const ScanRun& b) { return a.row < b.row; });
    return runs;
  }
  std::vector<uint32_t> place(span + 1, 0);  // where each row's runs begin
  for (const std::vector<ScanRun>& p : pieces)
    for (const ScanRun& r : p) place[static_cast<std::size_t>(r.row - low) + 1]++;
  for (std::size_t k = 1; k <= span; k++) place[k] += place[k - 1];
  std::vector<ScanRun> sorted(total);
  for (const std::vector<ScanRun>& p : pieces)
    for (const ScanRun& r : p) sorted[place[static_cast<std::size_t>(r.row - low)]++] = r;
  return sorted;
}

// The runs of one scanner: the background shape (the globe's disc, the
// map's rectangle) with `background`, then the outlines of its share, in
// the order they are made.
std::vector<ScanRun> scan_share(Scanner&& scanner, bool background) {
  scanner.scanbuf_open();
  if (scanner.settings.proj != ProjectionOrthographic) return scan_map(std::move(scanner), background);
  GlobeScan globe{std::move(scanner)};
  if (background) globe.scan_disc();
  globe.scan_orthographic_outlines();
  globe.scanbuf_close();
  return std::move(globe.scanrun_list);
}

// Pictures from this size up split their outlines between several
// threads (measured with bench/process_bench: a 4K globe's scan takes
// about 3 ms on one, a 4K Mercator map's 6 ms), at most this many, which
// take pieces of about an equal number of points in turn, a few pieces
// for each thread (the outlines in view cost far more than those behind
// the horizon, so equal shares made up front would not be equal work).
constexpr std::size_t split_from_pixels = 1024 * 1024;
constexpr int most_scan_threads = 6;
constexpr int pieces_per_thread = 4;

// The first outline of each of at most `pieces` runs of consecutive
// outlines of `table` with about the same number of points (an outline
// larger than that is a piece of its own), and the end.
std::vector<int> outline_pieces(const int16_t* table, int pieces) {
  std::vector<int> counts;
  std::size_t total = 0;
  for_each_outline(table, [&](const CoastOutline& outline) {
    counts.push_back(outline.point_count);
    total += static_cast<std::size_t>(outline.point_count);
  });
  const int n = static_cast<int>(counts.size());
  std::vector<int> firsts{0};
  std::size_t sum = 0;
  std::size_t due = 1;  // the next piece ends where sum reaches total * due / pieces
  for (int k = 0; k < n; k++) {
    sum += static_cast<std::size_t>(counts[static_cast<std::size_t>(k)]);
    if (k + 1 < n && sum * static_cast<std::size_t>(pieces) >= total * due) {
      firsts.push_back(k + 1);
      while (due < static_cast<std::size_t>(pieces) && sum * static_cast<std::size_t>(pieces) >= total * due) due++;
    }
  }
  firsts.push_back(n);
  return firsts;
}

}  // namespace

int scan_threads_for(const Settings& settings, const ScanOptions& options) {
  if (options.threads != 0) return options.threads;
  const std::size_t pixels = static_cast<std::size_t>(std::max(settings.wdth, 0)) *
                             static_cast<std::size_t>(std::max(settings.hght, 0));
  return pixels < split_from_pixels ? 1 : std::min(usable_cores(), most_scan_threads);
}

std::vector<ScanRun> build_scan_runs(const Settings& settings, const ViewFrame& view,
                                     const ScanOptions& options, std::vector<ScanRun> storage) {
  Scanner scanner{settings, view, options};
  storage.clear();
  scanner.scanrun_list = std::move(storage);
  // Only the built-in table at level 0 is split: its outlines are the
  // whole work. The pieces are consecutive outlines and their runs are
  // joined in piece order, so that the list is the one a single scanner
  // makes, run for run.
  const int threads = scan_threads_for(settings, options);
  if (threads <= 1 || options.table != coast_table || scanner.picture_level() != 0) {
    std::vector<std::vector<ScanRun>> one;
    one.push_back(scan_share(std::move(scanner), true));
    return runs_in_row_order(one);
  }

  // Piece 0 is the background shape alone, then the runs of outlines.
  const std::vector<int> firsts = outline_pieces(options.table, threads * pieces_per_thread);
  const int pieces = static_cast<int>(firsts.size());
  std::vector<std::vector<ScanRun>> made(static_cast<std::size_t>(pieces));
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(pieces));
  std::atomic<int> next{0};
  auto scan_pieces = [&](int) {
    for (int piece; (piece = next++) < pieces;) {
      const std::size_t k = static_cast<std::size_t>(piece);
      Scanner own{settings, view, options};
      if (piece == 0) {
        own.scanrun_list = std::move(scanner.scanrun_list);
        own.end_outline = 0;
      } else {
        own.first_outline = firsts[k - 1];
        own.end_outline = firsts[k];
      }
      try {
        made[k] = scan_share(std::move(own), piece == 0);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
  };
  run_parts(threads, scan_pieces);
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return runs_in_row_order(made);
}

}  // namespace orbvis
