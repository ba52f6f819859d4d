#include "x11/x11.h"

#include <string>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "x11/monitors.h"
#include "x11/refresh.h"
#include "x11/resource_names.h"
#include "x11/resources.h"
#include "x11/session.h"
#include "x11/setup.h"

namespace orbvis {

namespace {

// The session of this process's X11 run. Never freed: the textured rows'
// worker threads may still read the run's images while the program ends
// in the middle of a picture.
X11Session& the_session = *new X11Session;

}  // namespace

void x11_refresh_loop() { refresh_loop(the_session); }

namespace {

// Entries that name nothing we read, warned before their neighbours are
// read.
void warn_about_resource_names(const X11Session& session) {
  std::vector<std::string> monitors;
  for (const MonitorRect& m : read_desktop_layout(session.display, session.root).monitors)
    monitors.push_back(m.name);
  for (const std::string& w : resource_name_warnings(res_database, settings.progname, app_class, monitors))
    issue_warning(w.c_str());
}

}  // namespace

void x11_start(int argc, char** argv) {
  X11Session& session = the_session;
  x11_connect(session, argc, argv);
  warn_about_resource_names(session);
  settings_before_resources = settings;
  x11_before_resources = x11_settings;
  x11_load_settings();
  refuse_size_above(settings, max_x11_side, "on an X display");
  // The previous painter of the root goes first: on a screen with a
  // colour map it may hold the colours this run is about to ask for.
  if (x11_settings.root) x11_prepare_root(session);
  x11_alloc_colors(session);
  x11_make_pixmaps(session);
  session.font = x11_load_font(session, x11_settings.font.c_str());
  if (!x11_settings.root) x11_create_window(session);
}

bool x11_read_settings(int argc, char** argv) {
  const bool display = x11_connect(the_session, argc, argv, true);
  if (display) warn_about_resource_names(the_session);
  settings_before_resources = settings;
  x11_before_resources = x11_settings;
  x11_load_settings();
  return display;
}

bool x11_own_size() { return static_cast<bool>(res_get_string("size", "Size")); }

std::vector<MonitorRect> x11_picture_areas() {
  const X11Session& session = the_session;
  if (!session.display) return {};
  return picture_areas(read_desktop_layout(session.display, session.root), false);
}

}  // namespace orbvis
