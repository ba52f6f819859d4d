// Hand-over of the root window's picture between programs that paint it
// (the xsetroot convention): the painter that leaves a picture behind
// names a resource of its own in the root's _XSETROOT_ID property and
// keeps its resources after it disconnects; the next painter kills the
// client owning that resource, which frees the old picture.
#include <X11/Xatom.h>
#include <X11/Xproto.h>

#include <cstdio>

#include "core/settings.h"
#include "x11/x11_state.h"

namespace orbvis {

namespace {
XErrorHandler x_prev_error_handler = nullptr;
}

void set_window_property(Display* display, Window window, const char* name, Atom type, int format,
                         unsigned long value, int count) {
  Atom atom = XInternAtom(display, name, False);
  // Format-32 property data is handed to Xlib as longs.
  XChangeProperty(display, window, atom, type, format, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), count);
}

void claim_root(Display* display, Window window) {
  // A 1x1 depth-1 pixmap is the id by which the next painter kills us.
  Pixmap id = XCreatePixmap(display, window, 1, 1, 1);
  set_window_property(display, window, "_XSETROOT_ID", XA_PIXMAP, 32, id, 1);
  // Keep every resource of this connection, the background pixmap among
  // them, after the connection closes, until someone kills it by that id.
  XSetCloseDownMode(display, RetainPermanent);
}

int kill_error_filter(Display* display, XErrorEvent* error) {
  if (error->error_code == BadValue && error->request_code == X_KillClient) {
    std::fprintf(stderr, "ignoring BadValue error from XKillClient()\n");
    std::fflush(stderr);
    return 0;
  }
  return x_prev_error_handler ? x_prev_error_handler(display, error) : 0;
}

void kill_previous_owner(Display* display, Window window) {
  // One 32-bit unit is read; the server deletes the property when that
  // read took all of it.
  Atom atom = XInternAtom(display, "_XSETROOT_ID", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atom, 0, 1, True, AnyPropertyType, &type, &format, &items,
                         &after, &data) != Success)
    return;
  if (items != 1) {
    if (data) XFree(data);
    return;
  }
  if (type == XA_PIXMAP && format == 32 && after == 0 && data) {
    const XID id = static_cast<XID>(reinterpret_cast<unsigned long*>(data)[0]);
    // A previous owner that is gone already makes XKillClient fail with
    // BadValue: that is expected, and filtered out for this request only.
    x_prev_error_handler = XSetErrorHandler(kill_error_filter);
    XKillClient(display, id);
    XSync(display, False);
    XSetErrorHandler(x_prev_error_handler);
  } else if (type != None) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: warning: invalid format encountered for property %s\n",
                 settings.progname.c_str(), "_XSETROOT_ID");
    std::fflush(stderr);
  }
  if (data) XFree(data);
}

}  // namespace orbvis
