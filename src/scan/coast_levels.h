// Levels of detail of the coastlines. Level 0 is the built-in table of
// coast_table.h, right for every picture whose pixel is 4 km or more (all
// whole globes); levels 1 to 3 come from the GSHHG high shorelines for
// closer views, down to the high data itself, and are compiled into the
// program as the generator wrote them (src/scan/coast_level*.bin).
//
// A level file holds, after its header, the records of its large outlines
// (each cut into chunks of consecutive points), of their chunks, and of
// bundles of small outlines lying close together; every outline, chunk and
// bundle carries a bounding cap on the sphere, so that a picture decodes
// only what it may show. Points are integers, `scale` to the Earth's
// radius, stored as LEB128 zigzag deltas. The same rules as level 0 hold:
// outlines closed, counter-clockwise around their interior, no edge
// crossing or touching another, islands inside their lakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "scan/coast_table.h"

namespace orbvis {

inline constexpr int coast_level_count = 4;

// The level for a picture whose pixel measures `pixel_km` on the ground at
// the centre of the view: 0 from 4 km up, 1 from 1 km, 2 from 0.25 km, 3
// below; so that a level's tolerance stays within about a pixel.
int coast_level_for_pixel(double pixel_km);

// Bounding cap: the points p with p . centre >= cos_radius.
struct CoastCap {
  double x, y, z;      // unit centre
  double cos_radius;
};

// What a picture makes of a cap: `skip`, nothing of an outline (or bundle)
// inside it can reach the picture; `reduce`, a piece of an outline inside
// it may be replaced by its first and last point without changing a pixel
// (it lies wholly behind the horizon, or wholly in front of it and off the
// picture).
struct CapVerdict {
  bool skip;
  bool reduce;
};
using CapTest = std::function<CapVerdict(const CoastCap&)>;

// One outline as the scanners take it.
struct ViewOutline {
  int cidx;
  int surface_code;
  const std::vector<CoastPoint>& points;
};
using OutlineFn = std::function<void(const ViewOutline&)>;

// Hands every outline of level `level` (1 .. 3) that the picture may show
// to `fn`, with the pieces `test` allows replaced by their ends; with
// `test` null every outline, whole. Returns false, after one warning per
// run, when the level's data is unusable; the caller then shows level 0.
bool for_each_level_outline(int level, const CapTest& test, const OutlineFn& fn);

// The raw data of a level (1 .. 3), as compiled in.
struct LevelBytes {
  const uint8_t* data;
  std::size_t size;
};
LevelBytes coast_level_bytes(int level);

// Tests may point a level at other bytes (size 0 puts the compiled-in
// data back).
void set_coast_level_bytes(int level, LevelBytes bytes);

}  // namespace orbvis
