// Hand-over of the root window's picture between programs that paint it.
// Two conventions are spoken. xsetroot's: the painter that leaves a
// picture behind names a resource of its own in the root's _XSETROOT_ID
// property and keeps its resources after it disconnects; the next painter
// kills the client owning that resource, which frees the old picture.
// Esetroot's (feh, hsetroot): _XROOTPMAP_ID and ESETROOT_PMAP_ID both
// name the pixmap holding the whole picture, which compositors and
// pseudo-transparent terminals read; when the two agree, the next painter
// kills the client owning that pixmap.
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xproto.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "core/messages.h"
#include "core/settings.h"
#include "x11/error_trap.h"
#include "x11/root.h"

namespace orbvis {

namespace {

// The line for a previous owner whose resources are already gone.
void report_stale_owner() {
  std::fprintf(stderr, "ignoring BadValue error from XKillClient()\n");
  std::fflush(stderr);
}

}  // namespace

void set_window_property(Display* display, Window window, const char* name, Atom type, int format,
                         unsigned long value, int count) {
  Atom atom = XInternAtom(display, name, False);
  // Format-32 property data is handed to Xlib as longs.
  XChangeProperty(display, window, atom, type, format, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), count);
}

void name_root_owner(Display* display, Window window) {
  // A 1x1 depth-1 pixmap is the id by which the next painter kills us.
  Pixmap id = XCreatePixmap(display, window, 1, 1, 1);
  set_window_property(display, window, "_XSETROOT_ID", XA_PIXMAP, 32, id, 1);
}

void retain_resources(Display* display) {
  // Keep every resource of this connection, the background pixmap among
  // them, after the connection closes, until someone kills it by the id
  // in _XSETROOT_ID or ESETROOT_PMAP_ID.
  XSetCloseDownMode(display, RetainPermanent);
}

void claim_root(Display* display, Window window) {
  name_root_owner(display, window);
  retain_resources(display);
}

namespace {

// The display's name, an atom name of this run's own and the program's
// name for the message, kept where the handler below can read them after
// the connection is gone: Xlib's handler takes no context of ours.
struct HandOverWatch {
  std::string display;
  std::string atom;
  std::string progname;
};
HandOverWatch watch;

// Xlib calls this once the connection is closed under it and ends the
// process if it returns: it never does. Another painter that kills this
// client (feh and hsetroot by ESETROOT_PMAP_ID, xsetroot and another run
// of ours by _XSETROOT_ID) closes the connection just as a server that
// goes away does. A server that still takes a new connection and still
// knows this run's atom is the same server, and the background has
// changed hands there, which is no failure; a new server that has been
// given the same display number does not know the atom.
int connection_closed(Display*) {
  if (Display* again = XOpenDisplay(watch.display.c_str())) {
    const bool same_server = XInternAtom(again, watch.atom.c_str(), True) != None;
    XCloseDisplay(again);
    if (same_server) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s: the desktop background was taken over by another program\n",
                   watch.progname.c_str());
      end_program(0);
    }
  }
  issue_fatal(("lost the connection to the X server \"" + watch.display + "\"").c_str());
}

}  // namespace

void watch_for_hand_over(Display* display, const std::string& progname) {
  watch.display = DisplayString(display);
  // Atoms live as long as the server: one named after this process and
  // its start tells this server from any later one.
  watch.atom = "_ORBVIS_RUN_" + std::to_string(getpid()) + "_" + std::to_string(std::time(nullptr));
  watch.progname = progname;
  XInternAtom(display, watch.atom.c_str(), False);
  XSetIOErrorHandler(connection_closed);
}

void set_wallpaper_properties(Display* display, Window window, Pixmap picture) {
  set_window_property(display, window, "_XROOTPMAP_ID", XA_PIXMAP, 32, picture, 1);
  set_window_property(display, window, "ESETROOT_PMAP_ID", XA_PIXMAP, 32, picture, 1);
}

bool same_client(Display* display, XID a, XID b) {
  // The bits outside the resource mask say which client made an id; the
  // mask is the same for every client of a server.
  const XID mask = xcb_get_setup(XGetXCBConnection(display))->resource_id_mask;
  return (a & ~mask) == (b & ~mask);
}

bool own_resource(Display* display, XID id) {
  return same_client(display, id, xcb_get_setup(XGetXCBConnection(display))->resource_id_base);
}

namespace {

// Whether `id` names a pixmap now (a drawable that is no window), asked
// with the errors of the questions kept to this function.
bool names_pixmap(Display* display, XID id) {
  XSync(display, False);  // errors of earlier requests go where they belong
  XErrorTrap trap([](const XErrorEvent&) { return true; });
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  const bool drawable = XGetGeometry(display, id, &root, &x, &y, &w, &h, &border, &depth) != 0 &&
                        trap.error == 0;
  XWindowAttributes attributes;
  const bool window = drawable && XGetWindowAttributes(display, id, &attributes) != 0 &&
                      trap.error == 0;
  XSync(display, False);
  return drawable && !window;
}

// Kills the client that made `id`, unless that is this very connection (a
// stale id whose client number the server has handed to us since) or `id`
// names no pixmap any more. A painter's pixmap lives as long as its
// client; once that client is gone (feh and hsetroot kill the owner of
// ESETROOT_PMAP_ID and leave _XSETROOT_ID behind), the server gives its
// number to the next program that connects, whose resource of that id, if
// any, is a window or a picture of its own: such an id is reported as
// stale, as a kill of a client that is gone would be, and kills nothing.
// A kill that still meets a client that is gone gives BadValue, filtered
// out for this request only.
void kill_client_of(Display* display, XID id) {
  if (own_resource(display, id)) return;
  if (!names_pixmap(display, id)) {
    report_stale_owner();
    return;
  }
  XErrorTrap trap([](const XErrorEvent& e) {
    // BadValue: a client that is gone, which gets the line; BadPixmap: a
    // pixmap id whose owner is gone, no error worth a word either.
    return e.request_code == X_KillClient && (e.error_code == BadValue || e.error_code == BadPixmap);
  });
  XKillClient(display, id);
  XSync(display, False);
  if (trap.error == BadValue) report_stale_owner();
}

// The single pixmap id in `window`'s property `name`; 0 when the property
// is absent or is not one 32-bit PIXMAP item.
XID pixmap_property(Display* display, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  XID id = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, XA_PIXMAP,
                         &type, &format, &items, &after, &data) == Success &&
      type == XA_PIXMAP && format == 32 && items == 1 && after == 0 && data)
    id = static_cast<XID>(reinterpret_cast<unsigned long*>(data)[0]);
  if (data) XFree(data);
  return id;
}

// The xsetroot side; returns the id whose client it killed, or 0.
XID kill_xsetroot_owner(Display* display, Window window, const std::string& progname) {
  // One 32-bit unit is read; the server deletes the property when that
  // read took all of it.
  Atom atom = XInternAtom(display, "_XSETROOT_ID", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atom, 0, 1, True, AnyPropertyType, &type, &format, &items,
                         &after, &data) != Success)
    return 0;
  XID killed = 0;
  if (items != 1) {
    // nothing to do
  } else if (type == XA_PIXMAP && format == 32 && after == 0 && data) {
    killed = static_cast<XID>(reinterpret_cast<unsigned long*>(data)[0]);
    kill_client_of(display, killed);
  } else if (type != None) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: warning: invalid format encountered for property %s\n",
                 progname.c_str(), "_XSETROOT_ID");
    std::fflush(stderr);
  }
  if (data) XFree(data);
  return killed;
}

}  // namespace

void kill_previous_owner(Display* display, Window window, const std::string& progname) {
  const XID killed = kill_xsetroot_owner(display, window, progname);
  // The esetroot side: only a pixmap that is still the one on show is
  // claimed by its maker; a client killed just now through _XSETROOT_ID
  // (a previous run of ours names both) is not killed twice.
  const XID esetroot = pixmap_property(display, window, "ESETROOT_PMAP_ID");
  if (esetroot == 0 || esetroot != pixmap_property(display, window, "_XROOTPMAP_ID")) return;
  if (killed != 0 && same_client(display, killed, esetroot)) return;
  kill_client_of(display, esetroot);
}

}  // namespace orbvis
