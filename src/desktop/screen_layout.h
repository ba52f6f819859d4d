// Where a desktop's monitors are, as the desktop's background sees them,
// and the rectangles that get a picture of their own: from Mutter's
// display configuration on GNOME, from the X server's RandR monitors, or
// a size of the user's or the default one when nothing answers.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace orbvis {

struct ScreenArea {
  std::string name;  // the connector or RandR name ("HDMI-1"); empty when unknown
  int x = 0, y = 0, width = 0, height = 0;  // pixels, in the desktop's coordinates
  bool operator==(const ScreenArea&) const = default;
};

struct ScreenLayout {
  std::vector<ScreenArea> monitors;  // in the order the source lists them
  std::string source;                // what the layout came from, for messages
};

// The layout in the answer of org.gnome.Mutter.DisplayConfig.GetCurrentState
// (its whole reply tuple): every logical monitor at its place, as large as
// the current mode of its first monitor (turned by the transform); in the
// logical layout mode that size is divided by the logical monitor's scale,
// as GNOME lays out the background in logical pixels. Empty when the reply
// has another shape.
std::vector<ScreenArea> mutter_layout_from_state(GVariant* state);

// The picture of the whole desktop: the smallest rectangle holding every
// monitor, with the monitors moved so that it starts at 0,0.
struct Canvas {
  int width = 0, height = 0;
  std::vector<ScreenArea> areas;
};
Canvas canvas_of(const std::vector<ScreenArea>& monitors);

}  // namespace orbvis
