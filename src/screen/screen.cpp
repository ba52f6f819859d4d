// The entry of the screen modes' module (app/screen_modes.h): the X11
// root and window, the desktops that show a picture file and Wayland,
// from their settings to the last picture.
#include <cstring>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/dispatch.h"
#include "app/run_start.h"
#include "app/screen_modes.h"
#include "core/desktop.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings.h"
#include "desktop/desktop_loop.h"
#include "screen/root_desktop.h"
#include "x11/resource_file.h"
#include "x11/x11.h"

namespace orbvis {

namespace {

// The desktop's part of a run on a desktop that draws its own background.
DesktopRun desktop_run(const Settings& settings) {
  DesktopRun run;
  run.kind = settings.run.desktop;
  run.own_size = x11_own_size();
  run.x11_layout = [] {
    std::vector<ScreenArea> areas;
    for (const MonitorRect& m : x11_picture_areas()) areas.push_back({m.name, m.x, m.y, m.width, m.height});
    return areas;
  };
  return run;
}

}  // namespace

}  // namespace orbvis

extern "C" orbvis::ScreenModesEntry orbvis_screen_modes;

extern "C" void orbvis_screen_modes(orbvis::Settings& settings, int argc, char** argv) {
  using namespace orbvis;
  const DesktopKind desktop = choose_root_desktop(argc, argv);
  // Root mode on Wayland reads its settings without an X server.
  const bool wayland = desktop == DesktopWayland;
  warn_screen_words(argc, argv, wayland ? ScreenWayland : ScreenX11);
  // The toolkit keeps the last of several -satfile words (and takes the
  // words it knows out of argv); every one counts.
  std::string files;
  int given = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-satfile") != 0) continue;
    files += (files.empty() ? "" : ",") + std::string(argv[++i]);
    given++;
  }
  // Root mode on Wayland: the resources read without a display, which the
  // outputs' own settings are read from again.
  OfflineResources wayland_resources;
  if (keeps_own_background(desktop)) {
    // The desktop shows a picture file: the root is left alone.
    x11_read_settings(settings, argc, argv);
    settings.run.desktop = desktop;
  } else if (wayland) {
    wayland_resources = load_settings_without_display(settings, argc, argv);
  } else {
    x11_start(settings, argc, argv);
  }
  if (given > 1) settings.run.satfile = files;
  start_run(settings);
  if (wayland) run_wayland_desktop(settings, wayland_resources);
  if (settings.run.output_mode != OutputModeX11) {
    dispatch_output(settings);
    return;
  }
  lower_priority(settings.run.nice);
  if (keeps_own_background(settings.run.desktop))
    desktop_refresh_loop(settings, desktop_run(settings), x11_once());
  else
    x11_refresh_loop(settings);
}
