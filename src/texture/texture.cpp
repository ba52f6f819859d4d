#include "texture/texture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <system_error>
#include <thread>

#include "core/angles.h"

namespace orbvis {

namespace {

// Rows first .. last - 1 of the level after `src` into `out`, every texel
// the mean of the two by two it covers. Columns wrap around (the image is
// a full circle of longitude); rows stop at the bottom edge.
void reduce_rows(const TextureLevel& src, TextureLevel& out, int first, int last) {
  for (int y = first; y < last; y++) {
    const int y0 = std::min(2 * y, src.height - 1), y1 = std::min(2 * y + 1, src.height - 1);
    const uint8_t* r0 = src.rgb.data() + static_cast<std::size_t>(y0) * src.width * 3;
    const uint8_t* r1 = src.rgb.data() + static_cast<std::size_t>(y1) * src.width * 3;
    uint8_t* o = out.rgb.data() + static_cast<std::size_t>(y) * out.width * 3;
    for (int x = 0; x < out.width; x++) {
      const int x0 = (2 * x) % src.width, x1 = (2 * x + 1) % src.width;
      for (int c = 0; c < 3; c++) {
        const int sum = r0[3 * x0 + c] + r0[3 * x1 + c] + r1[3 * x0 + c] + r1[3 * x1 + c];
        o[3 * x + c] = static_cast<uint8_t>((sum + 2) / 4);
      }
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
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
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
