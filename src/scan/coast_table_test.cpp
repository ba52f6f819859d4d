// Tests of the coastline tables: the decoder on small hand-made tables, and
// for the built-in table and every finer level of detail the rules (closed
// outlines, 16-bit sums in the built-in table, points on the sphere,
// counter-clockwise interiors, no crossing edges, islands inside their
// lakes) and the contents (known land and water places, the land share of
// the globe).
#include "scan/coast_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "scan/coast_levels.h"

namespace orbvis {
namespace {

constexpr double unit = 1.0 / 30000;
constexpr double pi = 3.141592653589793;

// ------------------------------------------------------------- decoder

TEST(CoastDecode, RunningSumsTimesTheUnit) {
  // 5 * (1/30000) and 5 / 30000 differ in the last bit: a decoder that
  // divides fails the exact comparisons.
  const int16_t table[] = {
      3, -1, 5, 9, 10, 100, -200, 300, -1, 1, -1,
      1, 1, -29998, 0, 1000,
      0};
  std::vector<CoastOutline> seen;
  std::vector<std::vector<CoastPoint>> points;
  for_each_outline(table, [&](const CoastOutline& o) {
    seen.push_back(o);
    std::vector<CoastPoint> p(o.point_count);
    decode_outline(o, p.data());
    points.push_back(p);
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].cidx, 0);
  EXPECT_EQ(seen[0].surface_code, -1);
  EXPECT_EQ(seen[0].point_count, 3);
  EXPECT_EQ(seen[1].cidx, 1);
  EXPECT_EQ(seen[1].surface_code, 1);
  EXPECT_EQ(seen[1].point_count, 1);

  const int want[4][3] = {{5, 9, 10}, {105, -191, 310}, {104, -190, 309},
                          {-29998, 0, 1000}};
  const CoastPoint got[4] = {points[0][0], points[0][1], points[0][2],
                             points[1][0]};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("point " + std::to_string(k));
    EXPECT_EQ(got[k].x, want[k][0] * unit);
    EXPECT_EQ(got[k].y, want[k][1] * unit);
    EXPECT_EQ(got[k].z, want[k][2] * unit);
  }
  EXPECT_NE(got[0].x, 5 / 30000.0);
}

TEST(CoastDecode, TerminatorOnlyTableHasNoOutlines) {
  const int16_t table[] = {0};
  int calls = 0;
  for_each_outline(table, [&](const CoastOutline&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// ------------------------------------------------------- built-in table

struct IVec {
  int64_t x, y, z;
};

struct Outline {
  int code;
  std::vector<IVec> q;         // running sums
  std::vector<CoastPoint> p;   // decoded points
};

struct Table {
  std::vector<Outline> outlines;
  int64_t scale = 30000;
};

// Level 0 is the built-in table; the finer levels are read whole (no view,
// no culling) and their integer points recovered from the decoded ones.
Table read_level(int level) {
  Table t;
  if (level == 0) {
    for_each_outline(coast_table, [&](const CoastOutline& o) {
      Outline out;
      out.code = o.surface_code;
      int64_t x = 0, y = 0, z = 0;
      for (int k = 0; k < o.point_count; ++k) {
        x += o.triples[3 * k];
        y += o.triples[3 * k + 1];
        z += o.triples[3 * k + 2];
        out.q.push_back({x, y, z});
      }
      out.p.resize(o.point_count);
      decode_outline(o, out.p.data());
      t.outlines.push_back(std::move(out));
    });
    return t;
  }
  const LevelBytes bytes = coast_level_bytes(level);
  int32_t scale = 0;
  std::memcpy(&scale, bytes.data + 8, 4);
  t.scale = scale;
  const bool ok = for_each_level_outline(level, nullptr, [&](const ViewOutline& o) {
    EXPECT_EQ(o.cidx, static_cast<int>(t.outlines.size()));
    Outline out;
    out.code = o.surface_code;
    out.p = o.points;
    for (const CoastPoint& p : o.points)
      out.q.push_back({std::llround(p.x * scale), std::llround(p.y * scale),
                       std::llround(p.z * scale)});
    t.outlines.push_back(std::move(out));
  });
  EXPECT_TRUE(ok) << "level " << level << " is unusable";
  return t;
}

const Table& builtin(int level) {
  static const Table* tables[coast_level_count] = {};
  if (!tables[level]) tables[level] = new Table(read_level(level));
  return *tables[level];
}

class Levels : public testing::TestWithParam<int> {};

std::string level_name(const testing::TestParamInfo<int>& info) {
  return "Level" + std::to_string(info.param);
}

double dot(const CoastPoint& a, const CoastPoint& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

CoastPoint cross(const CoastPoint& a, const CoastPoint& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Area of the region left of the closed outline, modulo 4 pi: the fan of
// signed triangles from the first point.
double left_area(const std::vector<CoastPoint>& p) {
  double s = 0;
  for (std::size_t k = 1; k + 1 < p.size(); ++k) {
    const CoastPoint &a = p[0], &b = p[k], &c = p[k + 1];
    s += 2 * std::atan2(dot(a, cross(b, c)),
                        1 + dot(a, b) + dot(b, c) + dot(c, a));
  }
  s = std::fmod(s, 4 * pi);
  return s < 0 ? s + 4 * pi : s;
}

// Total change of longitude along the outline, in turns: +1 for a loop
// eastward around the north pole, -1 westward (around the south pole).
int polar_turns(const std::vector<CoastPoint>& p) {
  double s = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const CoastPoint &a = p[k], &b = p[(k + 1) % p.size()];
    double d = std::atan2(b.x, b.z) - std::atan2(a.x, a.z);
    if (d > pi) d -= 2 * pi;
    if (d < -pi) d += 2 * pi;
    s += d;
  }
  return static_cast<int>(std::lround(s / (2 * pi)));
}

TEST_P(Levels, EveryOutlineFollowsTheEncoding) {
  const Table& t = builtin(GetParam());
  const bool sixteen_bits = GetParam() == 0;
  ASSERT_GT(t.outlines.size(), 0u);
  for (std::size_t i = 0; i < t.outlines.size(); ++i) {
    const Outline& o = t.outlines[i];
    SCOPED_TRACE("outline " + std::to_string(i));
    EXPECT_TRUE(o.code == 1 || o.code == -1);
    ASSERT_GE(o.q.size(), 3u);
    for (std::size_t k = 0; k < o.q.size(); ++k) {
      const IVec& a = o.q[k];
      const IVec& b = o.q[(k + 1) % o.q.size()];
      // Closed without repeating the first point, and no point repeats
      // its predecessor.
      EXPECT_FALSE(a.x == b.x && a.y == b.y && a.z == b.z) << "point " << k;
      if (sixteen_bits) {
        EXPECT_TRUE(std::abs(a.x) <= 32767 && std::abs(a.y) <= 32767 &&
                    std::abs(a.z) <= 32767) << "point " << k;
      }
      EXPECT_NEAR(std::sqrt(dot(o.p[k], o.p[k])), 1.0, 5e-5) << "point " << k;
    }
    const double area = left_area(o.p);
    EXPECT_GT(area, 0.0);
    EXPECT_LT(area, 2 * pi) << "clockwise, or interior on the larger side";
  }
}

TEST_P(Levels, OnlyAntarcticaWindsAroundAPole) {
  int north = 0, south = 0;
  for (const Outline& o : builtin(GetParam()).outlines) {
    const int turns = polar_turns(o.p);
    if (turns > 0) ++north;
    if (turns < 0) {
      ++south;
      EXPECT_EQ(o.code, 1);
    }
  }
  EXPECT_EQ(north, 0);
  EXPECT_EQ(south, 1);
}

// Exact orientation of c against the great circle a-b; coordinates up to
// 1,000,050 keep every product within 64 bits.
int64_t det(const IVec& a, const IVec& b, const IVec& c) {
  return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
         a.z * (b.x * c.y - b.y * c.x);
}

int sign(int64_t v) { return (v > 0) - (v < 0); }

struct Edge {
  int outline, index;
  IVec a, b;
};

// Whether two edges meet, as great-circle arcs. Consecutive edges of an
// outline share a point and only fail by turning straight back.
bool edges_meet(const Edge& e, const Edge& f, int n_e) {
  if (e.outline == f.outline) {
    auto backtrack = [](const IVec& p, const IVec& q, const IVec& r) {
      return det(p, q, r) == 0 && (p.x - q.x) * (r.x - q.x) +
                                          (p.y - q.y) * (r.y - q.y) +
                                          (p.z - q.z) * (r.z - q.z) > 0;
    };
    if ((e.index + 1) % n_e == f.index) return backtrack(e.a, e.b, f.b);
    if ((f.index + 1) % n_e == e.index) return backtrack(f.a, f.b, e.b);
  }
  const int64_t d1 = det(e.a, e.b, f.a), d2 = det(e.a, e.b, f.b);
  const int64_t d3 = det(f.a, f.b, e.a), d4 = det(f.a, f.b, e.b);
  if (d1 == 0 && d2 == 0 && d3 == 0 && d4 == 0) {
    // On one great circle: they meet when their spans overlap.
    const IVec u{e.b.x - e.a.x, e.b.y - e.a.y, e.b.z - e.a.z};
    auto t = [&](const IVec& p) {
      return (p.x - e.a.x) * u.x + (p.y - e.a.y) * u.y + (p.z - e.a.z) * u.z;
    };
    const int64_t len = u.x * u.x + u.y * u.y + u.z * u.z;
    const int64_t lo = std::min(t(f.a), t(f.b)), hi = std::max(t(f.a), t(f.b));
    return hi >= 0 && lo <= len;
  }
  return sign(d1) * sign(d2) <= 0 && sign(d3) * sign(d4) <= 0;
}

TEST_P(Levels, NoEdgeMeetsAnother) {
  const Table& t = builtin(GetParam());
  std::vector<Edge> edges;
  for (std::size_t i = 0; i < t.outlines.size(); ++i) {
    const auto& q = t.outlines[i].q;
    for (std::size_t k = 0; k < q.size(); ++k)
      edges.push_back({static_cast<int>(i), static_cast<int>(k), q[k],
                       q[(k + 1) % q.size()]});
  }
  // Buckets of a cubic grid over the coordinates: edges can only meet when
  // they share a bucket. About 130 km for the built-in table, 1 to 6 km
  // for the finer levels, whose edges are short.
  const int64_t cell = GetParam() == 0 ? 600 : GetParam() == 1 ? 1000 : GetParam() == 2 ? 300 : 150;
  auto floor_div = [cell](int64_t v) {
    return v >= 0 ? v / cell : -((-v + cell - 1) / cell);
  };
  std::unordered_map<int64_t, std::vector<int>> buckets;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    const IVec &a = edges[e].a, &b = edges[e].b;
    for (int64_t cx = floor_div(std::min(a.x, b.x)); cx <= floor_div(std::max(a.x, b.x)); ++cx)
      for (int64_t cy = floor_div(std::min(a.y, b.y)); cy <= floor_div(std::max(a.y, b.y)); ++cy)
        for (int64_t cz = floor_div(std::min(a.z, b.z)); cz <= floor_div(std::max(a.z, b.z)); ++cz)
          buckets[(((cx + (1 << 20)) << 21) + cy + (1 << 20)) * (int64_t(1) << 21) + cz +
                  (1 << 20)].push_back(static_cast<int>(e));
  }
  int faults = 0;
  for (const auto& [key, members] : buckets) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      for (std::size_t j = i + 1; j < members.size(); ++j) {
        const Edge& e = edges[members[i]];
        const Edge& f = edges[members[j]];
        const int n = static_cast<int>(t.outlines[e.outline].q.size());
        if (edges_meet(e, f, n) && ++faults <= 10)
          ADD_FAILURE() << "edge " << e.index << " of outline " << e.outline
                        << " meets edge " << f.index << " of outline "
                        << f.outline;
      }
    }
  }
  EXPECT_EQ(faults, 0);
}

// ------------------------------------------------------ classification

CoastPoint at(double lat_deg, double lon_deg) {
  const double la = lat_deg * pi / 180, lo = lon_deg * pi / 180;
  return {std::cos(la) * std::sin(lo), std::sin(la), std::cos(la) * std::cos(lo)};
}

// The sum of the surface codes of the outlines that contain a point.
// The north pole lies in no outline (see OnlyAntarcticaWindsAroundAPole),
// so the sum follows from the edges that cross the meridian between the
// point and the north pole: with the interior on the left, an edge that
// runs east to west there has its interior to the south, toward the point.
class Classifier {
 public:
  static constexpr int bins = 720;

  explicit Classifier(const Table& table) {
    for (const Outline& o : table.outlines) {
      for (std::size_t k = 0; k < o.p.size(); ++k) {
        const CoastPoint& a = o.p[k];
        const CoastPoint& b = o.p[(k + 1) % o.p.size()];
        const int edge = static_cast<int>(ea_.size());
        ea_.push_back(a);
        eb_.push_back(b);
        code_.push_back(o.code);
        int ba = bin(std::atan2(a.x, a.z)), bb = bin(std::atan2(b.x, b.z));
        if (ba > bb) std::swap(ba, bb);
        if (bb - ba <= bins / 2) {
          for (int i = ba; i <= bb; ++i) bin_edges_[i].push_back(edge);
        } else {  // across the 180th meridian
          for (int i = bb; i < bins; ++i) bin_edges_[i].push_back(edge);
          for (int i = 0; i <= ba; ++i) bin_edges_[i].push_back(edge);
        }
      }
    }
  }

  int surface_sum(double lat_deg, double lon_deg) const {
    const CoastPoint pt = at(lat_deg, lon_deg);
    const double lon = std::atan2(pt.x, pt.z), lat = lat_deg * pi / 180;
    const CoastPoint m{std::cos(lon), 0, -std::sin(lon)};  // meridian normal
    const CoastPoint e{std::sin(lon), 0, std::cos(lon)};   // its equator way
    int sum = 0;
    for (int k : bin_edges_[bin(lon)]) {
      const double sa = dot(m, ea_[k]), sb = dot(m, eb_[k]);
      if ((sa > 0) == (sb > 0)) continue;
      const double t = sa / (sa - sb);
      const CoastPoint x{ea_[k].x + t * (eb_[k].x - ea_[k].x),
                         ea_[k].y + t * (eb_[k].y - ea_[k].y),
                         ea_[k].z + t * (eb_[k].z - ea_[k].z)};
      // The crossing must lie on the point's half of the meridian circle
      // and north of the point.
      const double xe = dot(x, e);
      if (xe <= 0 || std::atan2(x.y, xe) <= lat) continue;
      sum += (sa > 0 ? 1 : -1) * code_[k];
    }
    return sum;
  }

 private:
  static int bin(double lon) {
    const int i = static_cast<int>(std::floor((lon + pi) / (2 * pi) * bins));
    return i < 0 ? 0 : i >= bins ? bins - 1 : i;
  }

  std::vector<CoastPoint> ea_, eb_;
  std::vector<int> code_;
  std::vector<std::vector<int>> bin_edges_ = std::vector<std::vector<int>>(bins);
};

const Classifier& classifier(int level) {
  static const Classifier* c[coast_level_count] = {};
  if (!c[level]) c[level] = new Classifier(builtin(level));
  return *c[level];
}

struct Place {
  const char* name;
  double lat, lon;
  int sum;  // 1 land, 0 water
};

const Place places[] = {
    {"London", 51.5, -0.1, 1},
    {"Alice Springs", -23.7, 133.9, 1},
    {"Greenland", 72, -40, 1},
    {"Madagascar", -19, 46.9, 1},
    {"Honshu", 36, 138, 1},
    {"South Pole", -90, 0, 1},
    {"Manitoulin Island, in Lake Huron", 45.75, -82.0, 1},
    {"Olkhon Island, in Lake Baikal", 53.15, 107.35, 1},
    {"Chukotka, east of 180", 66.0, -172.0, 1},
    {"Chukotka, west of 180", 67.0, 175.0, 1},
    {"Atlantic", 0, -30, 0},
    {"Pacific", 0, -150, 0},
    {"North Pole", 90, 0, 0},
    {"Weddell Sea", -72, -45, 0},
    {"Caspian Sea", 42, 51, 0},
    {"Lake Superior", 47.7, -87.5, 0},
    {"Lake Michigan", 44.0, -87.0, 0},
    {"Lake Huron", 44.8, -82.4, 0},
    {"Lake Erie", 42.2, -81.2, 0},
    {"Lake Ontario", 43.6, -77.9, 0},
    {"Lake Victoria", -1, 33, 0},
    {"Lake Tanganyika", -6.0, 29.6, 0},
    {"Lake Baikal", 53.5, 108, 0},
    {"Lake Ladoga", 61.0, 31.5, 0},
    {"Lake Titicaca", -15.8, -69.4, 0},
    {"Great Bear Lake", 66.0, -121.0, 0},
    {"Great Slave Lake", 61.5, -114.0, 0},
};

TEST_P(Levels, KnownPlacesAreLandOrWater) {
  for (const Place& pl : places) {
    EXPECT_EQ(classifier(GetParam()).surface_sum(pl.lat, pl.lon), pl.sum) << pl.name;
  }
}

// Every point of the sphere is covered by land once or by nothing: lakes
// lie in land and islands in lakes.
TEST_P(Levels, LandCoversAboutTwentyNinePercent) {
  // A Fibonacci lattice samples the sphere evenly.
  constexpr int n = 20000;
  const double golden = pi * (3 - std::sqrt(5.0));
  int land = 0, odd = 0;
  for (int i = 0; i < n; ++i) {
    const double y = 1 - (i + 0.5) * 2 / n;
    const double lat = std::asin(y) * 180 / pi;
    const double lon = std::remainder(i * golden, 2 * pi) * 180 / pi;
    const int s = classifier(GetParam()).surface_sum(lat, lon);
    if (s == 1) ++land;
    else if (s != 0 && ++odd <= 5)
      ADD_FAILURE() << "sum " << s << " at " << lat << ", " << lon;
  }
  EXPECT_EQ(odd, 0);
  const double share = static_cast<double>(land) / n;
  EXPECT_GT(share, 0.28);
  EXPECT_LT(share, 0.30);
}

INSTANTIATE_TEST_SUITE_P(CoastTable, Levels, testing::Range(0, coast_level_count), level_name);

}  // namespace
}  // namespace orbvis
