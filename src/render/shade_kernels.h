// The row-colouring kernels, written once for every instruction set: the
// globe rows, the map rows and the flat rows as templates over a lane set
// (shade_lanes_plain.h, shade_lanes_sse2.h, shade_lanes_avx2.h), each set
// instantiated in a file of its own that the build compiles with that
// set's flags (shade_plain.cpp, shade_sse2.cpp, shade_avx2.cpp). shade.cpp
// picks one set's table of kernels when the program starts.
//
// A lane set provides Doubles (one, two or four doubles with + - *, the
// comparisons < and > giving a Mask, select, min_of, max_of, unordered
// and trunc4, four lanes' worth truncated to Ints4), Ints4 (four int32
// with load, store and transpose4) and Bytes16 (sixteen classes or levels
// with load, all_space, unknown_class, any_surface, pack_levels and
// store_colours16), and map_blocks, how many blocks of four map rows its
// registers hold at once. The lanes carry out exactly the operations of
// the one-pixel code in the same order, so every result is the same
// double; the branches of that code become masks.
//
// Everything here has internal linkage, and the kernels call no inline
// function with external linkage: the files that instantiate them are
// compiled for different processors, and the linker could otherwise hand
// the AVX2 file's copy of a shared function to a caller running on a
// processor without AVX2.
#pragma once

#if defined(__FAST_MATH__) || __FINITE_MATH_ONLY__
#error "the shading must round exactly as written and see values that are not numbers: build without -ffast-math"
#endif

#include <cstdint>
#include <cstring>

#include "render/pixel_pack.h"
#include "render/render.h"
#include "render/shade.h"
#include "scan/view.h"

// The row loops are worth their speed only with the lane operations
// inlined, which the compiler does not always do on its own.
#define ORBVIS_LANE inline __attribute__((always_inline))
// The same for the loops over a fixed few registers: unrolled, their
// arrays become registers.
#define ORBVIS_UNROLL _Pragma("GCC unroll 16")

namespace orbvis {

// What a kernel met that must stop the program; the caller reports it.
enum ShadeTrouble {
  ShadeTroubleNone,
  ShadeTroubleNotANumber,     // a brightness that is not a number
  ShadeTroubleUnknownClass,   // a class above PixelGridWater
};

// One row of the globe: Y, T = 1 - Y^2 and Y * sun.Y belong to the row.
struct GlobeRow {
  int w;
  ShadeLevels levels;
  const uint8_t* classes;
  ViewVec sun;
  double T, y_term;
  const double* inv_x;
  uint8_t* row;
};

// n map rows (1..map_rows_at_once) coloured together: row k's point of
// column 0 is (x[k], row's sine, z[k]), turned by (cd, sd) per column;
// row_term[k] is its sine times sun.Y. Lanes beyond n repeat row 0 and
// are not stored.
struct MapRows {
  int w, n;
  ShadeLevels levels;
  double x[map_rows_at_once], z[map_rows_at_once], row_term[map_rows_at_once];
  double cd, sd;
  ViewVec sun;
  const uint8_t* const* classes;
  uint8_t* const* rows;
};

// One instruction set's kernels.
struct ShadeKernels {
  // Whole groups of sixteen pixels of a globe row from column 0, as far
  // as they go; returns the first column left to the one-pixel code: the
  // last pixels of the row, or from a group with an unknown class or a
  // brightness that is not a number, which that code stops at.
  int (*globe_groups)(const GlobeRow& r);
  // The same with Z as the true square root (for the twilight).
  int (*globe_groups_exact)(const GlobeRow& r);
  // Every column of the map rows.
  ShadeTrouble (*map_rows)(const MapRows& m);
  // Whole groups of sixteen pixels of a flat row, as globe_groups.
  int (*flat_groups)(int w, const uint8_t* classes, uint8_t* row);
};

extern const ShadeKernels shade_kernels_plain;
#if defined(__x86_64__)
extern const ShadeKernels shade_kernels_sse2;
extern const ShadeKernels shade_kernels_avx2;
#endif

namespace {

// The brightness rule in lanes: trunc(d * span + edge) limited to
// 0..255 where d >= 0; where d < 0, the night level plus the twilight's
// part, rise * t^3 with t = 1 + d / sin 18 degrees (1 at the terminator,
// 0 where the Sun is 18 degrees down) held at 0 and above; either limited
// to 0..255. Without twilight that part is 0 * t^3, which leaves the
// night level as it is.
// The truncation is left to trunc4. Limiting the double to 0..255 before
// the conversion gives the same level as truncating first and keeps the
// conversion in the int range; a value that is not a number becomes 0 (so
// the conversion stays defined) and its lane is marked in `nan`.
template <class D>
struct LevelRule {
  explicit LevelRule(const ShadeLevels& l)
      : span(D::all(l.span)), edge(D::all(l.edge)), night(D::all(l.night)), rise(D::all(l.rise)) {}
  D span, edge, zero = D::all(0), top = D::all(255), night, rise, one = D::all(1),
                per_d = D::all(1 / twilight_sin_depth);
  ORBVIS_LANE D level(D d, typename D::Mask& nan) const {
    const D f = d * span + edge;
    nan = nan | unordered(f);
    const D t = max_of(d * per_d + one, zero);
    const D dusk = night + rise * (t * t * t);
    return min_of(max_of(select(d < zero, dusk, f), zero), top);
  }
};

// Z of the globe's point from q = Z^2, by the two quadratic pieces of
// globe_z_outer and globe_z_rim. `inner` promises q > globe_z_bend in
// every lane, where only the outer piece is needed.
template <class D>
struct GlobeZ {
  D bend = D::all(globe_z_bend), zero = D::all(0);
  D a0 = D::all(globe_z_outer.a0), a1 = D::all(globe_z_outer.a1), a2 = D::all(globe_z_outer.a2);
  D b0 = D::all(globe_z_rim.a0), b1 = D::all(globe_z_rim.a1), b2 = D::all(globe_z_rim.a2);
  template <bool inner>
  ORBVIS_LANE D z(D q) const {
    const D outer = a0 + q * (a1 - a2 * q);
    if (inner) return outer;
    const D rim = b0 + q * (b1 - b2 * q);
    return select(q > bend, outer, select(q > zero, rim, zero));
  }
};

// A globe row's arithmetic: the dot product with the Sun of the point in
// the columns whose view X are X. `exact` takes Z as the true square root
// (the twilight), else from the quadratic pieces.
template <class D, bool exact = false>
struct GlobeDots {
  GlobeZ<D> globe_z;
  D T, y_term, sx, sz;
  explicit GlobeDots(const GlobeRow& r)
      : T(D::all(r.T)), y_term(D::all(r.y_term)), sx(D::all(r.sun.X)), sz(D::all(r.sun.Z)) {}
  template <bool inner>
  ORBVIS_LANE D dot(D X) const {
    D Z;
    if constexpr (exact)
      Z = sqrt_of(max_of(T - X * X, globe_z.zero));
    else
      Z = globe_z.template z<inner>(T - X * X);
    return (X * sx + y_term) + Z * sz;
  }
};

// Sixteen levels from sixteen lanes' worth of Doubles.
template <class S>
ORBVIS_LANE typename S::Bytes16 levels16(const typename S::Doubles* lv) {
  constexpr int quad = 4 / S::Doubles::width;
  return pack_levels(trunc4(lv), trunc4(lv + quad), trunc4(lv + 2 * quad), trunc4(lv + 3 * quad));
}

template <class S, bool exact>
int globe_groups(const GlobeRow& r) {
  using D = typename S::Doubles;
  using B = typename S::Bytes16;
  constexpr int steps = 16 / D::width;
  const LevelRule<D> rule(r.levels);
  const GlobeDots<D, exact> dots(r);
  // Whole groups of sixteen that leave at least one pixel after them, for
  // the two bytes written past a group.
  int i = 0;
  for (; i + 16 < r.w; i += 16) {
    const B k = B::load(r.classes + i);
    uint8_t* out = r.row + 3 * i;
    if (all_space(k)) {
      std::memset(out, 0, 48);
      continue;
    }
    if (unknown_class(k)) break;
    if (!any_surface(k)) {  // stars and grid dots only
      store_colours16(out, k, B::all(0));
      continue;
    }
    // q = T - X^2 is least at one end of the group, where |X| is largest
    // (rounding keeps that order): if both ends are inside the bend of
    // the square root's approximation, every pixel between is.
    const double* X = r.inv_x + i;
    D lv[steps];
    typename D::Mask nan = D::Mask::none();
    if (r.T - X[0] * X[0] > globe_z_bend && r.T - X[15] * X[15] > globe_z_bend) {
      ORBVIS_UNROLL
      for (int s = 0; s < steps; s++) lv[s] = rule.level(dots.template dot<true>(D::load(X + s * D::width)), nan);
    } else {
      ORBVIS_UNROLL
      for (int s = 0; s < steps; s++) lv[s] = rule.level(dots.template dot<false>(D::load(X + s * D::width)), nan);
    }
    if (any(nan)) break;
    store_colours16(out, k, levels16<S>(lv));
  }
  return i;
}

// Columns of map rows first .. first + 4 * blocks - 1 (those below m.n
// are stored), each row's rotation chain in a lane of its own: every step
// of a chain waits for the one before, so several chains at once keep the
// processor busy. Levels are kept per group of sixteen columns,
// levels[j][k] for column j of row first + k, then turned into rows.
template <class S, int blocks>
ShadeTrouble map_columns(const MapRows& m, int first) {
  using D = typename S::Doubles;
  using B = typename S::Bytes16;
  using I = typename S::Ints4;
  constexpr int rows_here = 4 * blocks;
  constexpr int regs = rows_here / D::width;
  constexpr int quad = 4 / D::width;
  const int w = m.w;
  const int n = m.n - first < rows_here ? m.n - first : rows_here;
  const LevelRule<D> rule(m.levels);
  const D sx = D::all(m.sun.X), sz = D::all(m.sun.Z), cd = D::all(m.cd), sd = D::all(m.sd);
  D rt[regs], px[regs], pz[regs];
  ORBVIS_UNROLL
  for (int g = 0; g < regs; g++) {
    rt[g] = D::load(m.row_term + first + g * D::width);
    px[g] = D::load(m.x + first + g * D::width);
    pz[g] = D::load(m.z + first + g * D::width);
  }
  alignas(16) int32_t levels[16][rows_here];
  for (int i = 0; i < w; i += 16) {
    const int cols = w - i < 16 ? w - i : 16;
    typename D::Mask nan = D::Mask::none();
    for (int j = 0; j < cols; j++) {
      D lv[regs];
      ORBVIS_UNROLL
      for (int g = 0; g < regs; g++) {
        lv[g] = rule.level((px[g] * sx + rt[g]) + pz[g] * sz, nan);
        const D nx = px[g] * cd + pz[g] * sd;
        pz[g] = pz[g] * cd - px[g] * sd;
        px[g] = nx;
      }
      ORBVIS_UNROLL
      for (int b = 0; b < blocks; b++) store(levels[j] + 4 * b, trunc4(lv + b * quad));
    }
    if (any(nan)) return ShadeTroubleNotANumber;
    if (cols == 16 && i + 16 < w) {
      for (int b = 0; b < blocks && 4 * b < n; b++) {
        // by[t][g]: row 4b + t's levels of columns 4g .. 4g + 3.
        I by[4][4];
        for (int g = 0; g < 4; g++) {
          I c0 = I::load(levels[4 * g] + 4 * b), c1 = I::load(levels[4 * g + 1] + 4 * b);
          I c2 = I::load(levels[4 * g + 2] + 4 * b), c3 = I::load(levels[4 * g + 3] + 4 * b);
          transpose4(c0, c1, c2, c3);
          by[0][g] = c0;
          by[1][g] = c1;
          by[2][g] = c2;
          by[3][g] = c3;
        }
        for (int t = 0; t < 4 && 4 * b + t < n; t++) {
          const int k = first + 4 * b + t;
          const B c = B::load(m.classes[k] + i);
          if (unknown_class(c)) return ShadeTroubleUnknownClass;
          store_colours16(m.rows[k] + 3 * i, c, pack_levels(by[t][0], by[t][1], by[t][2], by[t][3]));
        }
      }
    } else {
      // The last columns of the rows, pixel by pixel.
      for (int t = 0; t < n; t++)
        for (int j = 0; j < cols; j++) {
          const uint8_t c = m.classes[first + t][i + j];
          if (c > PixelGridWater) return ShadeTroubleUnknownClass;
          store_pixel(m.rows[first + t], i + j, w, shaded_colour(c, static_cast<uint8_t>(levels[j][t])));
        }
    }
  }
  return ShadeTroubleNone;
}

template <class S>
ShadeTrouble map_rows(const MapRows& m) {
  for (int k = 0; k < m.n;) {
    ShadeTrouble t;
    if constexpr (S::map_blocks == 2) {
      if (m.n - k > 4) {
        t = map_columns<S, 2>(m, k);
        k += 8;
      } else {
        t = map_columns<S, 1>(m, k);
        k += 4;
      }
    } else {
      t = map_columns<S, 1>(m, k);
      k += 4;
    }
    if (t != ShadeTroubleNone) return t;
  }
  return ShadeTroubleNone;
}

// The flat colours are the shaded ones at full brightness.
template <class S>
int flat_groups(int w, const uint8_t* classes, uint8_t* row) {
  using B = typename S::Bytes16;
  const B full = B::all(255);
  int x = 0;
  for (; x + 16 < w; x += 16) {
    const B c = B::load(classes + x);
    if (unknown_class(c)) break;
    store_colours16(row + 3 * x, c, full);
  }
  return x;
}

template <class S>
constexpr ShadeKernels kernels_of() {
  return ShadeKernels{globe_groups<S, false>, globe_groups<S, true>, map_rows<S>, flat_groups<S>};
}

}  // namespace
}  // namespace orbvis
