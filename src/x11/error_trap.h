// Errors of a few requests kept for the code that made them instead of
// going to Xlib's handler (which reports them and ends the process): a
// pixmap the server cannot hold, a probe of an id that may name nothing,
// the kill of a client that is already gone.
#pragma once

#include <X11/Xlib.h>

namespace orbvis {

// Errors that `takes` accepts are kept in `error` while the trap stands;
// every other error goes to the handler that was in force before, which
// comes back when the trap goes. Traps nest.
struct XErrorTrap {
  using Takes = bool (*)(const XErrorEvent& error);
  explicit XErrorTrap(Takes takes);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  int error = 0;  // the code of the last error taken, 0 while none was
  Takes takes;
  XErrorHandler before;
  XErrorTrap* outer;
};

}  // namespace orbvis
