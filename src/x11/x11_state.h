// The X11 front end's long-lived state (display, screen facts, GC,
// colours, pixmaps, font, target window) and the steps of its set-up,
// frame transfer, drawing and root hand-over, shared by its source files.
#pragma once

#define _CONST_X_STRING 1
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "markers/markers.h"
#include "overlay/placement.h"
#include "overlay/satellites.h"
#include "render/dither.h"
#include "render/picture.h"
#include "x11/monitors.h"
#include "x11/resources.h"

namespace orbvis {

// One picture of a root frame: where it goes and the settings it is drawn
// with.
struct MonitorPicture {
  MonitorRect area;
  Settings settings;
  X11Settings x11;
};

// What root mode keeps from frame to frame.
struct DesktopFrames {
  bool started = false;
  Settings base_settings;  // as read at start-up, for the whole run
  X11Settings base_x11;
  bool own_size = false;   // the picture has a size of its own ("size")
  DesktopLayout layout;
  std::vector<MonitorPicture> pictures;
  Pixmap shown[2] = {0, 0};     // root-sized; the second one only with twopix
  int work = 0;                 // index of the one drawn next
  std::vector<Pixmap> retired;  // of an earlier size, freed once the new one shows
};

// What an X11 run keeps while it lasts: the connection, the screen's
// facts, the GC, the allocated colours, the pixmaps, the font, the window
// that shows the picture and the run of pictures. One value, handed by
// reference to every step that draws or talks to the server.
struct X11Session {
  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  Colormap colormap = 0;
  Visual* visual = nullptr;
  int depth = 0;
  unsigned long white = 0, black = 0;
  GC gc = nullptr;
  int bpp = 0;                         // bits per pixel of the pixmap format for depth
  unsigned long marker_pixel = 0;
  std::vector<unsigned long> colour_pixels;  // X pixel of each dither colour
  Pixmap work_pixmap = 0, spare_pixmap = 0;
  XFontStruct* font = nullptr;
  Window target = 0;                   // the window whose background shows the picture
  Dither dither;                       // the dither of the allocated colours, row to row
  PictureRun run;                      // the clock and images of the run's pictures
  DesktopFrames desktop;               // root mode's frames
};

// The option list handed to the toolkit, made from the option table:
// every word of an option with a resource, except the toolkit's own.
const std::vector<XrmOptionDescRec>& x11_options();

// The command line's resources, under the application name `name`, as
// the toolkit would read them (-xrm lines included); `rest`, when given,
// receives the words no option took (argv[0] first).
XrmDatabase command_line_database(int argc, const std::vector<char*>& argv, const char* name,
                                  std::vector<char*>* rest);

// Set-up, in the order x11_start runs them.
// Opens the display and records its facts; true when it opened. With
// `display_optional`, a display that cannot be opened leaves the settings
// to the command line (settings_from_command_line) and returns false.
bool x11_connect(X11Session& session, int argc, char** argv, bool display_optional = false);
void settings_from_command_line(int argc, const std::vector<char*>& argv);
// Answers -version and -showmarkers when no display can be opened, else
// ends the run with a message naming the display.
[[noreturn]] void answer_without_display(int argc, std::vector<char*> argv);
int pixmap_bits_for_depth(Display* display, int depth);
void x11_alloc_colors(X11Session& session);
void x11_make_pixmaps(X11Session& session);
// `count` pixmaps of width by height at the screen's depth; a server that
// cannot hold them ends the run with a message.
std::vector<Pixmap> create_pixmaps(const X11Session& session, int width, int height, int count);
XFontStruct* x11_load_font(const X11Session& session, const char* name);
void x11_prepare_root(X11Session& session);
Window find_virtual_root(const X11Session& session);
void x11_create_window(X11Session& session);

// Component c (0..255) of a dither colour as a 16-bit XColor component
// through the gamma correction.
unsigned short gamma_component(int c, double gamma);

// One frame's transfer into the work pixmap, row by row: the dither's
// output, the row in pixmap format (the data of `image`, owned here
// rather than by the image) and the next row to fill.
struct FrameRows {
  std::vector<uint16_t> indices;
  std::vector<char> row_pixels;
  // Textured pictures: the pixel bits of every channel value.
  unsigned long red_of[256], green_of[256], blue_of[256];
  bool true_colour = false;
  XImage* x_image = nullptr;
  int x_next_row = 0;

  // The session whose work pixmap receives the rows.
  explicit FrameRows(X11Session& s) : session(s) {}
  FrameRows(const FrameRows&) = delete;
  FrameRows& operator=(const FrameRows&) = delete;
  ~FrameRows() { teardown(); }

  X11Session& session;
  int width = 0;

  void begin(const Settings& settings);
  void put_row(const uint8_t* row);
  void teardown();
  // The finish of a picture: the row image released, markers and label drawn.
  void end(const Settings& settings, const Picture& picture);
};
// One whole picture of `settings` into the session's work pixmap.
void draw_picture(X11Session& session, const Settings& settings);
// Converts `count` dither values into one row of the pixmap format:
// pixel values pixel_of[d] at 8, 16, 24 or 32 bits per pixel in the
// given byte order (LSBFirst or MSBFirst), or the values themselves packed
// most significant bit first at 1 bit per pixel, inverted when white is
// pixel 0. Returns false for any other bits per pixel.
bool pack_row(const uint16_t* indices, int count, int bpp, int byte_order,
              const unsigned long* pixel_of, bool invert_bits, unsigned char* out);

// A row of RGB pixels (textured pictures on true-colour screens) in the
// pixmap format of 16, 24 or 32 bits per pixel: each pixel is the sum of
// red_of[r], green_of[g] and blue_of[b] (the channel's value already at
// its place in the pixel), laid out as pack_row lays out its pixels.
// False for any other format.
bool pack_true_colour_row(const uint8_t* rgb, int count, int bpp, int byte_order,
                          const unsigned long* red_of, const unsigned long* green_of,
                          const unsigned long* blue_of, unsigned char* out);

// The table of one channel for pack_true_colour_row: value v (0..255),
// gamma-corrected, scaled to the bits of `mask` and put in their place.
void true_colour_channel(unsigned long mask, double gamma, unsigned long* table);


// Markers and the label, drawn into the work pixmap.
void draw_outlined_text(const X11Session& session, Drawable drawable, unsigned long fg,
                        unsigned long bg, int x, int y, const char* text, int length);
void draw_marker(const X11Session& session, const ViewFrame& view, Projection proj,
                 const MarkerInfo& marker);
void draw_label(const X11Session& session, int width, int height, const Positions& positions);
// The satellites' tracks and footprints as thin white lines, then their
// markers, on a picture seen through `view`.
void draw_satellites(const X11Session& session, const ViewFrame& view, Projection proj,
                     const SatelliteOverlay& sats);

// Draws pictures until `once` ends it (or for ever): x11_refresh_loop's work.
void refresh_loop(X11Session& session);

// Root mode: every frame draws the pictures of the current desktop
// layout (one over the root, or one per monitor) into a pixmap of the
// root's size, which becomes the root's background and is named in the
// wallpaper properties.
void desktop_frame(X11Session& session);
// Whether the root's size or its monitors differ from the last frame's.
bool desktop_layout_changed(const X11Session& session);
// For a continuous run on its way out: the picture on show stays the
// root's background after the connection closes, as a -once run leaves
// it (the wallpaper properties name it, _XSETROOT_ID this client), and
// the pixmap not on show is freed.
void desktop_keep(X11Session& session);
// The settings as they were before the resources were read: the ground
// on which the resources of one monitor are read again.
extern Settings settings_before_resources;
extern X11Settings x11_before_resources;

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
// fatal message: never with Xlib's report of a broken connection.
void watch_for_hand_over(Display* display);
void set_window_property(Display* display, Window window, const char* name, Atom type, int format,
                         unsigned long value, int count);
// Names `picture`, the pixmap holding the whole picture, in both of
// Esetroot's properties.
void set_wallpaper_properties(Display* display, Window window, Pixmap picture);
// Kills the client named by _XSETROOT_ID (deleting the property), and the
// one that made the pixmap of ESETROOT_PMAP_ID when that is also the
// pixmap of _XROOTPMAP_ID; never this connection itself, nor a client
// that was given the number of one that is gone (the id names no pixmap).
void kill_previous_owner(Display* display, Window window);
int kill_error_filter(Display* display, XErrorEvent* error);
// Whether two resource ids were made by the same client; whether `id` is
// one of this connection's.
bool same_client(Display* display, XID a, XID b);
bool own_resource(Display* display, XID id);

}  // namespace orbvis
