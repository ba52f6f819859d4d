// What is drawn over the rendered picture: the marker dots with their
// texts, and the three-line label (time, viewpoint, point under the Sun).
// All text is outlined in black so that it reads on any background.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/messages.h"
#include "core/settings.h"
#include "scan/view.h"
#include "x11/resources.h"
#include "x11/x11_state.h"

namespace orbvis {

void draw_outlined_text(Display* display, Drawable drawable, unsigned long fg, unsigned long bg,
                        int x, int y, const char* text, int length) {
  XSetForeground(display, x_gc, bg);
  XDrawString(display, drawable, x_gc, x + 1, y, text, length);
  XDrawString(display, drawable, x_gc, x - 1, y, text, length);
  XDrawString(display, drawable, x_gc, x, y + 1, text, length);
  XDrawString(display, drawable, x_gc, x, y - 1, text, length);
  XSetForeground(display, x_gc, fg);
  XDrawString(display, drawable, x_gc, x, y, text, length);
}

namespace {

// Pixel coordinates far outside the picture are kept inside the X
// protocol's 16-bit range, where they still draw nothing visible.
int to_pixel(double v) {
  if (!(v > -30000)) return -30000;
  if (v > 30000) return 30000;
  return static_cast<int>(v);  // truncation towards zero
}

XCharStruct text_extent(const char* text, int length) {
  int direction = 0, ascent = 0, descent = 0;
  XCharStruct overall{};
  XTextExtents(x_font, text, length, &direction, &ascent, &descent, &overall);
  return overall;
}

}  // namespace

void draw_marker(Display* display, const MarkerInfo& marker) {
  const double phi = marker.lat * deg_to_rad;
  const double lambda = marker.lon * deg_to_rad;
  const ViewVec p = view_rotate(std::sin(lambda) * std::cos(phi), std::sin(phi),
                                std::cos(lambda) * std::cos(phi));
  double u = p.X, v = p.Y;
  if (settings.proj == ProjectionOrthographic) {
    if (p.Z <= 0) return;  // far side, horizon included
  } else {
    u = std::atan2(p.X, p.Z);
    v = map_v(p.Y, settings.proj);
  }
  const int sx = to_pixel(pixel_x(u));
  const int sy = to_pixel(pixel_y(v));

  // A disc in the marker colour with a black rim.
  XSetForeground(display, x_gc, x_black);
  XFillArc(display, x_work_pixmap, x_gc, sx - 3, sy - 3, 6, 6, 0, 360 * 64);
  XSetForeground(display, x_gc, x_marker_pixel);
  XFillArc(display, x_work_pixmap, x_gc, sx - 2, sy - 2, 4, 4, 0, 360 * 64);

  const char* label = marker.label.c_str();
  const int length = static_cast<int>(marker.label.size());
  const XCharStruct e = text_extent(label, length);
  const int a = x_font->ascent, d = x_font->descent;
  int tx = 0, ty = 0;
  switch (marker.align) {
    case MarkerAlignDefault:
    case MarkerAlignRight:
      tx = sx + e.lbearing + 3;
      ty = sy + (a + d) / 3;
      break;
    case MarkerAlignLeft:
      tx = sx - 4 - e.rbearing;
      ty = sy + (a + d) / 3;
      break;
    case MarkerAlignAbove:
      tx = sx - (e.rbearing - e.lbearing) / 2;
      ty = sy - 4 - e.descent;
      break;
    case MarkerAlignBelow:
      tx = sx - (e.rbearing - e.lbearing) / 2;
      ty = sy + e.ascent + 5;
      break;
    default:
      OV_ASSERT_TEXT(0, "0");
  }
  draw_outlined_text(display, x_work_pixmap, x_marker_pixel, x_black, tx, ty, label, length);
  XSetForeground(display, x_gc, x_white);
}

std::vector<std::string> label_lines() {
  char buf[128];
  std::vector<std::string> lines;

  const time_t t = static_cast<time_t>(settings.current_time);
  std::tm local{};
  if (localtime_r(&t, &local) && std::strftime(buf, sizeof buf, "%d %b %y %H:%M %Z", &local) > 0)
    lines.emplace_back(buf);
  else
    lines.emplace_back("");

  std::snprintf(buf, sizeof buf, "view %.1f %c %.1f %c", std::fabs(settings.view_lat),
                settings.view_lat < 0 ? 'S' : 'N', std::fabs(settings.view_lon),
                settings.view_lon < 0 ? 'W' : 'E');
  lines.emplace_back(buf);
  std::snprintf(buf, sizeof buf, "sun %.1f %c %.1f %c", std::fabs(settings.sun_lat),
                settings.sun_lat < 0 ? 'S' : 'N', std::fabs(settings.sun_lon),
                settings.sun_lon < 0 ? 'W' : 'E');
  lines.emplace_back(buf);
  return lines;
}

void draw_label(Display* display) {
  const int a = x_font->ascent, d = x_font->descent;
  const int line_height = a + d + 1;
  const X11Settings& xs = x11_settings;
  // From the bottom, the third line's descent ends at hght + label_y.
  const double first = (xs.label_anchor & LabelFromTop) ? double(xs.label_y) + a
                                                        : double(settings.hght) + xs.label_y - d - 2 * line_height;
  const std::vector<std::string> lines = label_lines();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const char* text = lines[k].c_str();
    const int length = static_cast<int>(lines[k].size());
    const XCharStruct e = text_extent(text, length);
    const double x = (xs.label_anchor & LabelFromLeft) ? double(xs.label_x) - e.lbearing
                                                       : double(settings.wdth) + xs.label_x - e.rbearing;
    // Offsets far beyond the picture must not wrap around into it.
    draw_outlined_text(display, x_work_pixmap, x_white, x_black, to_pixel(x),
                       to_pixel(first + double(k) * line_height), text, length);
  }
}

}  // namespace orbvis
