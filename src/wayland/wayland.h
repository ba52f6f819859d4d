// Root mode on a Wayland compositor: a surface of our own on the
// background layer (the layer-shell protocol, zwlr_layer_shell_v1) of every
// output, showing a picture of the output's size in physical pixels, drawn
// into one of two shared-memory buffers and swapped in whole every
// interval. Outputs that come, go, change size or scale are followed as
// the compositor reports them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"

namespace orbvis {

// Whether WAYLAND_DISPLAY is set and names a compositor that accepts a
// connection (which is closed again at once).
bool wayland_display_works();

// What a run takes from the program above.
struct WaylandRun {
  Settings settings;  // the run's: its interval, -fork
  // The settings of the picture on the output of this name (such as
  // "DP-1"; empty when the compositor gives none), before its size and
  // scale are set. Asked once per output.
  std::function<Settings(const std::string& output)> settings_for_output;
  bool once = false;  // one picture per output, kept shown until the run is ended
  // Told the names of the outputs there are when the run starts, before
  // the first picture (for the warnings about resources that name none).
  std::function<void(const std::vector<std::string>& outputs)> outputs_known;
};

// Connects to the compositor and draws until a signal (SIGTERM, SIGINT,
// SIGHUP) ends the run: the surfaces are destroyed and the process ends
// by that signal. The pictures are drawn with the run's settings (its
// interval, -fork) and each output's own settings. A
// compositor without the background layer ends the run with a message
// that says what works there instead; so does a lost connection.
[[noreturn]] void wayland_run(const WaylandRun& run);

}  // namespace orbvis
