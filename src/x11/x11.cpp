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

void x11_refresh_loop(const Settings& settings) { refresh_loop(the_session, settings); }

namespace {

// Entries that name nothing we read, warned before their neighbours are
// read.
void warn_about_resource_names(const X11Session& session) {
  std::vector<std::string> monitors;
  for (const MonitorRect& m : read_desktop_layout(session.display, session.root).monitors)
    monitors.push_back(m.name);
  const ResourceContext& r = session.resources;
  for (const std::string& w : resource_name_warnings(r.database, r.name, r.app_class, monitors))
    issue_warning(w.c_str());
}

// The settings and the front end's own values from the session's
// resources, over what `settings` holds; what they held before stays in
// the session as the ground of a monitor's own.
void load_session_settings(X11Session& session, Settings& settings) {
  session.settings_before_resources = settings;
  session.x11_before_resources = session.x11;
  x11_load_settings(session.resources, settings, session.x11);
}

}  // namespace

void x11_start(Settings& settings, int argc, char** argv) {
  X11Session& session = the_session;
  x11_connect(session, settings, argc, argv);
  warn_about_resource_names(session);
  load_session_settings(session, settings);
  refuse_size_above(settings, max_x11_side, "on an X display");
  // The previous painter of the root goes first: on a screen with a
  // colour map it may hold the colours this run is about to ask for.
  if (session.x11.root) x11_prepare_root(session);
  x11_alloc_colors(session, settings);
  x11_make_pixmaps(session, settings);
  session.font = x11_load_font(session, session.x11.font.c_str());
  if (!session.x11.root) x11_create_window(session, settings);
}

bool x11_read_settings(Settings& settings, int argc, char** argv) {
  const bool display = x11_connect(the_session, settings, argc, argv, true);
  if (display) warn_about_resource_names(the_session);
  load_session_settings(the_session, settings);
  return display;
}

bool x11_own_size() { return static_cast<bool>(res_get_string(the_session.resources, "size", "Size")); }

bool x11_once() { return the_session.x11.once; }

std::vector<MonitorRect> x11_picture_areas() {
  const X11Session& session = the_session;
  if (!session.display) return {};
  return picture_areas(read_desktop_layout(session.display, session.root), false);
}

}  // namespace orbvis
