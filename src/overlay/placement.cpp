/*
 * Works out pixel positions for marker dots, marker texts and label lines, and composes the
 * label's wording; nothing is drawn here. A marker's latitude and longitude become a unit vector,
 * which the view rotates and the projection flattens to a pixel. That pixel is then the anchor for
 * the text origin, which depends on the alignment and the measured ink. Label lines are placed
 * from the picture's edges instead, each by its index.
 */
#include "overlay/placement.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/angles.h"
#include "core/messages.h"
#include "scan/view.h"

namespace orbvis {

namespace {

// Pixel coordinates far outside the picture are kept inside the X
// protocol's 16-bit range, where they still draw nothing visible.
int to_pixel(double v) {
  // Written as a negation so that NaN, which fails every comparison, also ends here and never
  // reaches the cast.
  if (!(v > -30000)) return -30000;
  if (v > 30000) return 30000;
  return static_cast<int>(v);  // truncation towards zero
}

}  // namespace

// Around a marker at x = 100 the rim's box covers columns 97 to 102 and the disc's 98 to 101, one
// less at either end.
const DotShape dot_rim = {-3, 6, {"...#..", ".#####", ".#####", "######", ".#####", ".#####"}};
const DotShape dot_disc = {-2, 4, {"..#.", ".###", "####", ".###"}};

bool marker_pixel(const ViewFrame& view, Projection proj, const MarkerInfo& marker,
                  PixelPoint& out) {
  const double phi = marker.lat * deg_to_rad;
  const double lambda = marker.lon * deg_to_rad;
  const ViewVec p = view_rotate(view, std::sin(lambda) * std::cos(phi), std::sin(phi),
                                std::cos(lambda) * std::cos(phi));
  // The globe uses the rotated X and Y as they are; the maps replace them with the angle around
  // the axis and the projection's own height.
  double u = p.X, v = p.Y;
  if (proj == ProjectionOrthographic) {
    if (p.Z <= 0) return false;  // far side, horizon included
  } else {
    u = std::atan2(p.X, p.Z);
    v = map_v(p.Y, proj);
  }
  out.x = to_pixel(pixel_x(view, u));
  out.y = to_pixel(pixel_y(view, v));
  return true;
}

PixelPoint marker_text_origin(MarkerAlign align, PixelPoint at, const TextInk& ink,
                              const FontHeight& font, int scale) {
  const int a = font.ascent, d = font.descent, s = scale;
  switch (align) {
    case MarkerAlignDefault:
    case MarkerAlignRight:
      return {at.x + ink.lbearing + 3 * s, at.y + (a + d) / 3};
    case MarkerAlignLeft:
      return {at.x - 4 * s - ink.rbearing, at.y + (a + d) / 3};
    case MarkerAlignAbove:
      return {at.x - (ink.rbearing - ink.lbearing) / 2, at.y - 4 * s - ink.descent};
    case MarkerAlignBelow:
      return {at.x - (ink.rbearing - ink.lbearing) / 2, at.y + ink.ascent + 5 * s};
  }
  assertion_failed("0", __LINE__, __FILE_NAME__);
}

std::vector<std::string> label_lines(const Positions& positions) {
  char buf[128];
  std::vector<std::string> lines;

  const time_t t = static_cast<time_t>(positions.time);
  std::tm local{};
  // A time that cannot be converted or formatted still yields an empty line, so that the view and
  // sun lines keep indexes 1 and 2.
  if (localtime_r(&t, &local) && std::strftime(buf, sizeof buf, "%d %b %y %H:%M %Z", &local) > 0)
    lines.emplace_back(buf);
  else
    lines.emplace_back("");

  // The sign moves into the letter: a latitude of -12.34 prints as "12.3 S", and zero counts as N
  // or E.
  std::snprintf(buf, sizeof buf, "view %.1f %c %.1f %c", std::fabs(positions.view_lat),
                positions.view_lat < 0 ? 'S' : 'N', std::fabs(positions.view_lon),
                positions.view_lon < 0 ? 'W' : 'E');
  lines.emplace_back(buf);
  std::snprintf(buf, sizeof buf, "sun %.1f %c %.1f %c", std::fabs(positions.sun_lat),
                positions.sun_lat < 0 ? 'S' : 'N', std::fabs(positions.sun_lon),
                positions.sun_lon < 0 ? 'W' : 'E');
  lines.emplace_back(buf);
  return lines;
}

PixelPoint label_line_origin(const LabelPosition& position, int width, int height, int k,
                             const TextInk& ink, const FontHeight& font, int scale) {
  const int a = font.ascent, d = font.descent;
  const int line_height = a + d + scale;
  // Multiplied as doubles, since a huge offset times the scale could overflow an int.
  const double px = double(position.x) * scale, py = double(position.y) * scale;
  // From the bottom, the third line's descent ends at hght + y.
  const double first = position.from_top ? py + a : double(height) + py - d - 2 * line_height;
  // On the right the ink's end is what gets aligned: width 320, offset -5 and rbearing 62 give x =
  // 253.
  const double x = position.from_left ? px - ink.lbearing : double(width) + px - ink.rbearing;
  // Offsets far beyond the picture must not wrap around into it.
  return {to_pixel(x), to_pixel(first + double(k) * line_height)};
}

}  // namespace orbvis
