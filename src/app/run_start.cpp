/*
 * Loads the satellite catalog into the settings if satellites or a satellite viewpoint call for
 * it, then seeds random().
 */
#include "app/run_start.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "astro/satellite_catalog.h"
#include "core/messages.h"

namespace orbvis {

void start_run(Settings& settings) {
  if (!settings.run.satfile.empty() || !settings.satellites.empty() ||
      settings.viewpoint_kind == ViewpointSatellite) {
    // Only a warning: the load below still runs, with an empty satfile.
    if (settings.run.satfile.empty()) issue_warning("satellites need element sets: give -satfile");
    settings.run.satellite_catalog = std::make_shared<const SatelliteCatalog>(satellite_catalog_load(
        settings.run.satfile, settings.satellites,
        settings.viewpoint_kind == ViewpointSatellite ? settings.view_satellite : ""));
  }
  // Adding the process id gives two runs started in the same second different seeds.
  srandom(settings.run.seed_given ? static_cast<unsigned>(settings.run.seed)
                                  : static_cast<unsigned>(std::time(nullptr) + getpid()));
}

}  // namespace orbvis
