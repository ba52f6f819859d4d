// What is drawn over the rendered picture on the screen: the marker dots
// with their texts, and the three-line label (time, viewpoint, point under
// the Sun), with the server's fonts. All text is outlined in black so that
// it reads on any background; where everything goes is overlay/placement.
#include <vector>

#include "overlay/placement.h"
#include "overlay/satellites.h"
#include "x11/resources.h"
#include "x11/draw.h"
#include "x11/session.h"

namespace orbvis {

// Xlib has no outlined text, so the string is drawn four times in `bg`, one pixel off to each
// side, and last in `fg` at (x, y) itself; with `fg` earlier the shifted copies would cover it.
// The session's GC is left with `fg` as its foreground.
void draw_outlined_text(const X11Session& session, Drawable drawable, unsigned long fg,
                        unsigned long bg, int x, int y, const char* text, int length) {
  XSetForeground(session.display, session.gc, bg);
  XDrawString(session.display, drawable, session.gc, x + 1, y, text, length);
  XDrawString(session.display, drawable, session.gc, x - 1, y, text, length);
  XDrawString(session.display, drawable, session.gc, x, y + 1, text, length);
  XDrawString(session.display, drawable, session.gc, x, y - 1, text, length);
  XSetForeground(session.display, session.gc, fg);
  XDrawString(session.display, drawable, session.gc, x, y, text, length);
}

namespace {

// The extent of the ink relative to the drawing origin, not the advance width. XTextExtents works
// from the loaded font structure, without a round trip to the server.
TextInk text_extent(const X11Session& session, const char* text, int length) {
  int direction = 0, ascent = 0, descent = 0;
  XCharStruct overall{};
  XTextExtents(session.font, text, length, &direction, &ascent, &descent, &overall);
  return {overall.lbearing, overall.rbearing, overall.ascent, overall.descent};
}

// Unlike the ink's ascent and descent, these do not change with the letters of the string.
FontHeight font_height(const X11Session& session) {
  return {session.font->ascent, session.font->descent};
}

}  // namespace

// A marker that marker_pixel turns down leaves both the pixmap and the GC untouched.
void draw_marker(const X11Session& session, const ViewFrame& view, Projection proj,
                 const MarkerInfo& marker) {
  PixelPoint at;
  if (!marker_pixel(view, proj, marker, at)) return;

  // A disc in the marker colour with a black rim.
  XSetForeground(session.display, session.gc, session.black);
  // Arcs are given by their bounding box, with angles in 64ths of a degree. For a marker at x =
  // 100 the black box spans 97 to 103 and the coloured one 98 to 102, which leaves the rim.
  XFillArc(session.display, session.work_pixmap, session.gc, at.x - 3, at.y - 3, 6, 6, 0, 360 * 64);
  XSetForeground(session.display, session.gc, session.marker_pixel);
  XFillArc(session.display, session.work_pixmap, session.gc, at.x - 2, at.y - 2, 4, 4, 0, 360 * 64);

  const char* label = marker.label.c_str();
  const int length = static_cast<int>(marker.label.size());
  const PixelPoint t = marker_text_origin(marker.align, at, text_extent(session, label, length),
                                          font_height(session));
  draw_outlined_text(session, session.work_pixmap, session.marker_pixel, session.black, t.x, t.y, label, length);
  // draw_outlined_text left the marker colour in the shared GC.
  XSetForeground(session.display, session.gc, session.white);
}

// The lines come in pixels already; `view` and `proj` serve only the markers, which go on top of
// the lines.
void draw_satellites(const X11Session& session, const ViewFrame& view, Projection proj,
                     const SatelliteOverlay& sats) {
  XSetForeground(session.display, session.gc, session.white);
  std::vector<XPoint> points;
  for (const std::vector<PixelPoint>& piece : sats.lines) {
    points.clear();
    // XPoint holds 16-bit coordinates, so a value survives the cast only within -32768 to 32767.
    for (const PixelPoint& p : piece)
      points.push_back({static_cast<short>(p.x), static_cast<short>(p.y)});
    // One request per piece, so that no line joins the end of one piece to the start of the next.
    XDrawLines(session.display, session.work_pixmap, session.gc, points.data(), static_cast<int>(points.size()),
               CoordModeOrigin);
  }
  for (const MarkerInfo& marker : sats.markers) draw_marker(session, view, proj, marker);
}

void draw_label(const X11Session& session, int width, int height, const Positions& positions,
                const X11Settings& xs) {
  LabelPosition position;
  position.x = xs.label_x;
  position.y = xs.label_y;
  // Each flag is tested by itself: with only LabelFromTop set, from_left is false and from_top
  // true.
  position.from_left = (xs.label_anchor & LabelFromLeft) != 0;
  position.from_top = (xs.label_anchor & LabelFromTop) != 0;
  const std::vector<std::string> lines = label_lines(positions);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const char* text = lines[k].c_str();
    const int length = static_cast<int>(lines[k].size());
    // Every line is measured and placed on its own from its index k; no position is carried over
    // from the line before.
    const PixelPoint at =
        label_line_origin(position, width, height, static_cast<int>(k), text_extent(session, text, length),
                          font_height(session));
    draw_outlined_text(session, session.work_pixmap, session.white, session.black, at.x, at.y, text, length);
  }
}

}  // namespace orbvis
