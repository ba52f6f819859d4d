#include "screen/root_desktop.h"

#include <string>

#include "core/desktop.h"
#include "core/messages.h"
#include "core/process.h"
#include "wayland/wayland.h"
#include "x11/resource_file.h"
#include "x11/resource_names.h"
#include "x11/resources.h"

namespace orbvis {

DesktopKind choose_root_desktop(int argc, char** argv) {
  const StartupResources r = read_startup_resources(argc, argv);
  Settings asked;  // the run's desktop as the resources ask for it
  std::string desktop = r.desktop;
  if (!desktop.empty()) parse_desktop_spec(asked, desktop.data());
  // The own window is an X11 window, under XWayland too.
  if (!r.root) return DesktopX11;
  return resolve_desktop(asked.run.desktop, session_facts(r.display_given, wayland_display_works));
}

void run_wayland_desktop(const Settings& settings, const OfflineResources& resources) {
  lower_priority(settings.run.nice);
  WaylandRun run;
  run.settings = settings;
  run.settings_for_output = [&](const std::string& name) { return output_settings(resources, settings, name); };
  run.once = resources.x11.once;
  // Entries for outputs the compositor does not have, and names that are
  // none of ours, as on X11 with its monitors.
  run.outputs_known = [&](const std::vector<std::string>& outputs) {
    for (const std::string& w : resource_name_warnings(resources.context.database, resources.context.name,
                                                       resources.context.app_class, outputs, "output"))
      issue_warning(w.c_str());
  };
  wayland_run(run);
}

}  // namespace orbvis
