// Markers, the label and the satellites, drawn with the server's fonts
// and lines into the work pixmap over the rendered picture.
#pragma once

#include <X11/Xlib.h>

#include "core/settings.h"
#include "markers/markers.h"
#include "overlay/placement.h"
#include "overlay/satellites.h"
#include "scan/view.h"
#include "x11/session.h"

namespace orbvis {

// `text` outlined in `bg` one pixel around, in `fg` over that.
void draw_outlined_text(const X11Session& session, Drawable drawable, unsigned long fg,
                        unsigned long bg, int x, int y, const char* text, int length);
void draw_marker(const X11Session& session, const ViewFrame& view, Projection proj,
                 const MarkerInfo& marker);
// The label at the place `x11` gives.
void draw_label(const X11Session& session, int width, int height, const Positions& positions,
                const X11Settings& x11);
// The satellites' tracks and footprints as thin white lines, then their
// markers, on a picture seen through `view`.
void draw_satellites(const X11Session& session, const ViewFrame& view, Projection proj,
                     const SatelliteOverlay& sats);

}  // namespace orbvis
