// The hand-over of the root window's picture between the programs that
// paint it: xsetroot's _XSETROOT_ID and Esetroot's _XROOTPMAP_ID and
// ESETROOT_PMAP_ID, the previous owner killed, and the end of a run whose
// connection another painter closes.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace orbvis {

// The root hand-over: the root's _XSETROOT_ID property (xsetroot's
// convention) and its _XROOTPMAP_ID and ESETROOT_PMAP_ID (Esetroot's,
// read by compositors and pseudo-transparent terminals).
void claim_root(Display* display, Window window);
// The two halves of that: this client named in _XSETROOT_ID, and its
// resources kept after the connection closes.
void name_root_owner(Display* display, Window window);
void retain_resources(Display* display);
// A continuous root run whose connection is closed under it ends with
// status 0 and one line when the display still takes connections (another
// painter killed this client to take the background over), else with a
// fatal message: never with Xlib's report of a broken connection. The line
// is headed by `progname`.
void watch_for_hand_over(Display* display, const std::string& progname);
void set_window_property(Display* display, Window window, const char* name, Atom type, int format,
                         unsigned long value, int count);
// Names `picture`, the pixmap holding the whole picture, in both of
// Esetroot's properties.
void set_wallpaper_properties(Display* display, Window window, Pixmap picture);
// Kills the client named by _XSETROOT_ID (deleting the property), and the
// one that made the pixmap of ESETROOT_PMAP_ID when that is also the
// pixmap of _XROOTPMAP_ID; never this connection itself, nor a client
// that was given the number of one that is gone (the id names no pixmap).
// A warning about a malformed property is headed by `progname`.
void kill_previous_owner(Display* display, Window window, const std::string& progname);
// Whether two resource ids were made by the same client; whether `id` is
// one of this connection's.
bool same_client(Display* display, XID a, XID b);
bool own_resource(Display* display, XID id);

}  // namespace orbvis
