// The frames of the X11 mode: every rendered row is dithered to the
// allocated colours, laid out in the screen's pixmap format and put into
// the work pixmap, which then becomes the target window's background.
#include "x11/frame.h"

#include <X11/Xutil.h>

#include <cstdio>
#include <new>

#include "core/messages.h"
#include "core/settings.h"
#include "markers/markers.h"
#include "render/dither.h"
#include "render/picture.h"
#include "render/render.h"
#include "render/textured.h"
#include "x11/draw.h"
#include "x11/resources.h"
#include "x11/session.h"
#include "x11/setup.h"

namespace orbvis {

namespace {

[[noreturn]] void unsupported_format(int bpp) {
  std::fflush(stdout);
  std::fprintf(stderr, "orbvis %s: fatal - unsupported pixmap format (%d bits/pixel)\n", version_text,
               bpp);
  end_program(1);
}

// Columns a row's buffers hold: whole bytes of bits at 1 bit per pixel.
int row_columns(int width, int bpp) {
  switch (bpp) {
    case 1:
      return width + 7;
    case 8:
    case 16:
    case 24:
    case 32:
      return width;
    default:
      unsupported_format(bpp);
  }
}

}  // namespace

namespace {

// Pixel value p as `bytes` bytes at out, in the image's byte order.
inline void put_pixel(unsigned long p, int bytes, bool msb, unsigned char* out) {
  for (int b = 0; b < bytes; ++b) {
    // b-th byte from the least significant end.
    const unsigned char v = static_cast<unsigned char>((p >> (8 * b)) & 0xff);
    out[msb ? bytes - 1 - b : b] = v;
  }
}

}  // namespace

bool pack_row(const uint16_t* dith_row, int count, int bpp, int byte_order,
              const unsigned long* pixel_of, bool invert_bits, unsigned char* out) {
  const bool msb = byte_order == MSBFirst;
  switch (bpp) {
    case 1:
      // Groups of eight columns, the first in the top bit; the pad bits of
      // the last group stay 0 (before inversion) and show nothing.
      for (int col = 0, k = 0; col < count; col += 8, ++k) {
        unsigned byte = 0;
        for (int b = 0; b < 8; ++b)
          if (col + b < count && dith_row[col + b]) byte |= 0x80u >> b;
        if (invert_bits) byte = ~byte & 0xffu;
        out[k] = static_cast<unsigned char>(byte);
      }
      return true;
    case 8:
      for (int i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(pixel_of[dith_row[i]] & 0xff);
      return true;
    case 16:
    case 24:
    case 32:
      for (int i = 0; i < count; ++i) put_pixel(pixel_of[dith_row[i]], bpp / 8, msb, out + i * (bpp / 8));
      return true;
    default:
      return false;
  }
}

bool pack_true_colour_row(const uint8_t* rgb, int count, int bpp, int byte_order,
                          const unsigned long* red_of, const unsigned long* green_of,
                          const unsigned long* blue_of, unsigned char* out) {
  if (bpp != 16 && bpp != 24 && bpp != 32) return false;
  const bool msb = byte_order == MSBFirst;
  const int bytes = bpp / 8;
  for (int i = 0; i < count; ++i, rgb += 3)
    put_pixel(red_of[rgb[0]] | green_of[rgb[1]] | blue_of[rgb[2]], bytes, msb, out + i * bytes);
  return true;
}

void true_colour_channel(unsigned long mask, double gamma, unsigned long* table) {
  int shift = 0, bits = 0;
  while (mask && !((mask >> shift) & 1)) ++shift;
  while ((mask >> (shift + bits)) & 1) ++bits;
  const unsigned long top = bits ? (bits >= 32 ? 0xfffffffful : (1ul << bits) - 1) : 0;
  for (int v = 0; v < 256; ++v) {
    // The 16-bit value the allocated colours would ask for, cut to the
    // channel's bits.
    const unsigned long level = gamma_component(v, gamma);
    table[v] = ((level * top + 32767) / 65535) << shift;
  }
}

void FrameRows::begin(const Settings& settings, const X11Settings& x11) {
  width = settings.wdth;
  mono = x11.mono;
  const int n = row_columns(width, session.bpp);
  const int bytes_per_line = n * session.bpp / 8;
  indices.assign(static_cast<std::size_t>(n), 0);
  row_pixels.assign(static_cast<std::size_t>(bytes_per_line), 0);

  x_image = XCreateImage(session.display, session.visual, static_cast<unsigned>(session.depth), ZPixmap, 0,
                         row_pixels.data(), static_cast<unsigned>(width), 1, 8,
                         bytes_per_line);
  if (!x_image) throw std::bad_alloc();
  if (x_image->bits_per_pixel != session.bpp) {
    std::fflush(stdout);
    std::fprintf(stderr, "orbvis %s: fatal - unexpected bits/pixel for depth %d\n", version_text, session.depth);
    std::fprintf(stderr, "  (expected %d bits/pixel, actual value is %d)\n", session.bpp, x_image->bits_per_pixel);
    end_program(1);
  }
  if (session.bpp == 1) {
    x_image->byte_order = MSBFirst;
    x_image->bitmap_bit_order = MSBFirst;
  }
  x_next_row = 0;
  true_colour = surface_maps_on(settings) && !mono;
  if (true_colour) {
    true_colour_channel(session.visual->red_mask, settings.gamma, red_of);
    true_colour_channel(session.visual->green_mask, settings.gamma, green_of);
    true_colour_channel(session.visual->blue_mask, settings.gamma, blue_of);
  }
}

void FrameRows::put_row(const uint8_t* row) {
  if (true_colour) {
    if (!pack_true_colour_row(row, width, session.bpp, x_image->byte_order, red_of, green_of, blue_of,
                              reinterpret_cast<unsigned char*>(row_pixels.data())))
      unsupported_format(session.bpp);
  } else if (mono)
    session.dither.mono_line(row, indices.data());
  else
    session.dither.line(row, indices.data());
  // At 1 bit per pixel the bits are the pixel values of black and white
  // only when white is pixel 1; otherwise every bit is turned over.
  if (!true_colour &&
      !pack_row(indices.data(), width, session.bpp, x_image->byte_order, session.colour_pixels.data(),
                session.white == 0, reinterpret_cast<unsigned char*>(row_pixels.data())))
    unsupported_format(session.bpp);
  XPutImage(session.display, session.work_pixmap, session.gc, x_image, 0, 0, 0, x_next_row,
            static_cast<unsigned>(width), 1);
  ++x_next_row;
}

void FrameRows::teardown() {
  // The row buffer is ours: detach it so XDestroyImage does not free it.
  if (x_image) {
    x_image->data = nullptr;
    XDestroyImage(x_image);
    x_image = nullptr;
  }
  std::vector<char>().swap(row_pixels);
  std::vector<uint16_t>().swap(indices);
}

void FrameRows::end(const Settings& settings, const X11Settings& x11, const Picture& picture) {
  teardown();
  if (settings.markers)
    for (const MarkerInfo& marker : session.run.markers.markers)
      draw_marker(session, picture.view, settings.proj, marker);
  if (satellites_wanted(settings))
    draw_satellites(session, picture.view, settings.proj,
                    satellite_overlay(settings, picture.view, picture.positions.time));
  if (settings.label) draw_label(session, picture.width, picture.height, picture.positions, x11);
}

namespace {

// Before the first row of a frame: the marker list, read again every time
// so that edits of the marker file show in the next picture, the dither's
// width (pictures of several widths, one per monitor, share the dither)
// and the row image.
void frame_start(X11Session& session, const Settings& settings, const X11Settings& x11, FrameRows& frame) {
  session.run.markers.load(settings.markerfile.empty() ? "built-in" : settings.markerfile.c_str());
  session.dither.set_columns(settings.wdth);
  frame.begin(settings, x11);
}

}  // namespace

void draw_picture(X11Session& session, const Settings& settings, const X11Settings& x11) {
  FrameRows frame(session);
  render_picture(settings, session.run,
                 {[&](const Picture&) { frame_start(session, settings, x11, frame); }, row_sink_to(frame),
                  [&](const Picture& p) { frame.end(settings, x11, p); }});
}

}  // namespace orbvis
