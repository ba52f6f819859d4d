// The root hand-over (_XSETROOT_ID), the virtual root and the label's
// lines, against a private X server.
// GoogleTest before the X headers: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <cstdlib>
#include <ctime>

#include "driver/settings.h"
#include "support/xvfb_server.h"
#include "render/dither.h"
#include "x11/resources.h"
#include "x11/x11_state.h"

namespace orbvis {
namespace {

using orbvis_test::XvfbServer;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

int trapped_error = 0;
int trap_error(Display*, XErrorEvent* e) {
  trapped_error = e->error_code;
  return 0;
}

// Whether `id` still names a drawable on the server.
bool drawable_exists(Display* d, XID id) {
  XSync(d, False);
  trapped_error = 0;
  XErrorHandler old = XSetErrorHandler(trap_error);
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, b = 0, depth = 0;
  XGetGeometry(d, id, &root, &x, &y, &w, &h, &b, &depth);
  XSync(d, False);
  XSetErrorHandler(old);
  return trapped_error == 0;
}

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
    x_root = root;
    settings.progname = "orbvis";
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
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, w, XInternAtom(d, "_XSETROOT_ID", False), 0, 1, False, AnyPropertyType, &type,
                       &format, &items, &after, &data);
    if (data && value && items == 1) *value = reinterpret_cast<unsigned long*>(data)[0];
    if (data) XFree(data);
    return type;
  }
  static XvfbServer* server;
  Display* d = nullptr;
  Window root = 0;
};
XvfbServer* RootTest::server = nullptr;

TEST_F(RootTest, PreviousOwnerIsKilledAndThePropertyRemoved) {
  XID p = leave_retained_painter();
  ASSERT_TRUE(drawable_exists(d, p));
  CaptureStderr();
  kill_previous_owner(d, root);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_FALSE(drawable_exists(d, p));
  EXPECT_EQ(prop_type(root), static_cast<Atom>(None));
}

TEST_F(RootTest, StaleOwnerGivesOneLineAndNothingElse) {
  set_window_property(d, root, "_XSETROOT_ID", XA_PIXMAP, 32, 0x3ffffe, 1);
  XSync(d, False);
  trapped_error = 0;
  XErrorHandler old = XSetErrorHandler(trap_error);
  CaptureStderr();
  kill_previous_owner(d, root);
  XSync(d, False);
  EXPECT_EQ(GetCapturedStderr(), "ignoring BadValue error from XKillClient()\n");
  EXPECT_EQ(trapped_error, 0) << "the filtered error reached the previous handler";
  // The handler in force before the kill is back.
  EXPECT_EQ(XSetErrorHandler(old), trap_error);
}

TEST_F(RootTest, PropertiesOfTheWrongKindKillNothing) {
  // Our own pixmap under a WINDOW type: a warning, and we live on.
  Pixmap mine = XCreatePixmap(d, root, 1, 1, 1);
  set_window_property(d, root, "_XSETROOT_ID", XA_WINDOW, 32, mine, 1);
  CaptureStderr();
  kill_previous_owner(d, root);
  EXPECT_EQ(GetCapturedStderr(), "orbvis: warning: invalid format encountered for property _XSETROOT_ID\n");
  EXPECT_TRUE(drawable_exists(d, mine));

  // Text yields more than one item: silently left alone.
  Atom atom = XInternAtom(d, "_XSETROOT_ID", False);
  const unsigned char text[] = "abcdefgh";
  XChangeProperty(d, root, atom, XA_STRING, 8, PropModeReplace, text, 8);
  CaptureStderr();
  kill_previous_owner(d, root);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(prop_type(root), XA_STRING);

  // Two pixmap ids: one item read, more left over.
  unsigned long two[] = {mine, mine};
  XChangeProperty(d, root, atom, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(two), 2);
  CaptureStderr();
  kill_previous_owner(d, root);
  EXPECT_EQ(GetCapturedStderr(), "orbvis: warning: invalid format encountered for property _XSETROOT_ID\n");
  EXPECT_TRUE(drawable_exists(d, mine));

  // No property: nothing at all.
  XDeleteProperty(d, root, atom);
  CaptureStderr();
  kill_previous_owner(d, root);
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
  kill_previous_owner(d, root);
  EXPECT_FALSE(drawable_exists(d, id));
}

TEST_F(RootTest, VirtualRootStandsInForTheRoot) {
  EXPECT_EQ(find_virtual_root(d), root);
  Window plain = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
  Window vroot = XCreateSimpleWindow(d, root, 0, 0, 100, 100, 0, 0, 0);
  unsigned long id = vroot;
  XChangeProperty(d, vroot, XInternAtom(d, "__SWM_VROOT", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&id), 1);
  EXPECT_EQ(find_virtual_root(d), vroot);
  XDestroyWindow(d, vroot);
  XDestroyWindow(d, plain);
  EXPECT_EQ(find_virtual_root(d), root);
}

TEST(LabelLines, TimeViewAndSunWithTheirLetters) {
  const char* old_tz = std::getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  settings.current_time = 946684800;  // 2000-01-01 00:00 UTC
  settings.view_lat = -33.5;
  settings.view_lon = 0;
  settings.sun_lat = 0;
  settings.sun_lon = -151.25;
  std::vector<std::string> lines = label_lines();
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
    x11_settings.mono = true;
    x_display = d;
    x_visual = DefaultVisual(d, DefaultScreen(d));
    x_depth = 1;
    x_bpp = pixmap_bits_for_depth(1);
    ASSERT_EQ(x_bpp, 1);
    x_white = white;
    x_black = 1 - white;
    pels = {x_black, x_white};
    mono_prepare();
    x_work_pixmap = XCreatePixmap(d, root, width, 1, 1);
    x_gc = XCreateGC(d, x_work_pixmap, 0, nullptr);

    // Black, white, white, black, ... and white in the ninth column.
    const bool is_white[width] = {false, true, true, false, false, true, false, true, true};
    std::vector<uint8_t> row;
    for (bool w : is_white)
      for (int k = 0; k < 3; ++k) row.push_back(w ? 255 : 0);
    frame_begin();
    frame_row(row.data());
    frame_teardown();

    XImage* image = XGetImage(d, x_work_pixmap, 0, 0, width, 1, 1, ZPixmap);
    ASSERT_NE(image, nullptr);
    for (int i = 0; i < width; ++i)
      EXPECT_EQ(XGetPixel(image, i, 0), is_white[i] ? x_white : x_black) << "column " << i << ", white " << white;
    XDestroyImage(image);
    XFreeGC(d, x_gc);
    XFreePixmap(d, x_work_pixmap);
    mono_release();
  }
  x_display = nullptr;
}

}  // namespace
}  // namespace orbvis
