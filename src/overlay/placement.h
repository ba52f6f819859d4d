// Where the markers and the label go on a picture, the same for the
// screen and for picture files: the pixel of a marker, the origin of its
// text by its alignment, the three label lines and their origins, and the
// two dot shapes. Text sizes come from whichever font draws them, in the
// terms of X's character metrics.
#pragma once

#include <string>
#include <vector>

#include "astro/positions.h"
#include "core/settings.h"
#include "markers/markers.h"
#include "scan/view.h"

namespace orbvis {

// The ink of a text drawn at origin (0, 0), baseline at y = 0, y down: it
// covers columns lbearing .. rbearing - 1 and rows -ascent .. descent - 1.
struct TextInk {
  int lbearing = 0, rbearing = 0, ascent = 0, descent = 0;
};

// A font's ascent and descent above and below the baseline, pixels.
struct FontHeight {
  int ascent = 0, descent = 0;
};

struct PixelPoint {
  int x = 0, y = 0;
};

// The pixel of `marker`'s centre in a picture of projection `proj` seen
// through `view`; false when the marker is on the far side of the globe,
// its horizon included. Far-off positions are kept within +-30000, where
// they still show nothing.
bool marker_pixel(const ViewFrame& view, Projection proj, const MarkerInfo& marker,
                  PixelPoint& out);

// The origin of a marker's text of ink `ink`, by the marker's alignment,
// around the marker's pixel `at`, its gaps `scale` times the screen's. An
// alignment outside the enumeration is a broken assertion.
PixelPoint marker_text_origin(MarkerAlign align, PixelPoint at, const TextInk& ink,
                              const FontHeight& font, int scale = 1);

// A marker dot: a disc in the marker colour with a black rim, as the X
// server fills the arcs of boxes 6 and 4 pixels wide around the marker's
// pixel. Row r, column c of a shape is set when rows[r][c] is '#'; the
// shape's top left pixel is the marker's pixel plus `offset`.
struct DotShape {
  int offset;  // the same for x and y
  int size;
  const char* rows[6];
};
extern const DotShape dot_rim;   // black, drawn first
extern const DotShape dot_disc;  // marker colour, over the rim

// The three label lines: the time shown (local time), the viewpoint and
// the point under the Sun.
std::vector<std::string> label_lines(const Positions& positions);
// The origin of label line k (0, 1, 2) of ink `ink` on a width x height
// picture; the position's offsets and the gap between lines are `scale`
// times the screen's.
PixelPoint label_line_origin(const LabelPosition& position, int width, int height, int k,
                             const TextInk& ink, const FontHeight& font, int scale = 1);

}  // namespace orbvis
