// The frames of the X11 mode: every rendered row is dithered to the
// allocated colours, laid out in the screen's pixmap format and put into
// the work pixmap, which then becomes the target window's background.
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/messages.h"
#include "core/picture_loop.h"
#include "core/settings.h"
#include "core/timer.h"
#include "core/process.h"
#include "markers/markers.h"
#include "render/dither.h"
#include "render/picture.h"
#include "render/render.h"
#include "render/textured.h"
#include "x11/resources.h"
#include "x11/x11.h"
#include "x11/x11_state.h"

namespace orbvis {

namespace {

[[noreturn]] void unsupported_format() {
  std::fflush(stdout);
  std::fprintf(stderr, "orbvis %s: fatal - unsupported pixmap format (%d bits/pixel)\n", version_text,
               x_bpp);
  end_program(1);
}

// Columns a row's buffers hold: whole bytes of bits at 1 bit per pixel.
int row_columns(int width) {
  switch (x_bpp) {
    case 1:
      return width + 7;
    case 8:
    case 16:
    case 24:
    case 32:
      return width;
    default:
      unsupported_format();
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

void FrameRows::begin(const Settings& settings) {
  width = settings.wdth;
  const int n = row_columns(width);
  const int bytes_per_line = n * x_bpp / 8;
  indices.assign(static_cast<std::size_t>(n), 0);
  row_pixels.assign(static_cast<std::size_t>(bytes_per_line), 0);

  x_image = XCreateImage(x_display, x_visual, static_cast<unsigned>(x_depth), ZPixmap, 0,
                         row_pixels.data(), static_cast<unsigned>(width), 1, 8,
                         bytes_per_line);
  if (!x_image) throw std::bad_alloc();
  if (x_image->bits_per_pixel != x_bpp) {
    std::fflush(stdout);
    std::fprintf(stderr, "orbvis %s: fatal - unexpected bits/pixel for depth %d\n", version_text, x_depth);
    std::fprintf(stderr, "  (expected %d bits/pixel, actual value is %d)\n", x_bpp, x_image->bits_per_pixel);
    end_program(1);
  }
  if (x_bpp == 1) {
    x_image->byte_order = MSBFirst;
    x_image->bitmap_bit_order = MSBFirst;
  }
  x_next_row = 0;
  true_colour = surface_maps_on(settings) && !x11_settings.mono;
  if (true_colour) {
    true_colour_channel(x_visual->red_mask, settings.gamma, red_of);
    true_colour_channel(x_visual->green_mask, settings.gamma, green_of);
    true_colour_channel(x_visual->blue_mask, settings.gamma, blue_of);
  }
}

void FrameRows::put_row(const uint8_t* row) {
  if (true_colour) {
    if (!pack_true_colour_row(row, width, x_bpp, x_image->byte_order, red_of, green_of, blue_of,
                              reinterpret_cast<unsigned char*>(row_pixels.data())))
      unsupported_format();
  } else if (x11_settings.mono)
    x_dither.mono_line(row, indices.data());
  else
    x_dither.line(row, indices.data());
  // At 1 bit per pixel the bits are the pixel values of black and white
  // only when white is pixel 1; otherwise every bit is turned over.
  if (!true_colour &&
      !pack_row(indices.data(), width, x_bpp, x_image->byte_order, colour_pixels.data(),
                x_white == 0, reinterpret_cast<unsigned char*>(row_pixels.data())))
    unsupported_format();
  XPutImage(x_display, x_work_pixmap, x_gc, x_image, 0, 0, 0, x_next_row,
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

void FrameRows::end(const Settings& settings, const Picture& picture) {
  teardown();
  if (settings.markers)
    for (const MarkerInfo& marker : x_run.markers.markers)
      draw_marker(x_display, picture.view, settings.proj, marker);
  if (satellites_wanted(settings))
    draw_satellites(x_display, picture.view, settings.proj,
                    satellite_overlay(settings, picture.view, picture.positions.time));
  if (settings.label) draw_label(x_display, picture.width, picture.height, picture.positions);
}

namespace {

// Before the first row of a frame: the marker list, read again every time
// so that edits of the marker file show in the next picture, the dither's
// width (pictures of several widths, one per monitor, share the dither)
// and the row image.
void frame_start(const Settings& settings, FrameRows& frame) {
  x_run.markers.load(settings.markerfile.empty() ? "built-in" : settings.markerfile.c_str());
  x_dither.set_columns(settings.wdth);
  frame.begin(settings);
}

}  // namespace

void draw_picture(const Settings& settings) {
  FrameRows frame;
  render_picture(settings, x_run,
                 {[&](const Picture&) { frame_start(settings, frame); }, row_sink_to(frame),
                  [&](const Picture& p) { frame.end(settings, p); }});
}

namespace {

void window_frame() {
  draw_picture(settings);
  XSetWindowBackgroundPixmap(x_display, x_target, x_work_pixmap);
  XClearWindow(x_display, x_target);
  // Waits until the server has done it all, and throws away the events
  // that have come in: no input is ever selected, so none matter.
  XSync(x_display, True);
  // The next frame goes into the pixmap that is not on show.
  if (settings.twopix) std::swap(x_work_pixmap, x_spare_pixmap);
}

}  // namespace

namespace {

// The signal that told a continuous root run to end, once one has come.
volatile std::sig_atomic_t ending_signal = 0;
extern "C" void note_ending_signal(int signal_number) { ending_signal = signal_number; }

// A continuous root run that is told to end leaves its last picture as
// the background, as a -once run does: a compositor goes on painting the
// pixmap that the wallpaper properties name, and the next painter frees
// it by killing this client. Signals ignored when the run started stay
// ignored.
void note_ending_signals() {
  catch_ending_signals(note_ending_signal, true);  // the X connection's reads and writes go on
}

// Ends the run as the signal ends a process, so that whoever waits sees it.
[[noreturn]] void leave_on_signal(int signal_number) {
  desktop_keep();
  end_by_signal(signal_number);
}

}  // namespace

void x11_refresh_loop() {
  const int64_t interval = refresh_interval_hundredths(settings);
  if (x11_settings.root && !x11_settings.once) {
    note_ending_signals();
    // Named as the root's owner from the start, so that a painter that
    // comes later (xsetroot too, which reads only _XSETROOT_ID) ends this
    // run rather than fighting it at every redraw.
    name_root_owner(x_display, x_target);
    watch_for_hand_over(x_display);
  }
  LoopFaults faults;
  for (bool first = true;;) {
    make_loop_picture(faults, first, [] {
      if (x11_settings.root)
        desktop_frame();
      else
        window_frame();
    });
    if (x11_settings.once) break;
    // The first picture is on show: -fork leaves the redrawing to a child.
    if (first && settings.fork) go_to_background();
    first = false;
    if (x11_settings.root) {
      // A new screen size or monitor layout is drawn within a second,
      // however long the interval.
      while (!interval_timer_wait_for(100))
        if (ending_signal || desktop_layout_changed()) break;
      if (ending_signal) leave_on_signal(ending_signal);
    } else {
      interval_timer_wait();
    }
    interval_timer_start(interval);
  }
  if (x11_settings.root) claim_root(x_display, x_target);
  XSync(x_display, True);
}

}  // namespace orbvis
