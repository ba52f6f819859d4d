/*
 * Runs the one back end that settings.output_mode names; the picture modes make a single write
 * call, and test mode does nothing.
 */
#include "driver/dispatch.h"

#include "driver/settings.h"
#include "driver/timer.h"
#include "output/gif.h"
#include "output/png.h"
#include "output/ppm.h"
#include "x11/x11.h"

namespace orbvis {

void dispatch_output() {
  switch (settings.output_mode) {
    case OutputModeX11:
      // The interval is stored first because the timer starts with it, and the timer is created
      // before it is started.
      settings.wait = refresh_interval_hundredths();
      interval_timer_create();
      interval_timer_start(settings.wait);
      x11_refresh_loop();
      break;
    case OutputModePPM:
      write_ppm_picture();
      break;
    case OutputModePNG:
      write_png_picture();
      break;
    case OutputModeGIF:
      write_gif_picture();
      break;
    case OutputModeTest:
      break;
  }
}

}  // namespace orbvis
