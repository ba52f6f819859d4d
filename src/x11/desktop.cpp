// Root mode's frames. The root shows one pixmap of its own size and
// depth holding the whole picture: the one picture drawn straight into
// it (or, with a size of its own, repeated over it as the server would
// tile a background), or, on a root cut into several RandR monitors, one
// picture per monitor at the monitor's place with black around them. That
// pixmap becomes the root's background and is named in _XROOTPMAP_ID and
// ESETROOT_PMAP_ID, where compositors look for it. The layout is read
// afresh for every frame and watched between frames.
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "core/messages.h"

#include "render/picture.h"
#include "x11/monitors.h"
#include "x11/resources.h"
#include "x11/x11_state.h"

namespace orbvis {

namespace {

// One picture of the frame: where it goes and the settings it is drawn
// with.
struct MonitorPicture {
  MonitorRect area;
  Settings settings;
  X11Settings x11;
};

bool started = false;
Settings base_settings;  // as read at start-up, for the whole run
X11Settings base_x11;
bool own_size = false;   // the picture has a size of its own ("size")
DesktopLayout layout;
std::vector<MonitorPicture> pictures;
Pixmap shown[2] = {0, 0};  // root-sized; the second one only with twopix
int work = 0;              // index of the one drawn next
std::vector<Pixmap> retired;  // of an earlier size, freed once the new one shows

// The settings of the picture on one monitor: those of the whole run,
// read again where the resources name the monitor, at the monitor's size.
MonitorPicture picture_for(const MonitorRect& area) {
  MonitorPicture p{area, base_settings, base_x11};
  if (area.name.empty()) {
    if (!own_size) {
      p.settings.wdth = area.width;
      p.settings.hght = area.height;
    }
    return p;
  }
  if (XrmDatabase db = monitor_resources(res_database, area.name)) {
    // Said once per entry for the whole run, not at every new layout.
    static std::set<std::string> said;
    for (const std::string& entry : run_level_entries(db))
      if (said.insert(entry).second)
        issue_warning((entry + " is ignored: that resource holds for the whole run, not one monitor").c_str());
    settings = settings_before_resources;
    x11_settings = x11_before_resources;
    res_monitor = area.name;
    res_monitor_database = db;
    x11_load_settings();
    res_monitor_database = nullptr;
    res_monitor.clear();
    XrmDestroyDatabase(db);
    p.settings = settings;
    p.x11 = x11_settings;
    // What belongs to the run, not to a picture, stays the run's.
    const Settings& b = base_settings;
    p.settings.output_mode = b.output_mode;
    p.settings.wait = b.wait;
    p.settings.neat = b.neat;
    p.settings.twopix = b.twopix;
    p.settings.ncolors = b.ncolors;
    p.settings.gamma = b.gamma;
    p.settings.fork = b.fork;
    p.settings.nice = b.nice;
    // The satellites are read once for the run.
    p.settings.satfile = b.satfile;
    p.settings.satellite_catalog = b.satellite_catalog;
    p.x11 = base_x11;
    p.x11.label_x = x11_settings.label_x;
    p.x11.label_y = x11_settings.label_y;
    p.x11.label_anchor = x11_settings.label_anchor;
    settings = base_settings;
    x11_settings = base_x11;
  }
  p.settings.wdth = area.width;
  p.settings.hght = area.height;
  return p;
}

void adopt_layout(const X11Session& session, const DesktopLayout& now) {
  const bool resized = now.width != layout.width || now.height != layout.height || !shown[0];
  layout = now;
  pictures.clear();
  for (const MonitorRect& area : picture_areas(layout, base_x11.span)) pictures.push_back(picture_for(area));
  if (resized) {
    for (Pixmap& p : shown)
      if (p) retired.push_back(p);
    const std::vector<Pixmap> made =
        create_pixmaps(session, layout.width, layout.height, base_settings.twopix ? 2 : 1);
    shown[0] = made[0];
    shown[1] = base_settings.twopix ? made[1] : 0;
    work = 0;
  }
}

// Puts picture `from` (w by h) into `to`: at (x, y), or repeated over the
// whole of `to` from its corner.
void place(const X11Session& session, Pixmap from, const MonitorPicture& p, Pixmap to,
           bool repeat) {
  if (repeat) {
    XGCValues values{};
    values.fill_style = FillTiled;
    values.tile = from;
    values.ts_x_origin = values.ts_y_origin = 0;
    GC gc = XCreateGC(session.display, to,
                      GCFillStyle | GCTile | GCTileStipXOrigin | GCTileStipYOrigin, &values);
    XFillRectangle(session.display, to, gc, 0, 0, static_cast<unsigned>(layout.width),
                   static_cast<unsigned>(layout.height));
    XFreeGC(session.display, gc);
  } else {
    XCopyArea(session.display, from, to, session.gc, 0, 0, static_cast<unsigned>(p.settings.wdth),
              static_cast<unsigned>(p.settings.hght), p.area.x, p.area.y);
  }
}

}  // namespace

void desktop_frame(X11Session& session) {
  if (!started) {
    started = true;
    base_settings = settings;
    base_x11 = x11_settings;
    own_size = static_cast<bool>(res_get_string("size", "Size"));
  }
  const DesktopLayout now = read_desktop_layout(session.display, session.root);
  if (!shown[0] || !(now == layout)) adopt_layout(session, now);

  // Whatever ends a frame early, the run's settings are the run's again.
  struct RunSettingsBack {
    ~RunSettingsBack() {
      settings = base_settings;
      x11_settings = base_x11;
    }
  } back;
  // Every picture's images are read before the pixmap is touched: one
  // that cannot be read leaves the last frame whole where it is shown.
  for (const MonitorPicture& p : pictures) picture_images_prepare(p.settings, session.run);

  const Pixmap target = shown[work];
  const bool alone = pictures.size() == 1;
  if (!alone) {
    XSetForeground(session.display, session.gc, session.black);
    XFillRectangle(session.display, target, session.gc, 0, 0, static_cast<unsigned>(layout.width),
                   static_cast<unsigned>(layout.height));
    XSetForeground(session.display, session.gc, session.white);
  }
  for (MonitorPicture& p : pictures) {
    settings = p.settings;
    x11_settings = p.x11;
    // A picture that fills the root exactly is drawn straight into it.
    const bool direct = alone && settings.wdth == layout.width && settings.hght == layout.height;
    session.work_pixmap =
        direct ? target : create_pixmaps(session, settings.wdth, settings.hght, 1)[0];
    draw_picture(session, settings);
    if (!direct) {
      place(session, session.work_pixmap, p, target, alone);
      XFreePixmap(session.display, session.work_pixmap);
    }
  }
  settings = base_settings;
  x11_settings = base_x11;
  session.work_pixmap = target;

  XSetWindowBackgroundPixmap(session.display, session.target, target);
  XClearWindow(session.display, session.target);
  set_wallpaper_properties(session.display, session.target, target);
  for (Pixmap p : retired) XFreePixmap(session.display, p);
  retired.clear();
  // Waits until the server has done it all, and throws away the events
  // that have come in: no input is ever selected, so none matter.
  XSync(session.display, True);
  // The next frame goes into the pixmap that is not on show.
  if (shown[1]) work = 1 - work;
}

void desktop_keep(X11Session& session) {
  // After a frame `work` is the pixmap not on show.
  if (shown[1]) {
    XFreePixmap(session.display, shown[work]);
    shown[work] = 0;
  }
  retain_resources(session.display);
  XSync(session.display, False);
}

bool desktop_layout_changed(const X11Session& session) {
  return !(read_desktop_layout(session.display, session.root) == layout);
}

}  // namespace orbvis
