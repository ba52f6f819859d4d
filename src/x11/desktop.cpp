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
#include <string>

#include "core/messages.h"

#include "render/picture.h"
#include "x11/monitors.h"
#include "x11/resources.h"
#include "x11/desktop.h"
#include "x11/frame.h"
#include "x11/root.h"
#include "x11/session.h"
#include "x11/setup.h"

namespace orbvis {

namespace {

// The settings of the picture on one monitor: the run's `settings`, or
// where the resources name the monitor, those resources read over the
// ground the run's were read on; at the monitor's size.
MonitorPicture picture_for(X11Session& session, const Settings& settings, const MonitorRect& area) {
  DesktopFrames& f = session.desktop;
  MonitorPicture p{area, settings, session.x11};
  if (area.name.empty()) {
    if (!f.own_size) {
      p.settings.wdth = area.width;
      p.settings.hght = area.height;
    }
    return p;
  }
  if (XrmDatabase db = monitor_resources(session.resources.database, area.name)) {
    const DatabaseGuard guard{db};
    for (const std::string& entry : run_level_entries(db))
      if (f.run_level_said.insert(entry).second)
        issue_warning((entry + " is ignored: that resource holds for the whole run, not one monitor").c_str());
    ResourceContext monitor = session.resources;
    monitor.monitor = area.name;
    monitor.monitor_database = db;
    Settings own = session.settings_before_resources;
    X11Settings own_x11 = session.x11_before_resources;
    x11_load_settings(monitor, own, own_x11);
    // What belongs to the run, not to a picture, stays the run's: its own
    // facts, and the screen's colours and pixmaps, made once for it.
    own.run = settings.run;
    own.twopix = settings.twopix;
    own.ncolors = settings.ncolors;
    own.gamma = settings.gamma;
    p.settings = std::move(own);
    // Of the front end's own values only the label's place is the monitor's.
    p.x11.label_x = own_x11.label_x;
    p.x11.label_y = own_x11.label_y;
    p.x11.label_anchor = own_x11.label_anchor;
  }
  p.settings.wdth = area.width;
  p.settings.hght = area.height;
  return p;
}

void adopt_layout(X11Session& session, const Settings& settings, const DesktopLayout& now) {
  DesktopFrames& f = session.desktop;
  const bool resized = now.width != f.layout.width || now.height != f.layout.height || !f.shown[0];
  f.layout = now;
  f.pictures.clear();
  for (const MonitorRect& area : picture_areas(f.layout, session.x11.span))
    f.pictures.push_back(picture_for(session, settings, area));
  if (resized) {
    for (Pixmap& p : f.shown)
      if (p) f.retired.push_back(p);
    const std::vector<Pixmap> made =
        create_pixmaps(session, f.layout.width, f.layout.height, settings.twopix ? 2 : 1);
    f.shown[0] = made[0];
    f.shown[1] = settings.twopix ? made[1] : 0;
    f.work = 0;
  }
}

// Puts picture `from` (w by h) into `to`: at (x, y), or repeated over the
// whole of `to` from its corner.
void place(const X11Session& session, Pixmap from, const MonitorPicture& p, Pixmap to,
           bool repeat) {
  const DesktopFrames& f = session.desktop;
  if (repeat) {
    XGCValues values{};
    values.fill_style = FillTiled;
    values.tile = from;
    values.ts_x_origin = values.ts_y_origin = 0;
    GC gc = XCreateGC(session.display, to,
                      GCFillStyle | GCTile | GCTileStipXOrigin | GCTileStipYOrigin, &values);
    XFillRectangle(session.display, to, gc, 0, 0, static_cast<unsigned>(f.layout.width),
                   static_cast<unsigned>(f.layout.height));
    XFreeGC(session.display, gc);
  } else {
    XCopyArea(session.display, from, to, session.gc, 0, 0, static_cast<unsigned>(p.settings.wdth),
              static_cast<unsigned>(p.settings.hght), p.area.x, p.area.y);
  }
}

}  // namespace

void desktop_frame(X11Session& session, const Settings& settings) {
  DesktopFrames& f = session.desktop;
  if (!f.started) {
    f.started = true;
    f.own_size = static_cast<bool>(res_get_string(session.resources, "size", "Size"));
  }
  const DesktopLayout now = read_desktop_layout(session.display, session.root);
  if (!f.shown[0] || !(now == f.layout)) adopt_layout(session, settings, now);

  // Every picture's images are read before the pixmap is touched: one
  // that cannot be read leaves the last frame whole where it is shown.
  for (const MonitorPicture& p : f.pictures) picture_images_prepare(p.settings, session.run);

  const Pixmap target = f.shown[f.work];
  const bool alone = f.pictures.size() == 1;
  if (!alone) {
    XSetForeground(session.display, session.gc, session.black);
    XFillRectangle(session.display, target, session.gc, 0, 0, static_cast<unsigned>(f.layout.width),
                   static_cast<unsigned>(f.layout.height));
    XSetForeground(session.display, session.gc, session.white);
  }
  for (const MonitorPicture& p : f.pictures) {
    // A picture that fills the root exactly is drawn straight into it.
    const bool direct = alone && p.settings.wdth == f.layout.width && p.settings.hght == f.layout.height;
    session.work_pixmap =
        direct ? target : create_pixmaps(session, p.settings.wdth, p.settings.hght, 1)[0];
    draw_picture(session, p.settings, p.x11);
    if (!direct) {
      place(session, session.work_pixmap, p, target, alone);
      XFreePixmap(session.display, session.work_pixmap);
    }
  }
  session.work_pixmap = target;

  XSetWindowBackgroundPixmap(session.display, session.target, target);
  XClearWindow(session.display, session.target);
  set_wallpaper_properties(session.display, session.target, target);
  for (Pixmap p : f.retired) XFreePixmap(session.display, p);
  f.retired.clear();
  // Waits until the server has done it all, and throws away the events
  // that have come in: no input is ever selected, so none matter.
  XSync(session.display, True);
  // The next frame goes into the pixmap that is not on show.
  if (f.shown[1]) f.work = 1 - f.work;
}

void desktop_keep(X11Session& session) {
  DesktopFrames& f = session.desktop;
  // After a frame `work` is the pixmap not on show.
  if (f.shown[1]) {
    XFreePixmap(session.display, f.shown[f.work]);
    f.shown[f.work] = 0;
  }
  retain_resources(session.display);
  XSync(session.display, False);
}

bool desktop_layout_changed(const X11Session& session) {
  const DesktopFrames& f = session.desktop;
  return !(read_desktop_layout(session.display, session.root) == f.layout);
}

}  // namespace orbvis
