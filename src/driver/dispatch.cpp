#include "driver/dispatch.h"

#include <algorithm>
#include <cmath>

#include "driver/settings.h"
#include "driver/timer.h"
#include "output/gif.h"
#include "output/png.h"
#include "output/ppm.h"
#include "x11/x11.h"

namespace orbvis {

int64_t refresh_interval_hundredths() {
  const int64_t cap = INT64_MAX / 100;
  int64_t seconds = settings.wait;
  if (settings.neat) {
    // Half a day of shown time per smaller side of the picture, in pixels.
    double interval = 86400 / settings.timewarp / 2 /
                      (settings.mag * std::min(settings.wdth, settings.hght));
    if (!(interval < static_cast<double>(cap))) interval = static_cast<double>(cap);
    seconds = static_cast<int64_t>(interval);
  }
  seconds = std::clamp<int64_t>(seconds, 0, cap);
  return seconds * 100;
}

void dispatch_output() {
  switch (settings.output_mode) {
    case OutputModeX11:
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
