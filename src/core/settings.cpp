#include "core/settings.h"

#include <cstdio>

#include "core/messages.h"
#include "core/options.h"

namespace orbvis {

Settings settings;

void apply_defaults() {
  settings = Settings{};
  // The Sun follows the time until -sunpos fixes it; every other default
  // is the option table's.
  settings.track_sun = true;
  apply_option_defaults();
}

void refuse_size_above(int max_side, const char* where) {
  if (settings.wdth <= max_side && settings.hght <= max_side) return;
  char text[128];
  std::snprintf(text, sizeof text, "picture size must be at most %d by %d %s", max_side, max_side,
                where);
  issue_fatal(text);
}

}  // namespace orbvis
