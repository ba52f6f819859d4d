/*
 * Picks a coastline detail level from the pixel size and hands that level's outlines to a
 * callback, decoding them from packed bytes. The first use of a level checks its record tables
 * under a lock and keeps the verdict in the shared `levels`; a level that fails makes the walk
 * return false. On a usable level, records are unpacked from the bytes as they are needed and
 * their caps put to the caller's test, so that points are decoded only for the pieces that test
 * lets through.
 */
#include "scan/coast_levels.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/messages.h"

namespace orbvis {

// The compiled-in level files (coast_levels_data.cpp).
extern "C" const uint8_t orbvis_coast_level1[], orbvis_coast_level1_end[];
extern "C" const uint8_t orbvis_coast_level2[], orbvis_coast_level2_end[];
extern "C" const uint8_t orbvis_coast_level3[], orbvis_coast_level3_end[];

int coast_level_for_pixel(double pixel_km) {
  if (!(pixel_km < 4)) return 0;  // also NaN: the built-in table
  if (pixel_km >= 1) return 1;
  if (pixel_km >= 0.25) return 2;
  return 3;
}

namespace {

constexpr char magic[8] = {'O', 'V', 'C', 'O', 'A', 'S', 'T', '1'};
// A big or bundle record is a 16-byte cap and four 32-bit fields; a chunk record has eight such
// fields after its cap, 16 + 32 = 48 bytes. The field offsets in the Level accessors must agree
// with these sizes.
constexpr std::size_t header_size = 40, big_size = 32, chunk_size = 48, bundle_size = 32;

int32_t i32(const uint8_t* p) {
  int32_t v;
  // Copied rather than cast, so `p` need not be aligned for an int32_t; the bytes are taken in the
  // machine's own order.
  std::memcpy(&v, p, 4);
  return v;
}

CoastCap cap_at(const uint8_t* p) {
  float f[4];
  std::memcpy(f, p, sizeof f);
  const double x = f[0], y = f[1], z = f[2];
  const double len = std::sqrt(x * x + y * y + z * z);
  // A centre too short to normalise, or NaN, becomes a cap over the whole sphere: every unit
  // vector p has p . centre >= -1.
  if (!(len > 0.5)) return CoastCap{0, 0, 1, -1};
  return CoastCap{x / len, y / len, z / len, f[3]};
}

struct Big {
  CoastCap cap;
  int first_chunk, chunks, points, code;
};

struct Chunk {
  CoastCap cap;
  int64_t first[3], last[3];
  uint32_t offset;
  int points;
};

struct Bundle {
  CoastCap cap;
  int first_cidx, outlines, points;
  uint32_t offset;
};

struct Level {
  bool checked = false, ok = false;
  LevelBytes bytes{nullptr, 0};
  double unit = 0;
  int outlines = 0, bigs = 0, chunks = 0, bundles = 0;
  const uint8_t *big_rec = nullptr, *chunk_rec = nullptr, *bundle_rec = nullptr;
  const uint8_t *stream = nullptr, *stream_end = nullptr;

  // The accessors do no bounds check: `i` must be below the matching count, which check_level ties
  // to the size of the data.
  Big big(int i) const {
    const uint8_t* p = big_rec + big_size * i;
    return Big{cap_at(p), i32(p + 16), i32(p + 20), i32(p + 24), i32(p + 28)};
  }
  Chunk chunk(int i) const {
    const uint8_t* p = chunk_rec + chunk_size * i;
    Chunk c{cap_at(p),
            {i32(p + 16), i32(p + 20), i32(p + 24)},
            {i32(p + 28), i32(p + 32), i32(p + 36)},
            static_cast<uint32_t>(i32(p + 40)),
            i32(p + 44)};
    return c;
  }
  Bundle bundle(int i) const {
    const uint8_t* p = bundle_rec + bundle_size * i;
    return Bundle{cap_at(p), i32(p + 16), i32(p + 20), i32(p + 24),
                  static_cast<uint32_t>(i32(p + 28))};
  }
};

// The levels' records, checked once before a level's first use, by
// whichever picture needs it first; pictures drawn at once on several
// threads take the lock for the check.
struct Levels {
  std::mutex lock;
  Level level[coast_level_count];
};
Levels levels;

LevelBytes builtin_bytes(int level) {
  switch (level) {
    case 1:
      return {orbvis_coast_level1,
              static_cast<std::size_t>(orbvis_coast_level1_end - orbvis_coast_level1)};
    case 2:
      return {orbvis_coast_level2,
              static_cast<std::size_t>(orbvis_coast_level2_end - orbvis_coast_level2)};
    case 3:
      return {orbvis_coast_level3,
              static_cast<std::size_t>(orbvis_coast_level3_end - orbvis_coast_level3)};
    default: return {nullptr, 0};
  }
}

// One LEB128 value (7 bits a byte, low bits first); false past `end`.
inline bool read_varint(const uint8_t*& p, const uint8_t* end, uint64_t& out) {
  // The bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300. A value may take ten bytes (shifts 0 to 63);
  // if the tenth still has its high bit set, the read fails.
  uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p == end) return false;
    const uint8_t b = *p++;
    v |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) {
      out = v;
      return true;
    }
  }
  return false;
}

// A signed delta: LEB128 of its zigzag form.
inline bool read_delta(const uint8_t*& p, const uint8_t* end, int64_t& out) {
  uint64_t v;
  if (!read_varint(p, end, v)) return false;
  // The low bit carries the sign: 4 gives 2, and 3 gives 1 ^ -1 = -2, so small steps either way
  // stay short.
  out = static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
  return true;
}

// Reads `n` points from `p`, each the previous one (`cur`) plus a delta
// triple, appending them as unit vectors; stops, returning false, where the
// data runs out.
bool read_points(const Level& L, const uint8_t*& p, int64_t n, int64_t cur[3],
                 std::vector<CoastPoint>& out) {
  for (int64_t k = 0; k < n; ++k) {
    // The whole triple is read before `cur` moves, so a failed read leaves `cur` at the last
    // complete point.
    int64_t d[3];
    for (int a = 0; a < 3; ++a)
      if (!read_delta(p, L.stream_end, d[a])) return false;
    for (int a = 0; a < 3; ++a) cur[a] += d[a];
    out.push_back(CoastPoint{cur[0] * L.unit, cur[1] * L.unit, cur[2] * L.unit});
  }
  return true;
}

// The records of a level, once, before its first use: sizes, counts,
// indices and offsets. The points are not read here (that would cost a
// close view's first picture the decoding of the whole level); their
// decoding stops at the end of the data and at the counts of the records.
bool check_level(Level& L) {
  const LevelBytes b = L.bytes;
  if (!b.data || b.size < header_size || std::memcmp(b.data, magic, 8) != 0) return false;
  const int32_t scale = i32(b.data + 8);
  L.outlines = i32(b.data + 12);
  L.bigs = i32(b.data + 16);
  L.chunks = i32(b.data + 20);
  L.bundles = i32(b.data + 24);
  const int32_t points = i32(b.data + 28), stream_bytes = i32(b.data + 32);
  if (scale < 1000 || scale > 1000000 || L.outlines < 0 || L.bigs < 0 || L.chunks < 0 ||
      L.bundles < 0 || points < 0 || stream_bytes < 0 || L.bigs > L.outlines)
    return false;
  const std::size_t want = header_size + big_size * std::size_t(L.bigs) +
                           chunk_size * std::size_t(L.chunks) +
                           bundle_size * std::size_t(L.bundles) + std::size_t(stream_bytes);
  // The size must match exactly before the table pointers are formed, so that a record index below
  // its count lies inside the data.
  if (want != b.size) return false;
  L.unit = 1.0 / scale;
  L.big_rec = b.data + header_size;
  L.chunk_rec = L.big_rec + big_size * L.bigs;
  L.bundle_rec = L.chunk_rec + chunk_size * L.chunks;
  L.stream = L.bundle_rec + bundle_size * L.bundles;
  L.stream_end = L.stream + stream_bytes;

  auto cap_ok = [](const CoastCap& c) { return std::isfinite(c.cos_radius); };
  int64_t total = 0;
  int next_chunk = 0;
  uint32_t offset = 0;  // the data of chunks and bundles follows their order
  for (int i = 0; i < L.bigs; ++i) {
    const Big g = L.big(i);
    // Chunks must be handed out in order without gap or overlap; comparing with what is left
    // avoids a sum that could overflow.
    if (!cap_ok(g.cap) || (g.code != 1 && g.code != -1) || g.first_chunk != next_chunk ||
        g.chunks < 1 || g.chunks > L.chunks - next_chunk)
      return false;
    int64_t n = 0;
    for (int c = g.first_chunk; c < g.first_chunk + g.chunks; ++c) {
      const Chunk ch = L.chunk(c);
      // Offsets may repeat: a one-point chunk has no deltas in the stream, its point being `first`
      // in the record.
      if (!cap_ok(ch.cap) || ch.points < 1 || ch.offset < offset ||
          ch.offset > uint32_t(stream_bytes))
        return false;
      offset = ch.offset;
      n += ch.points;
    }
    if (n != g.points || n < 3) return false;
    next_chunk += g.chunks;
    total += n;
  }
  if (next_chunk != L.chunks) return false;
  // Large outlines hold the indices 0 to bigs - 1 and the bundles carry on: after 3 large ones and
  // a bundle of 5, the next bundle starts at 8.
  int next_cidx = L.bigs;
  for (int i = 0; i < L.bundles; ++i) {
    const Bundle u = L.bundle(i);
    if (!cap_ok(u.cap) || u.first_cidx != next_cidx || u.outlines < 1 ||
        u.outlines > L.outlines - next_cidx || u.points < 3 * int64_t(u.outlines) ||
        u.offset < offset || u.offset > uint32_t(stream_bytes))
      return false;
    offset = u.offset;
    next_cidx += u.outlines;
    total += u.points;
  }
  return next_cidx == L.outlines && total == points;
}

// The pointer is used after the lock is released, so set_coast_level_bytes must not run during a
// walk. A failed check is remembered too, which keeps the warning to one.
Level* usable_level(int level) {
  if (level < 1 || level >= coast_level_count) return nullptr;
  const std::lock_guard<std::mutex> hold(levels.lock);
  Level& L = levels.level[level];
  if (!L.checked) {
    if (!L.bytes.data) L.bytes = builtin_bytes(level);
    L.ok = check_level(L);
    L.checked = true;
    if (!L.ok) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "coastline level %d is damaged; drawing the coarser built-in coastlines",
                    level);
      issue_warning(text);
    }
  }
  return L.ok ? &L : nullptr;
}

}  // namespace

LevelBytes coast_level_bytes(int level) {
  if (level < 1 || level >= coast_level_count) return {nullptr, 0};
  const Level& L = levels.level[level];
  return L.bytes.data ? L.bytes : builtin_bytes(level);
}

void set_coast_level_bytes(int level, LevelBytes bytes) {
  if (level < 1 || level >= coast_level_count) return;
  const std::lock_guard<std::mutex> hold(levels.lock);
  // Clearing `checked` makes the next use check the new bytes, and perhaps warn again. The bytes
  // are not copied, so they must stay alive while the level uses them.
  levels.level[level] = Level{};
  levels.level[level].bytes = bytes.size ? bytes : builtin_bytes(level);
}

bool for_each_level_outline(int level, const CapTest& test, const OutlineFn& fn) {
  const Level* L = usable_level(level);
  if (!L) return false;
  std::vector<CoastPoint> pts;
  auto point = [L](const int64_t v[3]) {
    return CoastPoint{v[0] * L->unit, v[1] * L->unit, v[2] * L->unit};
  };
  for (int i = 0; i < L->bigs; ++i) {
    const Big g = L->big(i);
    if (test && test(g.cap).skip) continue;
    pts.clear();
    for (int c = g.first_chunk; c < g.first_chunk + g.chunks; ++c) {
      const Chunk ch = L->chunk(c);
      pts.push_back(point(ch.first));
      // A one-point chunk must not take this path, or it would add a second point; with two points
      // the ends are already the whole chunk.
      if (ch.points >= 3 && test && test(ch.cap).reduce) {
        pts.push_back(point(ch.last));
        continue;
      }
      const uint8_t* p = L->stream + ch.offset;
      int64_t cur[3] = {ch.first[0], ch.first[1], ch.first[2]};
      // The first point came from the record, so a chunk of 5 points has 4 delta triples here.
      read_points(*L, p, ch.points - 1, cur, pts);
    }
    // `pts` is refilled for the next outline, so `fn` must copy whatever it keeps.
    fn(ViewOutline{i, g.code, pts});
  }
  for (int i = 0; i < L->bundles; ++i) {
    const Bundle u = L->bundle(i);
    if (test && test(u.cap).skip) continue;
    const uint8_t* p = L->stream + u.offset;
    // An outline starts at a delta from the previous outline's first point, not its last: deltas
    // (100, 0, 0) and (5, 0, 0) start the second at (105, 0, 0).
    int64_t first[3] = {0, 0, 0};
    int64_t left = u.points;  // no outline reads past the bundle's points
    for (int k = 0; k < u.outlines; ++k) {
      uint64_t count = 0, code = 0;
      // A failure drops the rest of the bundle, since the next outline is found only by reading
      // through this one.
      if (!read_varint(p, L->stream_end, count) || !read_varint(p, L->stream_end, code) ||
          count < 1 || count > uint64_t(left))
        break;
      left -= int64_t(count);
      pts.clear();
      if (!read_points(*L, p, 1, first, pts)) break;
      int64_t cur[3] = {first[0], first[1], first[2]};
      read_points(*L, p, int64_t(count) - 1, cur, pts);
      fn(ViewOutline{u.first_cidx + k, code ? 1 : -1, pts});
    }
  }
  return true;
}

}  // namespace orbvis
