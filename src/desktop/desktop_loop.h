// Root mode on the desktops that draw their background themselves from a
// picture file named in their own settings (GNOME, Cinnamon, MATE, Xfce,
// Plasma): every redraw writes the picture files of the desktop's layout
// (background_files.h), points the setting at them and removes the ones
// before. GNOME, Cinnamon and MATE take one picture for all monitors: it
// holds a picture per monitor at the monitor's place, spanned over them.
// Plasma and Xfce take a picture per monitor: each gets a file of its own.
#pragma once

#include <functional>
#include <vector>

#include "core/settings.h"
#include "desktop/screen_layout.h"
#include "desktop/session_bus.h"

namespace orbvis {

// What the run knows besides the settings.
struct DesktopRun {
  DesktopKind kind = DesktopGnome;
  // The X server's monitors when a display is open (one unnamed area over
  // the root without RandR monitors), else empty; asked afresh every frame.
  std::function<std::vector<ScreenArea>()> x11_layout;
  bool own_size = false;  // -size was given: every picture has settings.wdth x hght
};

// The size of a picture when nothing tells the monitors' sizes.
inline constexpr int default_desktop_width = 1920, default_desktop_height = 1080;

// Checks that the desktop's settings can be reached (ending the run with
// a message naming what was tried when they cannot), then draws until
// `once` ends it or for ever. SIGTERM, SIGINT and SIGHUP end it between
// two pictures: the last one stays the desktop's background.
void desktop_refresh_loop(const Settings& settings, const DesktopRun& run, bool once);

// Where GNOME's pictures go, from the first source that answers: Mutter's
// display configuration, the X server's monitors, or one monitor of the
// default size. Exposed for the tests.
ScreenLayout gnome_layout(DesktopSession& session, const DesktopRun& run);

}  // namespace orbvis
