#include "x11/error_trap.h"

namespace orbvis {

namespace {

// Xlib's error handler gets no context: the trap that stands is the one
// piece of state it can reach.
XErrorTrap* standing = nullptr;

int trap_handler(Display* display, XErrorEvent* error) {
  // The innermost trap that takes the error keeps it; an error no trap
  // takes goes to the handler before the outermost.
  for (XErrorTrap* trap = standing; trap; trap = trap->outer) {
    if (trap->takes(*error)) {
      trap->error = error->error_code;
      return 0;
    }
    if (trap->before != trap_handler) return trap->before ? trap->before(display, error) : 0;
  }
  return 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Takes t) : takes(t), before(XSetErrorHandler(trap_handler)), outer(standing) {
  standing = this;
}

XErrorTrap::~XErrorTrap() {
  standing = outer;
  XSetErrorHandler(before);
}

}  // namespace orbvis
