// Pictures for the tests of the X11 mode: the RGB pixels of a -ppm run of
// the built program, and those a window or a stretch of the screen shows
// on a private X server. Header-only; GoogleTest comes first (Xlib
// defines None and Bool as macros).
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/xvfb_server.h"

namespace orbvis_test {

// Runs on that server.
inline RunOptions on(const XvfbServer& server) {
  RunOptions o;
  o.extra_env = {server.env()};
  return o;
}

inline void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls `ready` for up to `ms` milliseconds: a slow or busy machine only
// takes longer.
inline bool eventually(const std::function<bool()>& ready, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 50, sleep_ms(50))
    if (ready()) return true;
  return ready();
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The picture of a -ppm run, as RGB triples.
inline std::vector<Rgb> ppm_picture(const std::vector<std::string>& args, int w, int h) {
  RunResult r = run_orbvis(join({"-ppm", "-size", std::to_string(w) + "," + std::to_string(h)}, args));
  EXPECT_EQ(r.status, 0) << r.err;
  std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  EXPECT_EQ(r.out.compare(0, header.size(), header), 0);
  std::vector<Rgb> px;
  for (std::size_t i = header.size(); i + 2 < r.out.size(); i += 3)
    px.push_back({static_cast<unsigned char>(r.out[i]), static_cast<unsigned char>(r.out[i + 1]),
                  static_cast<unsigned char>(r.out[i + 2])});
  EXPECT_EQ(px.size(), static_cast<std::size_t>(w) * h);
  return px;
}

// What a TrueColor screen shows in a rectangle of `window`, as RGB
// triples; with `clear`, the window's background is painted afresh first.
// Under a compositor the root reads back the composited screen.
inline std::vector<Rgb> screen_rgb(Display* d, Window window, int x, int y, int w, int h, bool clear = true) {
  if (clear) XClearWindow(d, window);
  XSync(d, False);
  std::vector<Rgb> out;
  XImage* image = XGetImage(d, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) {
    ADD_FAILURE() << "XGetImage failed";
    return out;
  }
  // Shift a channel mask's top bits down to 8.
  auto channel = [](unsigned long p, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    unsigned long v = (p >> shift) & mask;
    int bits = 0;
    for (unsigned long m = mask; m; m >>= 1) ++bits;
    return static_cast<int>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
  };
  out.reserve(static_cast<std::size_t>(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      unsigned long p = XGetPixel(image, i, j);
      out.push_back({channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)});
    }
  XDestroyImage(image);
  return out;
}

}  // namespace orbvis_test
