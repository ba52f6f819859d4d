// Root mode's frames: the pictures of the current desktop layout (one
// over the root, or one per RandR monitor) in a pixmap of the root's size,
// which becomes the root's background.
#pragma once

#include "x11/session.h"

namespace orbvis {

// Root mode: every frame draws the pictures of the run's `settings` for
// the current desktop layout (one over the root, or one per monitor) into
// a pixmap of the root's size, which becomes the root's background and is
// named in the wallpaper properties.
void desktop_frame(X11Session& session, const Settings& settings);
// Whether the root's size or its monitors differ from the last frame's.
bool desktop_layout_changed(const X11Session& session);
// For a continuous run on its way out: the picture on show stays the
// root's background after the connection closes, as a -once run leaves
// it (the wallpaper properties name it, _XSETROOT_ID this client), and
// the pixmap not on show is freed.
void desktop_keep(X11Session& session);

}  // namespace orbvis
