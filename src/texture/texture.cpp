#include "texture/texture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <system_error>
#include <thread>

#include "core/angles.h"
#include "core/process.h"

namespace orbvis {

namespace {

// How the texels of one line of a level make a texel of the next. The
// next has n = ceil(m / 2) texels over the same span as the m of the
// level above, so its texel i is centred at c = (i + 0.5) * m / n - 0.5
// in the texels of the level above and covers s = m / n of them. With m
// even that is the pair 2i, 2i + 1, taken as their mean. With m odd it is
// the mean over [c - s/2, c + s/2] of the line drawn straight from texel
// centre to texel centre (which is how the texture is sampled): weights
// whose centre is c, so that the texel centres of every level lie where
// its size says. Rounding the size up and taking whole pairs instead
// would move them toward the far end, by up to a texel.
constexpr int cover_taps = 5;
struct Cover {
  int at[cover_taps];
  float weight[cover_taps];
};

// The integral of the hat function (1 - |t| for |t| < 1) from -inf to x.
double hat_below(double x) {
  if (x <= -1) return 0;
  if (x <= 0) return (x + 1) * (x + 1) / 2;
  if (x < 1) return 1 - (1 - x) * (1 - x) / 2;
  return 1;
}

// The cover of every texel of a line of odd length m; `wrap` for the
// columns (a full circle of longitude), else the edge texels hold.
std::vector<Cover> covers_of(int m, int n, bool wrap) {
  std::vector<Cover> out(static_cast<std::size_t>(n));
  const double s = static_cast<double>(m) / n;
  for (int i = 0; i < n; i++) {
    const double a = i * s - 0.5, b = (i + 1) * s - 0.5;
    Cover c{};
    const int first = static_cast<int>(std::ceil(a - 1));
    for (int k = 0; k < cover_taps; k++) {
      const int j = first + k;
      const double part = (hat_below(b - j) - hat_below(a - j)) / s;
      if (part <= 0) continue;
      c.at[k] = wrap ? (j % m + m) % m : std::clamp(j, 0, m - 1);
      c.weight[k] = static_cast<float>(part);
    }
    out[static_cast<std::size_t>(i)] = c;
  }
  return out;
}

// Rows first .. last - 1 of the level after `src` into `out`, every texel
// made from the texels of `src` it covers: the mean of the two by two
// below it when both sides are even (the usual case, in whole numbers),
// else by the covers of its column and row.
void reduce_rows(const TextureLevel& src, TextureLevel& out, int first, int last) {
  if (src.width % 2 == 0 && src.height % 2 == 0) {
    for (int y = first; y < last; y++) {
      const uint8_t* r0 = src.rgb.data() + static_cast<std::size_t>(2 * y) * src.width * 3;
      const uint8_t* r1 = r0 + static_cast<std::size_t>(src.width) * 3;
      uint8_t* o = out.rgb.data() + static_cast<std::size_t>(y) * out.width * 3;
      for (int x = 0; x < out.width; x++) {
        const int x0 = 2 * x, x1 = 2 * x + 1;
        for (int c = 0; c < 3; c++) {
          const int sum = r0[3 * x0 + c] + r0[3 * x1 + c] + r1[3 * x0 + c] + r1[3 * x1 + c];
          o[3 * x + c] = static_cast<uint8_t>((sum + 2) / 4);
        }
      }
    }
    return;
  }
  // An odd side is made by its covers, an even one by the pairs.
  const auto line = [](int m, int n, bool wrap) {
    if (m % 2) return covers_of(m, n, wrap);
    std::vector<Cover> pairs(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++) pairs[static_cast<std::size_t>(i)] = Cover{{2 * i, 2 * i + 1}, {0.5f, 0.5f}};
    return pairs;
  };
  const std::vector<Cover> cols = line(src.width, out.width, true);
  const std::vector<Cover> rows = line(src.height, out.height, false);
  for (int y = first; y < last; y++) {
    const Cover& ry = rows[static_cast<std::size_t>(y)];
    uint8_t* o = out.rgb.data() + static_cast<std::size_t>(y) * out.width * 3;
    for (int x = 0; x < out.width; x++) {
      const Cover& cx = cols[static_cast<std::size_t>(x)];
      float sum[3] = {0, 0, 0};
      for (int a = 0; a < cover_taps; a++) {
        if (ry.weight[a] == 0) continue;
        const uint8_t* r = src.rgb.data() + static_cast<std::size_t>(ry.at[a]) * src.width * 3;
        for (int b = 0; b < cover_taps; b++) {
          const float wgt = ry.weight[a] * cx.weight[b];
          if (wgt == 0) continue;
          for (int c = 0; c < 3; c++) sum[c] += wgt * r[3 * cx.at[b] + c];
        }
      }
      for (int c = 0; c < 3; c++) o[3 * x + c] = static_cast<uint8_t>(std::clamp(sum[c] + 0.5f, 0.0f, 255.0f));
    }
  }
}

// Texels of a level below which one thread builds it alone: a thread costs
// more to start than such a level takes.
constexpr std::size_t texels_per_thread = 128 * 1024;
constexpr int max_level_threads = 4;

// The next level: half the size (rounded up, at least 1). A large one is
// built in bands of rows on a few threads at once.
TextureLevel reduce(const TextureLevel& src) {
  TextureLevel out;
  out.width = std::max(1, (src.width + 1) / 2);
  out.height = std::max(1, (src.height + 1) / 2);
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3 + 1);
  const std::size_t texels = static_cast<std::size_t>(out.width) * out.height;
  const int cores = usable_cores();
  const int bands = std::clamp(static_cast<int>(texels / texels_per_thread), 1,
                               std::min({max_level_threads, cores, out.height}));
  std::vector<std::thread> helpers;
  for (int b = 1; b < bands; b++) {
    const int first = out.height * b / bands, last = out.height * (b + 1) / bands;
    try {
      helpers.emplace_back(reduce_rows, std::cref(src), std::ref(out), first, last);
    } catch (const std::system_error&) {
      // No thread to be had: this one builds the band itself.
      reduce_rows(src, out, first, last);
    }
  }
  reduce_rows(src, out, 0, out.height / bands);
  for (std::thread& t : helpers) t.join();
  return out;
}

// Most samples taken along a parallel for one pixel (near the poles,
// where the image stretches a pixel's patch across many columns).
constexpr int max_taps = 64;

}  // namespace

void texture_from_image(RgbImage& image, Texture& out) {
  out.levels.clear();
  // The spare byte after the last texel (read_image_file leaves room for it).
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3 + 1);
  out.levels.push_back(TextureLevel{image.width, image.height, std::move(image.rgb)});
  image = RgbImage{};
  while (out.levels.back().width > 1 || out.levels.back().height > 1)
    out.levels.push_back(reduce(out.levels.back()));
  out.per_rad_lat = out.levels[0].height / pi;
  out.per_rad_lon = out.levels[0].width / (2 * pi);
}

namespace {

// texture_sample from one texture (b null) or two of one size.
void sample(const Texture& a, const Texture* b, double u, double v, double du, double dv, Rgbf& ca,
            Rgbf& cb) {
  const TextureLevel& base = a.levels[0];
  du = std::min(du, static_cast<double>(base.width));
  // A footprint longer along the parallel than across (beyond a texel) is
  // covered by several samples along it, each of the smaller size.
  const int taps = std::clamp(static_cast<int>(std::ceil(du / std::max(dv, 1.0))), 1, max_taps);
  const double tap_du = du / taps;
  const double size = std::max(tap_du, dv);
  const double lod = size > 1 ? std::log2(size) : 0;
  const int top = static_cast<int>(a.levels.size()) - 1;
  const int l0 = std::min(static_cast<int>(lod), top);
  const int l1 = std::min(l0 + 1, top);
  const float f = l0 == top ? 0.0f : static_cast<float>(lod - l0);
  const TextureLevel &a0 = a.levels[l0], &a1 = a.levels[l1];

  Rgbf sa{0, 0, 0, 0}, sb{0, 0, 0, 0};
  const double step = tap_du / base.width;
  double uk = u - step * (taps - 1) * 0.5;
  for (int k = 0; k < taps; k++, uk += step) {
    const BilinearTap t0 = tap_of(a0.width, a0.height, uk, v);
    sa += tap_colour(a0.rgb.data(), t0) * (1 - f);
    if (b) sb += tap_colour(b->levels[l0].rgb.data(), t0) * (1 - f);
    if (f > 0) {
      const BilinearTap t1 = tap_of(a1.width, a1.height, uk, v);
      sa += tap_colour(a1.rgb.data(), t1) * f;
      if (b) sb += tap_colour(b->levels[l1].rgb.data(), t1) * f;
    }
  }
  const float inv = 1.0f / static_cast<float>(taps);
  ca = sa * inv;
  cb = sb * inv;
}

}  // namespace

Rgbf texture_sample(const Texture& t, double u, double v, double du, double dv) {
  Rgbf c, unused;
  sample(t, nullptr, u, v, du, dv, c, unused);
  return c;
}

void texture_sample2(const Texture& a, const Texture& b, double u, double v, double du, double dv, Rgbf& ca,
                     Rgbf& cb) {
  sample(a, &b, u, v, du, dv, ca, cb);
}

Rgbf texture_at(const Texture& t, double lat, double lon, double coslat, double north, double east) {
  const TexturePoint p = texture_point(t, lat, lon, coslat, north, east);
  return texture_sample(t, p.u, p.v, p.du, p.dv);
}

}  // namespace orbvis
