// The root hand-over (_XSETROOT_ID), the virtual root and the label's
// lines, against a private X server.
// GoogleTest before the X headers: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/settings.h"
#include "support/xvfb_server.h"
#include "render/dither.h"
#include "scan/view.h"
#include "x11/resources.h"
#include "x11/draw.h"
#include "x11/frame.h"
#include "x11/root.h"
#include "x11/session.h"
#include "x11/setup.h"

namespace orbvis {
namespace {

using orbvis_test::XvfbServer;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

using orbvis_test::drawable_exists;
using orbvis_test::trap_error;
using orbvis_test::trapped_error;

class RootTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { server = new XvfbServer("320x240x24"); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    d = server->display();
    root = DefaultRootWindow(d);
    session.display = d;
    session.root = root;
    XDeleteProperty(d, root, XInternAtom(d, "_XSETROOT_ID", False));
    XSync(d, False);
  }
  // A painter that left its picture behind: a retained pixmap named in
  // the root's property, its connection closed.
  XID leave_retained_painter() {
    Display* other = XOpenDisplay(server->name().c_str());
    Pixmap p = XCreatePixmap(other, root, 1, 1, 1);
    set_window_property(other, root, "_XSETROOT_ID", XA_PIXMAP, 32, p, 1);
    XSetCloseDownMode(other, RetainPermanent);
    XCloseDisplay(other);
    return p;
  }
  Atom prop_type(Window w, unsigned long* value = nullptr) {
    return orbvis_test::xsetroot_id_type(d, w, value);
  }
  static XvfbServer* server;
  Display* d = nullptr;
  X11Session session;  // the steps' session, on this test's connection
  Settings settings = default_settings();  // of the pictures the steps draw
  X11Settings x11;                         // the front end's own values of those
  Window root = 0;
};
XvfbServer* RootTest::server = nullptr;

TEST_F(RootTest, PreviousOwnerIsKilledAndThePropertyRemoved) {
  XID p = leave_retained_painter();
  ASSERT_TRUE(drawable_exists(d, p));
  CaptureStderr();
  kill_previous_owner(d, root, "orbvis");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_FALSE(drawable_exists(d, p));
  EXPECT_EQ(prop_type(root), static_cast<Atom>(None));
}

TEST_F(RootTest, StaleOwnerGivesOneLineAndNothingElse) {
  // The id of a painter whose connection is gone, resources and all.
  Display* gone = XOpenDisplay(server->name().c_str());
  const Pixmap stale = XCreatePixmap(gone, root, 1, 1, 1);
  XCloseDisplay(gone);
  set_window_property(d, root, "_XSETROOT_ID", XA_PIXMAP, 32, stale, 1);
  XSync(d, False);
  trapped_error = 0;
  XErrorHandler old = XSetErrorHandler(trap_error);
  CaptureStderr();
  kill_previous_owner(d, root, "orbvis");
  XSync(d, False);
  EXPECT_EQ(GetCapturedStderr(), "ignoring BadValue error from XKillClient()\n");
  EXPECT_EQ(trapped_error, 0) << "the filtered error reached the previous handler";
  // The handler in force before the kill is back.
  EXPECT_EQ(XSetErrorHandler(old), trap_error);
}

// A painter by Esetroot's convention: its pixmap named in both
// properties (or, with `esetroot` other than the picture, not), retained.
XID leave_esetroot_painter(const XvfbServer& server, Window root, bool agreeing) {
  Display* other = XOpenDisplay(server.name().c_str());
  Pixmap picture = XCreatePixmap(other, root, 4, 4, 24);
  set_window_property(other, root, "_XROOTPMAP_ID", XA_PIXMAP, 32, picture, 1);
  set_window_property(other, root, "ESETROOT_PMAP_ID", XA_PIXMAP, 32,
                      agreeing ? picture : XCreatePixmap(other, root, 1, 1, 1), 1);
  XSetCloseDownMode(other, RetainPermanent);
  XCloseDisplay(other);
  return picture;
}

TEST_F(RootTest, EsetrootPainterIsKilledOnlyWhenBothPropertiesAgree) {
  XID picture = leave_esetroot_painter(*server, root, false);
  kill_previous_owner(d, root, "orbvis");
  EXPECT_TRUE(drawable_exists(d, picture)) << "ESETROOT_PMAP_ID named another pixmap";
  XKillClient(d, picture);

  picture = leave_esetroot_painter(*server, root, true);
  CaptureStderr();
  kill_previous_owner(d, root, "orbvis");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_FALSE(drawable_exists(d, picture));

  // A painter that names itself by both conventions, as our own -once
  // runs do, is killed once, without a word about the second id.
  Display* other = XOpenDisplay(server->name().c_str());
  picture = XCreatePixmap(other, root, 4, 4, 24);
  set_wallpaper_properties(other, root, picture);
  claim_root(other, root);
  XCloseDisplay(other);
  CaptureStderr();
  kill_previous_owner(d, root, "orbvis");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_FALSE(drawable_exists(d, picture));
}

TEST_F(RootTest, OurOwnLiveConnectionIsNeverKilled) {
  // Ids whose client number the server has handed to this connection:
  // properties naming them kill nothing.
  Pixmap mine = XCreatePixmap(d, root, 1, 1, 1);
  set_window_property(d, root, "_XSETROOT_ID", XA_PIXMAP, 32, mine, 1);
  set_wallpaper_properties(d, root, mine);
  CaptureStderr();
  kill_previous_owner(d, root, "orbvis");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_TRUE(drawable_exists(d, mine));
  EXPECT_TRUE(own_resource(d, mine));
  XFreePixmap(d, mine);
  XDeleteProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False));
  XDeleteProperty(d, root, XInternAtom(d, "ESETROOT_PMAP_ID", False));
}

// A painter killed by another one leaves its id in the properties, and
// the server gives its client number to the next program that connects,
// whose resources of that id are windows, graphics contexts or pictures
// of its own. Named by either convention, such an id is stale: it gets the
// line of a client that is gone and kills nothing.
TEST_F(RootTest, AProgramGivenTheNumberOfAGonePainterIsLeftAlone) {
  Display* other = XOpenDisplay(server->name().c_str());
  ASSERT_NE(other, nullptr);
  const Window window = XCreateSimpleWindow(other, root, 0, 0, 1, 1, 0, 0, 0);
  const GC gc = XCreateGC(other, window, 0, nullptr);
  XSync(other, False);
  bool alive = true;
  for (const XID id : {static_cast<XID>(window), XGContextFromGC(gc)}) {
    for (const bool esetroot : {false, true}) {
      SCOPED_TRACE(testing::Message() << (esetroot ? "ESETROOT_PMAP_ID " : "_XSETROOT_ID ") << id);
      if (esetroot)
        set_wallpaper_properties(d, root, id);
      else
        set_window_property(d, root, "_XSETROOT_ID", XA_PIXMAP, 32, id, 1);
      CaptureStderr();
      kill_previous_owner(d, root, "orbvis");
      EXPECT_EQ(GetCapturedStderr(), "ignoring BadValue error from XKillClient()\n");
      alive = alive && drawable_exists(d, window);
      EXPECT_TRUE(alive);
    }
  }
  XDeleteProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False));
  XDeleteProperty(d, root, XInternAtom(d, "ESETROOT_PMAP_ID", False));
  // Closing a connection the server has cut would end the test program.
  if (alive) {
    XFreeGC(other, gc);
    XCloseDisplay(other);
  }
}

TEST_F(RootTest, PropertiesOfTheWrongKindKillNothing) {
  // Our own pixmap under a WINDOW type: a warning, and we live on.
  Pixmap mine = XCreatePixmap(d, root, 1, 1, 1);
  set_window_property(d, root, "_XSETROOT_ID", XA_WINDOW, 32, mine, 1);
  CaptureStderr();
  kill_previous_owner(d, root, "orbvis");
  EXPECT_EQ(GetCapturedStderr(), "orbvis: warning: invalid format encountered for property _XSETROOT_ID\n");
  EXPECT_TRUE(drawable_exists(d, mine));

  // Text yields more than one item: silently left alone.
  Atom atom = XInternAtom(d, "_XSETROOT_ID", False);
  const unsigned char text[] = "abcdefgh";
  XChangeProperty(d, root, atom, XA_STRING, 8, PropModeReplace, text, 8);
  CaptureStderr();
  kill_previous_owner(d, root, "orbvis");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(prop_type(root), XA_STRING);

  // Two pixmap ids: one item read, more left over.
  unsigned long two[] = {mine, mine};
  XChangeProperty(d, root, atom, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(two), 2);
  CaptureStderr();
  kill_previous_owner(d, root, "orbvis");
  EXPECT_EQ(GetCapturedStderr(), "orbvis: warning: invalid format encountered for property _XSETROOT_ID\n");
  EXPECT_TRUE(drawable_exists(d, mine));

  // No property: nothing at all.
  XDeleteProperty(d, root, atom);
  CaptureStderr();
  kill_previous_owner(d, root, "orbvis");
  EXPECT_EQ(GetCapturedStderr(), "");
  XFreePixmap(d, mine);
}

TEST_F(RootTest, ClaimLeavesAOneByOnePixmapThatOutlivesTheConnection) {
  Display* painter = XOpenDisplay(server->name().c_str());
  claim_root(painter, root);
  XCloseDisplay(painter);
  unsigned long id = 0;
  ASSERT_EQ(prop_type(root, &id), XA_PIXMAP);
  Window r = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, b = 0, depth = 0;
  ASSERT_TRUE(XGetGeometry(d, id, &r, &x, &y, &w, &h, &b, &depth));
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(depth, 1u);
  // And the next painter removes it.
  kill_previous_owner(d, root, "orbvis");
  EXPECT_FALSE(drawable_exists(d, id));
}

TEST_F(RootTest, VirtualRootStandsInForTheRoot) {
  EXPECT_EQ(find_virtual_root(session), root);
  Window plain = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
  Window vroot = XCreateSimpleWindow(d, root, 0, 0, 100, 100, 0, 0, 0);
  unsigned long id = vroot;
  XChangeProperty(d, vroot, XInternAtom(d, "__SWM_VROOT", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&id), 1);
  EXPECT_EQ(find_virtual_root(session), vroot);
  XDestroyWindow(d, vroot);
  XDestroyWindow(d, plain);
  EXPECT_EQ(find_virtual_root(session), root);
}

TEST(LabelLines, TimeViewAndSunWithTheirLetters) {
  const char* old_tz = std::getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  Positions positions;
  positions.time = 946684800;  // 2000-01-01 00:00 UTC
  positions.view_lat = -33.5;
  positions.view_lon = 0;
  positions.sun_lat = 0;
  positions.sun_lon = -151.25;
  std::vector<std::string> lines = label_lines(positions);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "01 Jan 00 00:00 UTC");
  EXPECT_EQ(lines[1], "view 33.5 S 0.0 E");
  EXPECT_EQ(lines[2], "sun 0.0 N 151.2 W");
  if (old_tz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace orbvis

namespace orbvis {
namespace {

// The whole row path at 1 bit per pixel into a depth-1 pixmap, with white
// as pixel 1 and as pixel 0.
TEST_F(RootTest, OneBitRowsLandAsTheirPixelValues) {
  const int width = 9;
  for (unsigned long white : {1ul, 0ul}) {
    settings.wdth = width;
    settings.hght = 1;
    x11.mono = true;
    session.display = d;
    session.visual = DefaultVisual(d, DefaultScreen(d));
    session.depth = 1;
    session.bpp = pixmap_bits_for_depth(d, 1);
    ASSERT_EQ(session.bpp, 1);
    session.white = white;
    session.black = 1 - white;
    session.colour_pixels = {session.black, session.white};
    session.dither.mono_prepare(width);
    session.work_pixmap = XCreatePixmap(d, root, width, 1, 1);
    session.gc = XCreateGC(d, session.work_pixmap, 0, nullptr);

    // Black, white, white, black, ... and white in the ninth column.
    const bool is_white[width] = {false, true, true, false, false, true, false, true, true};
    std::vector<uint8_t> row;
    for (bool w : is_white)
      for (int k = 0; k < 3; ++k) row.push_back(w ? 255 : 0);
    FrameRows frame(session);
    frame.begin(settings, x11);
    frame.put_row(row.data());
    frame.teardown();

    XImage* image = XGetImage(d, session.work_pixmap, 0, 0, width, 1, 1, ZPixmap);
    ASSERT_NE(image, nullptr);
    for (int i = 0; i < width; ++i)
      EXPECT_EQ(XGetPixel(image, i, 0), is_white[i] ? session.white : session.black) << "column " << i << ", white " << white;
    XDestroyImage(image);
    XFreeGC(d, session.gc);
    XFreePixmap(d, session.work_pixmap);
    session.dither.mono_release();
  }
  session.display = nullptr;
}

}  // namespace
}  // namespace orbvis

namespace orbvis {
namespace {

// Drawing over the picture with the server's "fixed" font: where the ink
// of marker texts and label lines lands.
class OverlayTest : public RootTest {
 protected:
  static constexpr int width = 200, height = 160;
  static constexpr unsigned long ground = 0x0000ff, marker = 0xff0000;
  void SetUp() override {
    RootTest::SetUp();
    session.display = d;
    session.work_pixmap = XCreatePixmap(d, root, width, height, DefaultDepth(d, DefaultScreen(d)));
    session.gc = XCreateGC(d, session.work_pixmap, 0, nullptr);
    session.font = XLoadQueryFont(d, "fixed");
    ASSERT_NE(session.font, nullptr);
    XSetFont(d, session.gc, session.font->fid);
    session.black = 0x000000;
    session.white = 0xffffff;
    session.marker_pixel = marker;
  }
  void TearDown() override {
    XFreeFont(d, session.font);
    XFreeGC(d, session.gc);
    XFreePixmap(d, session.work_pixmap);
    session.font = nullptr;
    session.display = nullptr;
  }
  void clear() {
    XSetForeground(d, session.gc, ground);
    XFillRectangle(d, session.work_pixmap, session.gc, 0, 0, width, height);
  }
  struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);  // x1, y1 exclusive
    bool operator==(const Box&) const = default;
    Box shifted(int dx, int dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
  };
  // The box of the pixels of colour `pixel` within rows [row0, row1),
  // leaving out the box `skip`.
  Box ink(unsigned long pixel, int row0 = 0, int row1 = height, const Box* skip = nullptr) {
    XImage* image = XGetImage(d, session.work_pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    Box b;
    for (int y = row0; y < row1; ++y)
      for (int x = 0; x < width; ++x) {
        if (skip && x >= skip->x0 && x < skip->x1 && y >= skip->y0 && y < skip->y1) continue;
        if (XGetPixel(image, x, y) != pixel) continue;
        b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
      }
    XDestroyImage(image);
    return b;
  }
  // The ink of `text` drawn plainly, relative to its origin.
  Box reference_ink(const char* text) {
    clear();
    XSetForeground(d, session.gc, session.white);
    XDrawString(d, session.work_pixmap, session.gc, 60, 60, text, static_cast<int>(std::strlen(text)));
    return ink(session.white).shifted(-60, -60);
  }
  XCharStruct extent(const char* text) {
    int direction = 0, ascent = 0, descent = 0;
    XCharStruct overall{};
    XTextExtents(session.font, text, static_cast<int>(std::strlen(text)), &direction, &ascent, &descent, &overall);
    return overall;
  }
};

TEST_F(OverlayTest, MarkerDotAndTextByAlignment) {
  // Looking straight at 0 N 0 E: the marker lands on the origin.
  settings.proj = ProjectionOrthographic;
  const ViewFrame view_frame{0, 0, 1, 0, 1, 0, 1, 0, 50, 100.7, 80.2, 0.02};
  const int sx = 100, sy = 80;
  // With and without a descender: the text's own ascent and descent
  // count, not the font's.
  for (const char* shown : {"Ag", "Ax"}) {
    char text[3];
    std::strcpy(text, shown);
    const Box plain = reference_ink(text);
    const XCharStruct e = extent(text);
    const int a = session.font->ascent, dsc = session.font->descent;
    struct Case {
      MarkerAlign align;
      int tx, ty;  // text origin
    } cases[] = {
        {MarkerAlignDefault, sx + e.lbearing + 3, sy + (a + dsc) / 3},
        {MarkerAlignRight, sx + e.lbearing + 3, sy + (a + dsc) / 3},
        {MarkerAlignLeft, sx - 4 - e.rbearing, sy + (a + dsc) / 3},
        {MarkerAlignAbove, sx - (e.rbearing - e.lbearing) / 2, sy - 4 - e.descent},
        {MarkerAlignBelow, sx - (e.rbearing - e.lbearing) / 2, sy + e.ascent + 5},
    };
    for (const Case& c : cases) {
      clear();
      draw_marker(session, view_frame, settings.proj, MarkerInfo{0, 0, text, c.align});
      // The text in the marker colour, apart from the dot's 6 by 6 box.
      const Box dot{sx - 3, sy - 3, sx + 3, sy + 3};
      EXPECT_TRUE(ink(marker, 0, height, &dot) == plain.shifted(c.tx, c.ty)) << text << ", align " << c.align;
      // A disc of radius 2 in the marker colour inside a black one of 3.
      XImage* image = XGetImage(d, session.work_pixmap, sx - 3, sy - 3, 6, 6, AllPlanes, ZPixmap);
      EXPECT_EQ(XGetPixel(image, 2, 2), marker);
      EXPECT_EQ(XGetPixel(image, 3, 3), marker);
      EXPECT_EQ(XGetPixel(image, 0, 3), session.black);
      EXPECT_EQ(XGetPixel(image, 5, 3), session.black);
      EXPECT_EQ(XGetPixel(image, 0, 0), ground);
      XDestroyImage(image);
    }
  }
  // On the far side of the globe: neither dot nor text.
  for (float lon : {120.0f, 180.0f}) {
    char text[] = "Ag";
    clear();
    draw_marker(session, view_frame, settings.proj, MarkerInfo{0, lon, text, MarkerAlignDefault});
    EXPECT_TRUE(ink(marker) == Box{}) << lon;
    EXPECT_TRUE(ink(session.black) == Box{}) << lon;
  }
}

TEST_F(OverlayTest, LabelLinesStandAtTheirCorner) {
  settings.wdth = width;
  settings.hght = height;
  Positions positions;
  positions.time = 946684800;
  positions.view_lat = -33.5;
  positions.view_lon = 12;
  positions.sun_lat = 20;
  positions.sun_lon = -151.25;
  const std::vector<std::string> lines = label_lines(positions);
  const int a = session.font->ascent, dsc = session.font->descent, line_height = a + dsc + 1;
  struct Case {
    int x, y, anchor;
  } cases[] = {
      {0, 0, LabelFromLeft | LabelFromTop},
      {-5, -5, 0},
      {7, -3, LabelFromLeft},
      {-2, 9, LabelFromTop},
  };
  for (const Case& c : cases) {
    x11.label_x = c.x;
    x11.label_y = c.y;
    x11.label_anchor = c.anchor;
    clear();
    draw_label(session, width, height, positions, x11);
    // Top of the first line's ascent, or bottom of the third's descent.
    const int top = (c.anchor & LabelFromTop) ? c.y : height + c.y - 3 * line_height + 1;
    for (int k = 0; k < 3; ++k) {
      const char* text = lines[k].c_str();
      const XCharStruct e = extent(text);
      // The ink starts at label_x, or ends at the right edge plus label_x.
      const int x = (c.anchor & LabelFromLeft) ? c.x - e.lbearing : width + c.x - e.rbearing;
      const int baseline = top + a + k * line_height;
      const Box expected = reference_ink(text).shifted(x, baseline);
      clear();
      draw_label(session, width, height, positions, x11);
      EXPECT_TRUE(ink(session.white, baseline - a, baseline + dsc) == expected)
          << "line " << k << " at " << c.x << "," << c.y << " anchor " << c.anchor;
    }
  }
  // Offsets far outside the picture draw nothing in it: the protocol's
  // 16-bit coordinates must not wrap them around.
  for (int offset : {65536 + 4, -65536 + 4}) {
    x11.label_x = x11.label_y = offset;
    x11.label_anchor = LabelFromLeft | LabelFromTop;
    clear();
    draw_label(session, width, height, positions, x11);
    EXPECT_TRUE(ink(session.white) == Box{}) << offset;
    EXPECT_TRUE(ink(session.black) == Box{}) << offset;
  }
}

}  // namespace
}  // namespace orbvis
