// The plain lane set: one double to a lane and sixteen bytes as an array,
// in plain C++ for every processor. The one-pixel code and the plain
// kernels are built from it; the other sets are held to its results.
#pragma once

#include <cstdint>
#include <cstring>

#include "render/pixel_pack.h"
#include "render/render.h"
#include "render/shade_kernels.h"

namespace orbvis::plain {
namespace {

struct Mask {
  bool on;
  static Mask none() { return {false}; }
};
ORBVIS_LANE Mask operator|(Mask a, Mask b) { return {a.on || b.on}; }
ORBVIS_LANE bool any(Mask m) { return m.on; }

struct Doubles {
  static constexpr int width = 1;
  using Mask = plain::Mask;
  double v;
  static ORBVIS_LANE Doubles all(double x) { return {x}; }
  static ORBVIS_LANE Doubles load(const double* p) { return {*p}; }
};
ORBVIS_LANE Doubles operator+(Doubles a, Doubles b) { return {a.v + b.v}; }
ORBVIS_LANE Doubles operator-(Doubles a, Doubles b) { return {a.v - b.v}; }
ORBVIS_LANE Doubles operator*(Doubles a, Doubles b) { return {a.v * b.v}; }
ORBVIS_LANE Mask operator<(Doubles a, Doubles b) { return {a.v < b.v}; }
ORBVIS_LANE Mask operator>(Doubles a, Doubles b) { return {a.v > b.v}; }
ORBVIS_LANE Mask unordered(Doubles a) { return {a.v != a.v}; }
// a where m is set, else b.
ORBVIS_LANE Doubles select(Mask m, Doubles a, Doubles b) { return m.on ? a : b; }
// As the processors' minimum and maximum instructions: the second
// operand when the comparison fails, so also when the first is not a
// number.
ORBVIS_LANE Doubles min_of(Doubles a, Doubles b) { return a.v < b.v ? a : b; }
ORBVIS_LANE Doubles max_of(Doubles a, Doubles b) { return a.v > b.v ? a : b; }
ORBVIS_LANE Doubles sqrt_of(Doubles a) { return {__builtin_sqrt(a.v)}; }

struct Ints4 {
  int32_t v[4];
  static ORBVIS_LANE Ints4 load(const int32_t* p) { return {{p[0], p[1], p[2], p[3]}}; }
};
ORBVIS_LANE void store(int32_t* p, Ints4 a) { std::memcpy(p, a.v, sizeof a.v); }
// Four lanes truncated toward zero; the values are within 0..255.
ORBVIS_LANE Ints4 trunc4(const Doubles* d) {
  return {{static_cast<int32_t>(d[0].v), static_cast<int32_t>(d[1].v), static_cast<int32_t>(d[2].v),
           static_cast<int32_t>(d[3].v)}};
}
// Rows to columns: a, b, c, d become the first, second, third and fourth
// elements of the four.
ORBVIS_LANE void transpose4(Ints4& a, Ints4& b, Ints4& c, Ints4& d) {
  const Ints4 in[4] = {a, b, c, d};
  Ints4* out[4] = {&a, &b, &c, &d};
  for (int r = 0; r < 4; r++)
    for (int k = 0; k < 4; k++) out[r]->v[k] = in[k].v[r];
}

struct Bytes16 {
  uint8_t b[16];
  static ORBVIS_LANE Bytes16 load(const uint8_t* p) {
    Bytes16 v;
    std::memcpy(v.b, p, 16);
    return v;
  }
  static ORBVIS_LANE Bytes16 all(uint8_t x) {
    Bytes16 v;
    std::memset(v.b, x, 16);
    return v;
  }
};
ORBVIS_LANE bool all_space(const Bytes16& k) {
  uint8_t seen = 0;
  for (uint8_t c : k.b) seen |= c;
  return seen == 0;
}
ORBVIS_LANE bool unknown_class(const Bytes16& k) {
  bool bad = false;
  for (uint8_t c : k.b) bad |= c > PixelGridWater;
  return bad;
}
ORBVIS_LANE bool any_surface(const Bytes16& k) {
  bool surface = false;
  for (uint8_t c : k.b) surface |= c == PixelLand || c == PixelWater;
  return surface;
}
// Sixteen levels of 0..255 as bytes.
ORBVIS_LANE Bytes16 pack_levels(Ints4 a, Ints4 b, Ints4 c, Ints4 d) {
  const Ints4 q[4] = {a, b, c, d};
  Bytes16 v;
  for (int i = 0; i < 16; i++) v.b[i] = static_cast<uint8_t>(q[i / 4].v[i % 4]);
  return v;
}
// Sixteen pixels' colours from their classes (none unknown) and levels,
// stored at out: 48 bytes and 1 more that the next pixel overwrites.
ORBVIS_LANE void store_colours16(uint8_t* out, const Bytes16& classes, const Bytes16& levels) {
  for (int i = 0; i < 16; i++) {
    const uint32_t rgb = shaded_colour(classes.b[i], levels.b[i]);
    std::memcpy(out + 3 * i, &rgb, 4);
  }
}

struct Set {
  using Doubles = plain::Doubles;
  using Ints4 = plain::Ints4;
  using Bytes16 = plain::Bytes16;
  static constexpr int map_blocks = 1;
};

}  // namespace
}  // namespace orbvis::plain
