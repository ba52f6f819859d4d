#include "x11/x11.h"

#include "driver/messages.h"

namespace orbvis {

void x11_start(int, char**) { issue_fatal("X11 output is not available in this build"); }
void x11_refresh_loop() {}

}  // namespace orbvis
