// The X11 mode's refresh loop: pictures every interval until -once ends
// it (or for ever), into the target window or as root mode's frames.
#pragma once

#include "x11/session.h"

namespace orbvis {

// Draws pictures of the run's `settings` until -once ends it (or for ever):
// x11_refresh_loop's work.
void refresh_loop(X11Session& session, const Settings& settings);

}  // namespace orbvis
