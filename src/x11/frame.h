// One frame's transfer into the work pixmap: every rendered row dithered
// to the allocated colours (or, for textured pictures on a true-colour
// screen, its RGB put at the channels' places), laid out in the screen's
// pixmap format and put into the pixmap; then the markers and the label.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "render/picture.h"
#include "x11/session.h"

namespace orbvis {

// One frame's transfer into the work pixmap, row by row: the dither's
// output, the row in pixmap format (the data of `image`, owned here
// rather than by the image) and the next row to fill.
struct FrameRows {
  std::vector<uint16_t> indices;
  std::vector<char> row_pixels;
  // Textured pictures: the pixel bits of every channel value.
  unsigned long red_of[256], green_of[256], blue_of[256];
  bool true_colour = false;
  bool mono = false;  // black and white (-mono)
  XImage* x_image = nullptr;
  int x_next_row = 0;

  // The session whose work pixmap receives the rows.
  explicit FrameRows(X11Session& s) : session(s) {}
  FrameRows(const FrameRows&) = delete;
  FrameRows& operator=(const FrameRows&) = delete;
  ~FrameRows() { teardown(); }

  X11Session& session;
  int width = 0;

  void begin(const Settings& settings, const X11Settings& x11);
  void put_row(const uint8_t* row);
  void teardown();
  // The finish of a picture: the row image released, markers and label drawn.
  void end(const Settings& settings, const X11Settings& x11, const Picture& picture);
};
// One whole picture of `settings` (with the front end's values `x11`: the
// label's place, -mono) into the session's work pixmap.
void draw_picture(X11Session& session, const Settings& settings, const X11Settings& x11);
// Converts `count` dither values into one row of the pixmap format:
// pixel values pixel_of[d] at 8, 16, 24 or 32 bits per pixel in the
// given byte order (LSBFirst or MSBFirst), or the values themselves packed
// most significant bit first at 1 bit per pixel, inverted when white is
// pixel 0. Returns false for any other bits per pixel.
bool pack_row(const uint16_t* indices, int count, int bpp, int byte_order,
              const unsigned long* pixel_of, bool invert_bits, unsigned char* out);

// A row of RGB pixels (textured pictures on true-colour screens) in the
// pixmap format of 16, 24 or 32 bits per pixel: each pixel is the sum of
// red_of[r], green_of[g] and blue_of[b] (the channel's value already at
// its place in the pixel), laid out as pack_row lays out its pixels.
// False for any other format.
bool pack_true_colour_row(const uint8_t* rgb, int count, int bpp, int byte_order,
                          const unsigned long* red_of, const unsigned long* green_of,
                          const unsigned long* blue_of, unsigned char* out);

// The table of one channel for pack_true_colour_row: value v (0..255),
// gamma-corrected, scaled to the bits of `mask` and put in their place.
void true_colour_channel(unsigned long mask, double gamma, unsigned long* table);

}  // namespace orbvis
