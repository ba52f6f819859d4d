#include "core/settings.h"

#include "core/options.h"

namespace orbvis {

Settings settings;

void apply_defaults() {
  settings = Settings{};
  // The Sun follows the time until -sunpos fixes it; every other default
  // is the option table's.
  settings.track_sun = 1;
  apply_option_defaults();
}

}  // namespace orbvis
