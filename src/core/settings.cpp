#include "core/settings.h"

#include <cstdio>

#include "core/messages.h"
#include "core/options.h"

namespace orbvis {

Settings default_settings() {
  Settings settings;
  // The Sun follows the time until -sunpos fixes it; every other default
  // is the option table's.
  settings.track_sun = true;
  apply_option_defaults(settings);
  return settings;
}

void check_surface_maps(Settings& settings) {
  if (settings.daymap.empty() && !settings.nightmap.empty()) {
    issue_warning("-nightmap without -daymap is ignored");
    settings.nightmap.clear();
  }
  if (settings.daymap.empty() && !settings.cloudmap.empty()) {
    issue_warning("-cloudmap without -daymap is ignored");
    settings.cloudmap.clear();
  }
  if (!settings.daymap.empty() && settings.run.output_mode == OutputModeGIF)
    issue_fatal("-daymap not supported with GIF output");
}

void refuse_size_above(const Settings& settings, int max_side, const char* where) {
  if (settings.wdth <= max_side && settings.hght <= max_side) return;
  char text[128];
  std::snprintf(text, sizeof text, "picture size must be at most %d by %d %s", max_side, max_side,
                where);
  issue_fatal(text);
}

}  // namespace orbvis
