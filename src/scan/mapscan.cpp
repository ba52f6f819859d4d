// Scanning for the two map projections (Mercator, central cylindrical).
// The whole globe is visible, cut open along the meridian opposite the
// viewing position (u = +-pi). An outline crossing that seam leaves the
// map through one side edge and comes back through the other; it is
// closed along the map's border, whose four sides are numbered
// counter-clockwise: 0 right (u = +pi), 1 top (v = +1,000,000),
// 2 left (u = -pi), 3 bottom (v = -1,000,000).
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "scan/coast_table.h"
#include "scan/scan.h"
#include "scan/scan_internal.h"
#include "scan/view.h"

namespace orbvis {

namespace {

struct MapPoint {
  double X, Y, Z;  // view coordinates
  double u, v;     // projected coordinates
};

// v where the edge from p to q crosses the seam: the point of the edge's
// great circle with X = 0, taken on the far side of the globe.
template <Projection P>
double seam_v(const MapPoint& p, const MapPoint& q) {
  double yc, zc;
  if (q.X == 0) {
    yc = q.Y;
    zc = q.Z;
  } else {
    const double t = p.X / q.X;
    yc = p.Y - t * q.Y;
    zc = p.Z - t * q.Z;
  }
  double y = yc / std::sqrt(yc * yc + zc * zc);
  if (zc > 0) y = -y;
  return map_v<P>(y);
}

// Counter-clockwise around the map from the bottom of the right edge: the
// right side upward, then the left side downward. Of two crossings at the
// same place the leaving one comes first, so that an outline touching the
// seam pairs its two crossings with each other.
bool crossing_border_less(const EdgeCrossing& a, const EdgeCrossing& b) {
  if (a.angle != b.angle) return a.angle < b.angle;
  OV_ASSERT(a.angle == 0 || a.angle == 2);
  if (a.y != b.y) return a.angle == 0 ? a.y < b.y : a.y > b.y;
  return a.leaving > b.leaving;
}

// The maps: the background rectangle, and the outlines closed along the
// map's border.
struct MapScan : Scanner {

// Every point is turned into pixels here, so that a point shared by two
// edges (a crossing, a corner) gets bit-identical coordinates in both.
void add_projected_edge(double u0, double v0, double u1, double v1) {
  add_edge(pixel_x(u0), pixel_y(v0), pixel_x(u1), pixel_y(v1));
}

// Walks the border counter-clockwise from crossing a to crossing b,
// through the corners that end each side passed.
void border_walk(const EdgeCrossing& a, const EdgeCrossing& b) {
  double cur_u = a.x, cur_v = a.y;
  int side = static_cast<int>(a.angle);
  const int target = static_cast<int>(b.angle);
  while (side != target) {
    OV_ASSERT(side >= 0 && side <= 3);
    double corner_u = 0, corner_v = 0;
    switch (side) {
      case 0: corner_u = pi;  corner_v = pole_v;  side = 1; break;
      case 1: corner_u = -pi; corner_v = pole_v;  side = 2; break;
      case 2: corner_u = -pi; corner_v = -pole_v; side = 3; break;
      case 3: corner_u = pi;  corner_v = -pole_v; side = 0; break;
    }
    add_projected_edge(cur_u, cur_v, corner_u, corner_v);
    cur_u = corner_u;
    cur_v = corner_v;
  }
  add_projected_edge(cur_u, cur_v, b.x, b.y);
}

void close_along_border() {
  std::vector<EdgeCrossing>& crossings = crossing_list;
  const int ncrossings = static_cast<int>(crossings.size());
  OV_ASSERT((ncrossings % 2) == 0);
  std::sort(crossings.begin(), crossings.end(), crossing_border_less);
  if (crossings[0].leaving) {
    for (int i = 0; i < ncrossings; i += 2) {
      if (!crossings[i].leaving || crossings[i + 1].leaving) SCAN_SEQUENCE_ERROR(i);
      border_walk(crossings[i], crossings[i + 1]);
    }
  } else {
    const EdgeCrossing& last = crossings[ncrossings - 1];
    const EdgeCrossing& first = crossings[0];
    if (!last.leaving || first.leaving || last.angle < first.angle)
      SCAN_SEQUENCE_ERROR(ncrossings - 1);
    border_walk(last, first);
    for (int i = 1; i < ncrossings - 1; i += 2) {
      if (!crossings[i].leaving || crossings[i + 1].leaving) SCAN_SEQUENCE_ERROR(i);
      border_walk(crossings[i], crossings[i + 1]);
    }
  }
  crossings.clear();
}

void add_crossing(bool leaving, int cidx, double x, double y, double side) {
  crossing_list.push_back(EdgeCrossing{leaving, cidx, x, y, side});
}

// What a map makes of a bounding cap: off the picture when the box of its
// longitudes and v lies off it. Caps that reach the seam or come near a
// pole are kept whole; the others span less than pi in longitude, so that
// none of their edges, nor the chord that replaces them, is taken for a
// crossing of the seam.
template <Projection P>
CapVerdict map_cap_test(const CoastCap& cap) const {
  constexpr CapVerdict keep{false, false};
  const ViewVec c = view_rotate(cap.x, cap.y, cap.z);
  const double r = std::acos(std::clamp(cap.cos_radius, -1.0, 1.0)) + cap_slack;
  const double lat = std::asin(std::clamp(c.Y, -1.0, 1.0));
  const double lon = std::atan2(c.X, c.Z);
  constexpr double near = pi / 2 - 0.01;
  if (!(std::fabs(lat) + r < near)) return keep;
  const double dlon = std::asin(std::min(1.0, std::sin(r) / std::cos(lat)));
  if (!(dlon < near)) return keep;
  const double u_lo = lon - dlon - cap_slack, u_hi = lon + dlon + cap_slack;
  if (u_lo <= -pi || u_hi >= pi) return keep;
  const double v_lo = map_v<P>(std::sin(lat - r) - cap_slack);
  const double v_hi = map_v<P>(std::sin(lat + r) + cap_slack);
  const bool off = box_off_picture(u_lo, u_hi, v_lo, v_hi);
  return CapVerdict{off, off};
}

template <Projection P>
void scan_outlines() {
  std::vector<MapPoint> map;
  std::vector<int> crossing_edges;  // edge of each crossing, in walk order
  for_each_picture_outline([this](const CoastCap& cap) { return map_cap_test<P>(cap); },
                           [&](const ViewOutline& outline) {
    const std::vector<CoastPoint>& points = outline.points;
    const int n = static_cast<int>(points.size());
    const int cidx = outline.cidx;
    map.resize(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      const ViewVec w = view_rotate(points[k].x, points[k].y, points[k].z);
      map[k] = MapPoint{w.X, w.Y, w.Z, std::atan2(w.X, w.Z), map_v<P>(w.Y)};
    }

    reset_rows();
    crossing_edges.clear();
    // The closing edge, from the last point to the first, comes first.
    const MapPoint* prev = &map[n - 1];
    for (int k = 0; k < n; ++k) {
      const MapPoint* cur = &map[k];
      const double d = cur->u - prev->u;
      if (d > 0 && d > two_pi - d) {
        // Shorter across the seam, going west: out on the left, in on the right.
        const double s = seam_v<P>(*prev, *cur);
        add_projected_edge(prev->u, prev->v, -pi, s);
        add_crossing(true, cidx, -pi, s, 2);
        add_projected_edge(pi, s, cur->u, cur->v);
        add_crossing(false, cidx, pi, s, 0);
        crossing_edges.insert(crossing_edges.end(), 2, k);
      } else if (d <= 0 && -d > two_pi + d) {
        // Across the seam going east: out on the right, in on the left.
        const double s = seam_v<P>(*prev, *cur);
        add_projected_edge(prev->u, prev->v, pi, s);
        add_crossing(true, cidx, pi, s, 0);
        add_projected_edge(-pi, s, cur->u, cur->v);
        add_crossing(false, cidx, -pi, s, 2);
        crossing_edges.insert(crossing_edges.end(), 2, k);
      } else {
        add_projected_edge(prev->u, prev->v, cur->u, cur->v);
      }
      prev = cur;
    }

    drop_touching_pairs(crossing_edges, n, [this](const EdgeCrossing& l, const EdgeCrossing& e) {
      add_projected_edge(l.x, l.y, e.x, e.y);
    });
    if (!crossing_list.empty()) close_along_border();
    if (row_hi >= row_lo) emit_runs(outline.surface_code);
  });
}

void scan_map_rectangle() {
  reset_rows();
  // The top and bottom lie far outside any picture, so every row gets one
  // run across the map's columns.
  const double l = pixel_x(-pi), r = pixel_x(pi);
  const double t = pixel_y(pole_v), b = pixel_y(-pole_v);
  add_edge(r, t, l, t);
  add_edge(l, t, l, b);
  add_edge(l, b, r, b);
  add_edge(r, b, r, t);
  emit_runs(64);
}

void scan_map_outlines() {
  if (settings.proj == ProjectionMercator)
    scan_outlines<ProjectionMercator>();
  else
    scan_outlines<ProjectionCylindrical>();
}

};

}  // namespace

std::vector<ScanRun> scan_map(Scanner&& scanner, bool background) {
  MapScan map{std::move(scanner)};
  if (background) map.scan_map_rectangle();
  map.scan_map_outlines();
  map.scanbuf_close();
  return std::move(map.scanrun_list);
}

}  // namespace orbvis
