// The desktop picture where people run it: under compositing managers
// (xcompmgr, picom), handed over to and from the other wallpaper setters
// (feh, hsetroot, xsetroot), and on roots cut into RandR monitors with
// `xrandr --setmonitor`, including layouts that change while it runs.
//
// GoogleTest before the X headers: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_images.h"
#include "support/x11_pictures.h"
#include "support/xvfb_server.h"
#include "support/scratch_folder.h"

namespace {

using orbvis_test::Background;
using orbvis_test::drawable_exists;
using orbvis_test::eventually;
using orbvis_test::join;
using orbvis_test::on;
using orbvis_test::ppm_picture;
using orbvis_test::property_pixmap;
using orbvis_test::Rgb;
using orbvis_test::run_orbvis;
using orbvis_test::run_program;
using orbvis_test::RunOptions;
using orbvis_test::RunResult;
using orbvis_test::screen_rgb;
using orbvis_test::sleep_ms;
using orbvis_test::XvfbServer;

// A fixed moment in flat colours, which every screen of 24 bits shows
// exactly as the -ppm picture.
const std::vector<std::string> flat = {"-time", "946684800", "-nostars", "-nomarkers", "-noshade"};

// The part (x, y, w, h) of a picture `width` pixels wide.
std::vector<Rgb> crop(const std::vector<Rgb>& picture, int width, int x, int y, int w, int h) {
  std::vector<Rgb> out;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) out.push_back(picture[static_cast<std::size_t>(j) * width + i]);
  return out;
}

// Width, height and depth of a drawable.
struct Geometry {
  unsigned w = 0, h = 0, depth = 0;
};
// All 0 when `id` names nothing (any more): a running program may free the
// pixmap just after the test has read its id.
Geometry geometry(Display* d, Drawable id) {
  Window r = 0;
  int x = 0, y = 0;
  unsigned border = 0;
  Geometry g;
  XSync(d, False);
  const XErrorHandler before = XSetErrorHandler(orbvis_test::trap_error);
  if (!XGetGeometry(d, id, &r, &x, &y, &g.w, &g.h, &border, &g.depth)) g = Geometry{};
  XSync(d, False);
  XSetErrorHandler(before);
  return g;
}

// Clients the server holds, those retained after their connection closed
// among them.
int held_clients(Display* d) {
  int count = 0;
  XResClient* clients = nullptr;
  XResQueryClients(d, &count, &clients);
  if (clients) XFree(clients);
  return count;
}

TEST(Compositors, TheCompositedScreenShowsThePicture) {
  constexpr int w = 320, h = 240;
  struct Compositor {
    const char* program;
    std::vector<std::string> args;
  } compositors[] = {{"xcompmgr", {}}, {"picom", {"--backend", "xrender"}}};
  const std::vector<Rgb> expected = ppm_picture(flat, w, h);
  // A second moment, drawn while the compositor runs.
  std::vector<std::string> later = flat;
  later[1] = "946728000";
  const std::vector<Rgb> expected_later = ppm_picture(later, w, h);
  ASSERT_NE(expected, expected_later);
  for (const Compositor& c : compositors) {
    XvfbServer server("320x240x24");
    Display* d = server.display();
    Window root = DefaultRootWindow(d);
    // A compositor started after us finds the picture we left.
    RunResult r = run_orbvis(join({"-once"}, flat), on(server));
    ASSERT_EQ(r.status, 0) << r.err;
    Background compositor(c.program, c.args, on(server));
    const Atom cm = XInternAtom(d, "_NET_WM_CM_S0", False);
    ASSERT_TRUE(eventually([&] { return XGetSelectionOwner(d, cm) != None; })) << c.program << " did not start";

    // The composited screen, read as it is. xcompmgr answers a new
    // _XROOTPMAP_ID with a request it sends only when the next event wakes
    // it (on a desktop one always comes soon): a property of no meaning
    // on the root stands in for that event. With `plain`, the root's own
    // background is made black and exposed now and then first, so that
    // only a compositor that paints from _XROOTPMAP_ID shows the picture,
    // not what the server paints from the root's background.
    const Atom nudge = XInternAtom(d, "ORBVIS_TEST_NUDGE", False);
    int looks = 0;
    auto composited = [&](bool plain) {
      if (plain && looks++ % 10 == 0) {
        XSetWindowBackground(d, root, BlackPixel(d, DefaultScreen(d)));
        XClearArea(d, root, 0, 0, 0, 0, True);
      }
      const long value = 0;
      XChangeProperty(d, root, nudge, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&value), 1);
      return screen_rgb(d, root, 0, 0, w, h, false);
    };
    EXPECT_TRUE(eventually([&] { return composited(true) == expected; })) << c.program;

    // A picture drawn while it runs replaces that one on the screen.
    r = run_orbvis(join({"-once"}, later), on(server));
    ASSERT_EQ(r.status, 0) << r.err;
    looks = 0;
    EXPECT_TRUE(eventually([&] { return composited(true) == expected_later; })) << c.program;

    // A running loop: every redraw reaches the composited screen.
    Background loop(orbvis_test::orbvis_binary(),
                    {"-wait", "1", "-timewarp", "7200", "-nostars", "-nomarkers", "-noshade"}, on(server));
    std::vector<std::vector<Rgb>> seen = {composited(false)};
    eventually(
        [&] {
          std::vector<Rgb> now = composited(false);
          if (now != seen.back()) seen.push_back(now);
          return seen.size() >= 4;
        },
        15000);
    EXPECT_GE(seen.size(), 4u) << c.program << ": the screen did not follow the redraws";
  }
}

// The pixel values of a drawable.
std::vector<unsigned long> pixels_of(Display* d, Drawable id, int w, int h) {
  std::vector<unsigned long> out;
  XImage* image = XGetImage(d, id, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) return out;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.push_back(XGetPixel(image, i, j));
  XDestroyImage(image);
  return out;
}

TEST(WallpaperSetters, HandOverBothWaysWithoutPilingUpClients) {
  constexpr int w = 320, h = 240;
  // xsetroot hands the root over (kills the previous owner and names
  // itself) only on a screen with a colormap of its own.
  XvfbServer server("320x240x8");
  Display* d = server.display();
  Window root = DefaultRootWindow(d);
  const RunOptions env = on(server);

  // feh's own picture: a map of ours.
  const orbvis_test::ScratchFolder folder("wallpaper");
  RunResult map = run_orbvis({"-ppm", "-proj", "merc", "-size", "160,120", "-time", "946684800"});
  const std::string path = folder.write("map", map.out);

  struct Painter {
    const char* program;
    std::vector<std::string> args;
    bool esetroot;  // speaks the _XROOTPMAP_ID / ESETROOT_PMAP_ID convention
  } painters[] = {
      {"/usr/bin/feh", {"--bg-fill", path}, true},
      {"/usr/bin/hsetroot", {"-solid", "#804020"}, true},
      {"/usr/bin/xsetroot", {"-solid", "#804020"}, false},
  };
  unsigned long our_picture = 0;
  int held_after_first = -1;
  for (int run = 0; run < 10; ++run) {
    const Painter& p = painters[run % 3];
    ASSERT_EQ(run_program(p.program, p.args, env).status, 0) << p.program;
    if (our_picture) {
      EXPECT_FALSE(drawable_exists(d, our_picture)) << p.program << " after us: our picture is still held";
    }
    const unsigned long theirs = property_pixmap(d, root, "_XROOTPMAP_ID");
    if (p.esetroot) {
      ASSERT_NE(theirs, 0u) << p.program;
      ASSERT_TRUE(drawable_exists(d, theirs)) << p.program;
    }

    RunResult r = run_orbvis(join({"-once"}, flat), env);
    ASSERT_EQ(r.status, 0) << r.err;
    if (p.esetroot) {
      EXPECT_FALSE(drawable_exists(d, theirs)) << p.program << " before us: its picture is still held";
    }
    our_picture = property_pixmap(d, root, "_XROOTPMAP_ID");
    ASSERT_NE(our_picture, 0u);
    EXPECT_EQ(property_pixmap(d, root, "ESETROOT_PMAP_ID"), our_picture);
    const Geometry g = geometry(d, our_picture);
    EXPECT_EQ(g.w, static_cast<unsigned>(w));
    EXPECT_EQ(g.h, static_cast<unsigned>(h));
    EXPECT_EQ(g.depth, static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))));
    EXPECT_EQ(orbvis_test::grab_window(d, root).pixels, pixels_of(d, our_picture, w, h)) << "after " << p.program;

    const int held = held_clients(d);
    if (held_after_first < 0) held_after_first = held;
    EXPECT_LE(held, held_after_first) << "run " << run;
  }
}

// Whether two ids were made by the same client: the bits outside the
// server's resource mask are the client's.
bool same_client(Display* d, XID a, XID b) {
  int count = 0;
  XResClient* clients = nullptr;
  XResQueryClients(d, &count, &clients);
  const XID mask = count > 0 ? clients[0].resource_mask : 0;
  if (clients) XFree(clients);
  return mask != 0 && (a & ~mask) == (b & ~mask);
}

// hsetroot (as feh) kills our retained client by ESETROOT_PMAP_ID and
// leaves our _XSETROOT_ID behind; the next program that connects, here a
// compositor, is given our old client number. The next run leaves it be.
TEST(WallpaperSetters, AProgramGivenTheNumberOfAKilledRunIsLeftAlone) {
  XvfbServer server("320x240x24");
  Display* d = server.display();
  Window root = DefaultRootWindow(d);
  const RunOptions env = on(server);
  RunResult r = run_orbvis(join({"-once"}, flat), env);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run_program("/usr/bin/hsetroot", {"-solid", "#804020"}, env).status, 0);
  const unsigned long stale = orbvis_test::xsetroot_id(d, root);
  ASSERT_NE(stale, 0u);
  ASSERT_FALSE(drawable_exists(d, stale));

  Background compositor("xcompmgr", {}, env);
  const Atom cm = XInternAtom(d, "_NET_WM_CM_S0", False);
  ASSERT_TRUE(eventually([&] { return XGetSelectionOwner(d, cm) != None; })) << "xcompmgr did not start";
  const Window owner = XGetSelectionOwner(d, cm);
  ASSERT_TRUE(same_client(d, owner, stale)) << "the compositor did not get the killed run's number";

  r = run_orbvis(join({"-once"}, flat), env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "ignoring BadValue error from XKillClient()\n");
  EXPECT_EQ(XGetSelectionOwner(d, cm), owner) << "the compositor was killed";
}

// A picture file for feh: a map of ours, removed with the fixture.
struct PictureFile {
  orbvis_test::ScratchFolder folder{"wallpaper"};
  std::string path = folder.write(
      "map", run_orbvis({"-ppm", "-proj", "merc", "-size", "160,120", "-time", "946684800"}).out);
};

// The composited screen: a property of no meaning on the root wakes a
// compositor that waits for an event before it repaints.
std::vector<Rgb> composited(Display* d, int w, int h) {
  Window root = DefaultRootWindow(d);
  const long value = 0;
  XChangeProperty(d, root, XInternAtom(d, "ORBVIS_TEST_NUDGE", False), XA_INTEGER, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
  return screen_rgb(d, root, 0, 0, w, h, false);
}

// Told to end, a continuous run leaves its last picture on show as -once
// does (a compositor goes on painting it from _XROOTPMAP_ID), ends by the
// signal, and the next painter frees the picture.
TEST(WallpaperSetters, AContinuousRunEndedByASignalKeepsItsPicture) {
  constexpr int w = 320, h = 240;
  XvfbServer server("320x240x24");
  Display* d = server.display();
  Window root = DefaultRootWindow(d);
  const std::vector<Rgb> expected = ppm_picture(flat, w, h);
  Background compositor("picom", {"--backend", "xrender"}, on(server));
  const Atom cm = XInternAtom(d, "_NET_WM_CM_S0", False);
  ASSERT_TRUE(eventually([&] { return XGetSelectionOwner(d, cm) != None; })) << "picom did not start";
  unsigned long before = 0;
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    Background run(orbvis_test::orbvis_binary(), join({"-wait", "100"}, flat), on(server));
    unsigned long ours = 0;
    ASSERT_TRUE(eventually([&] {
      ours = property_pixmap(d, root, "_XROOTPMAP_ID");
      return ours != 0 && ours != before;
    }));
    if (before) {
      EXPECT_FALSE(drawable_exists(d, before)) << "the run before is still held";
    }
    const int status = run.end(signal_number);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(property_pixmap(d, root, "_XROOTPMAP_ID"), ours);
    EXPECT_EQ(property_pixmap(d, root, "ESETROOT_PMAP_ID"), ours);
    EXPECT_TRUE(drawable_exists(d, ours));
    EXPECT_TRUE(eventually([&] { return composited(d, w, h) == expected; })) << "the screen lost the picture";
    before = ours;
  }
  PictureFile file;
  ASSERT_EQ(run_program("/usr/bin/feh", {"--bg-fill", file.path}, on(server)).status, 0);
  EXPECT_FALSE(drawable_exists(d, before)) << "feh did not free the last picture";
}

// A painter that comes while a continuous run goes on kills its client by
// the conventions; the run sees a display that still takes connections and
// ends with one line of its own and status 0, not with Xlib's report of a
// broken connection. A server that goes away is a failure.
TEST(WallpaperSetters, APainterTakesTheBackgroundOverFromAContinuousRun) {
  PictureFile file;
  const orbvis_test::ScratchFolder logs("stderr");
  const std::string log = logs.write("stderr", "");
  auto logged = [&] {
    std::string text;
    if (std::FILE* f = std::fopen(log.c_str(), "r")) {
      for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
      std::fclose(f);
    }
    return text;
  };
  // xsetroot kills the owner named in _XSETROOT_ID only on a screen with a
  // colour map of its own.
  struct Painter {
    std::string program;
    std::vector<std::string> args;
    const char* screen;
  } painters[] = {
      {"/usr/bin/feh", {"--bg-fill", file.path}, "320x240x24"},
      {"/usr/bin/hsetroot", {"-solid", "#804020"}, "320x240x24"},
      {"/usr/bin/xsetroot", {"-solid", "#804020"}, "320x240x8"},
      {orbvis_test::orbvis_binary(), join({"-once"}, flat), "320x240x24"},
  };
  for (const Painter& p : painters) {
    SCOPED_TRACE(p.program);
    XvfbServer server(p.screen);
    Display* d = server.display();
    Window root = DefaultRootWindow(d);
    RunOptions options = on(server);
    options.stderr_file = log;
    Background run(orbvis_test::orbvis_binary(), join({"-wait", "100"}, flat), options);
    ASSERT_TRUE(eventually([&] { return property_pixmap(d, root, "_XROOTPMAP_ID") != 0; }));
    RunResult r = run_program(p.program, p.args, on(server));
    ASSERT_EQ(r.status, 0) << r.err;
    const int status = run.wait_for_end(10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(logged(), "orbvis: the desktop background was taken over by another program\n");
  }

  XvfbServer server("320x240x24");
  RunOptions options = on(server);
  options.stderr_file = log;
  Background run(orbvis_test::orbvis_binary(), join({"-wait", "100"}, flat), options);
  ASSERT_TRUE(eventually([&] { return property_pixmap(server.display(), DefaultRootWindow(server.display()), "_XROOTPMAP_ID") != 0; }));
  const std::string display = server.name();
  server.stop();
  const int status = run.wait_for_end(10000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(logged(), "orbvis 1.1: fatal - lost the connection to the X server \"" + display + "\"\n\n");
}

// The server's monitors, as `xrandr --setmonitor` arguments: name,
// geometry ("W/MMxH/MM+X+Y") and output.
void set_monitors(const XvfbServer& server, const std::vector<std::vector<std::string>>& monitors) {
  for (const auto& m : monitors) {
    RunResult r = run_program("/usr/bin/xrandr", join({"--setmonitor"}, m), on(server));
    ASSERT_EQ(r.status, 0) << r.err;
  }
}

TEST(Monitors, OneWholePicturePerMonitor) {
  // Where a picture must show, with the arguments of the -ppm run that
  // makes it, and where the label's ink must stand, if anywhere.
  enum Label { NoLabel, TopLeft, BottomRight };
  struct Part {
    int x, y, w, h;
    std::vector<std::string> ppm;
    Label label = NoLabel;
  };
  struct Layout {
    const char* name;
    const char* screen;
    std::vector<std::vector<std::string>> monitors;
    std::vector<std::string> args;
    std::vector<Part> parts;  // everything else is black
  } layouts[] = {
      {"two of 1920x1080", "3840x1080x24",
       {{"LEFT", "1920/508x1080/286+0+0", "screen"}, {"RIGHT", "1920/508x1080/286+1920+0", "none"}},
       {},
       {{0, 0, 1920, 1080, {}}, {1920, 0, 1920, 1080, {}}}},
      {"-span", "3840x1080x24",
       {{"LEFT", "1920/508x1080/286+0+0", "screen"}, {"RIGHT", "1920/508x1080/286+1920+0", "none"}},
       {"-span"},
       {{0, 0, 3840, 1080, {}}}},
      {"a map on RIGHT only", "3840x1080x24",
       {{"LEFT", "1920/508x1080/286+0+0", "screen"}, {"RIGHT", "1920/508x1080/286+1920+0", "none"}},
       {"-xrm", "orbvis.RIGHT.proj: merc"},
       {{0, 0, 1920, 1080, {}}, {1920, 0, 1920, 1080, {"-proj", "merc"}}}},
      {"unequal sizes", "3840x1080x24",
       {{"SMALL", "1280/338x1024/270+0+0", "screen"}, {"WIDE", "2560/677x1080/286+1280+0", "none"}},
       {},
       {{0, 0, 1280, 1024, {}}, {1280, 0, 2560, 1080, {}}}},
      {"a label in each monitor's own corner", "3840x1080x24",
       {{"LEFT", "1920/508x1080/286+0+0", "screen"}, {"RIGHT", "1920/508x1080/286+1920+0", "none"}},
       {"-label", "-xrm", "orbvis.LEFT.labelpos: +5+5"},
       {{0, 0, 1920, 1080, {}, TopLeft}, {1920, 0, 1920, 1080, {}, BottomRight}}},
      // One monitor: a picture of a size of its own is repeated over the
      // root from its corner, as the server tiles a background.
      {"a smaller picture on one monitor", "320x240x24", {}, {"-size", "160,120"},
       {{0, 0, 160, 120, {}}, {160, 0, 160, 120, {}}, {0, 120, 160, 120, {}}, {160, 120, 160, 120, {}}}},
  };
  for (const Layout& l : layouts) {
    XvfbServer server(l.screen);
    Display* d = server.display();
    Window root = DefaultRootWindow(d);
    const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
    set_monitors(server, l.monitors);
    RunResult r = run_orbvis(join(join({"-once"}, flat), l.args), on(server));
    ASSERT_EQ(r.status, 0) << l.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << l.name;
    const std::vector<Rgb> shown = screen_rgb(d, root, 0, 0, width, height);
    std::vector<bool> covered(shown.size(), false);
    for (const Part& p : l.parts) {
      const std::vector<Rgb> expected = ppm_picture(join(flat, p.ppm), p.w, p.h);
      const std::vector<Rgb> got = crop(shown, width, p.x, p.y, p.w, p.h);
      for (int j = 0; j < p.h; ++j)
        for (int i = 0; i < p.w; ++i) covered[static_cast<std::size_t>(p.y + j) * width + p.x + i] = true;
      if (p.label == NoLabel) {
        EXPECT_EQ(got, expected) << l.name << ": the picture at " << p.x << "," << p.y;
        continue;
      }
      // The label is the only difference, within its corner.
      int x0 = p.w, y0 = p.h, x1 = -1, y1 = -1;
      for (int j = 0; j < p.h; ++j)
        for (int i = 0; i < p.w; ++i)
          if (!(got[static_cast<std::size_t>(j) * p.w + i] == expected[static_cast<std::size_t>(j) * p.w + i])) {
            x0 = std::min(x0, i), y0 = std::min(y0, j), x1 = std::max(x1, i), y1 = std::max(y1, j);
          }
      ASSERT_GE(x1, 0) << l.name << ": no label at " << p.x << "," << p.y;
      if (p.label == TopLeft) {
        EXPECT_LE(x0, 10) << l.name;
        EXPECT_LE(y0, 10) << l.name;
        EXPECT_LT(x1, 300) << l.name;
        EXPECT_LT(y1, 80) << l.name;
      } else {
        EXPECT_GT(x0, p.w - 300) << l.name;
        EXPECT_GT(y0, p.h - 80) << l.name;
        EXPECT_GE(x1, p.w - 10) << l.name;
        EXPECT_GE(y1, p.h - 10) << l.name;
      }
    }
    bool black = true;
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (!covered[i] && !(shown[i] == Rgb{0, 0, 0})) black = false;
    EXPECT_TRUE(black) << l.name << ": the root outside the monitors is not black";
  }
}

TEST(Monitors, EachMonitorShowsTheSatellitesInItsProjection) {
  // The ISS with its track and footprint on a globe and a map side by
  // side: each monitor shows what one screen of its size shows alone.
  const std::string iss = std::string(orbvis_test::source_dir()) + "/tests/data/iss.tle";
  const std::vector<std::string> sats = join(flat, {"-pos", "fixed,-30,110", "-time", "1516503600",
                                                   "-satfile", iss, "-satellites", "ISS",
                                                   "-sattrack", "45", "-satfootprint"});
  const auto alone = [&](const std::vector<std::string>& extra) {
    XvfbServer server("640x480x24");
    RunResult r = run_orbvis(join(join({"-once"}, sats), extra), on(server));
    EXPECT_EQ(r.status, 0) << r.err;
    return screen_rgb(server.display(), DefaultRootWindow(server.display()), 0, 0, 640, 480);
  };
  const std::vector<Rgb> globe = alone({}), map = alone({"-proj", "cyl"});
  XvfbServer server("1280x480x24");
  set_monitors(server, {{"LEFT", "640/169x480/127+0+0", "screen"}, {"RIGHT", "640/169x480/127+640+0", "none"}});
  RunResult r = run_orbvis(join(join({"-once"}, sats), {"-xrm", "orbvis.RIGHT.proj: cyl"}), on(server));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Rgb> shown = screen_rgb(server.display(), DefaultRootWindow(server.display()), 0, 0, 1280, 480);
  EXPECT_TRUE(crop(shown, 1280, 0, 0, 640, 480) == globe);
  EXPECT_TRUE(crop(shown, 1280, 640, 0, 640, 480) == map);
  // And the satellite is on both: its red marker, its white lines.
  for (const std::vector<Rgb>* half : {&globe, &map}) {
    int red = 0, white = 0;
    for (const Rgb& p : *half) {
      red += p == Rgb{255, 0, 0};
      white += p == Rgb{255, 255, 255};
    }
    EXPECT_GT(red, 50);
    EXPECT_GT(white, 300);
  }
}

TEST(Monitors, ABadValueForOneMonitorIsRefused) {
  XvfbServer server("640x480x24");
  set_monitors(server, {{"LEFT", "320/85x480/127+0+0", "screen"}, {"RIGHT", "320/85x480/127+320+0", "none"}});
  RunResult r = run_orbvis(join({"-once", "-xrm", "orbvis.RIGHT.mag: 0"}, flat), on(server));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orbvis 1.1: fatal - viewing magnification must be positive\n\n");
}

// A resource of the whole run given for one monitor is said to be
// ignored, once, naming the entry as it was written.
TEST(Monitors, ARunLevelResourceForOneMonitorWarns) {
  XvfbServer server("640x480x24");
  set_monitors(server, {{"LEFT", "320/85x480/127+0+0", "screen"}, {"RIGHT", "320/85x480/127+320+0", "none"}});
  RunResult r = run_orbvis(join({"-once", "-xrm", "orbvis.RIGHT.wait: 5", "-xrm", "orbvis.RIGHT.proj: merc"}, flat),
                           on(server));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "orbvis 1.1: warning - orbvis.RIGHT.wait is ignored: that resource holds for the whole run, not one "
            "monitor\n");
}

// A continuous root run over two monitors outlives an image that cannot
// be read for a while: one warning naming it, the run goes on, and once
// the file is good the monitor that names it shows it. The months go by
// in seconds (-timewarp); only January's and July's images exist, and
// July's is broken at first.
TEST(Monitors, ARootLoopOutlivesABrokenImage) {
  XvfbServer server("640x480x24");
  set_monitors(server, {{"LEFT", "320/85x480/127+0+0", "screen"}, {"RIGHT", "320/85x480/127+320+0", "none"}});
  const orbvis_test::ScratchFolder folder("months");
  const std::string& dir = folder.path();
  std::vector<unsigned char> red(64 * 32 * 3, 0), blue(64 * 32 * 3, 0);
  for (std::size_t i = 0; i < red.size(); i += 3) red[i] = blue[i + 2] = 255;
  ASSERT_TRUE(orbvis::write_test_png(dir + "/m01.png", 64, 32, red));
  if (std::FILE* f = std::fopen((dir + "/m07.png").c_str(), "w")) {
    std::fputs("broken", f);
    std::fclose(f);
  }
  const std::string errors = dir + "/errors";
  Background loop("/bin/sh",
                  {"-c", "f=$1; shift; exec \"$0\" \"$@\" 2> \"$f\"", orbvis_test::orbvis_binary(), errors, "-root", "-wait",
                   "0", "-timewarp", "1e7", "-nostars", "-noshade", "-xrm", "orbvis.RIGHT.daymap: " + dir + "/m%m.png"},
                  on(server));
  auto log = [&] {
    std::string text;
    if (std::FILE* f = std::fopen(errors.c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
      std::fclose(f);
    }
    return text;
  };
  const std::string warning = "orbvis 1.1: warning - cannot read -daymap image " + dir +
                              "/m07.png (not a PNG or JPEG image) (the last picture stays; trying again at the "
                              "next interval)\n";
  EXPECT_TRUE(eventually([&] { return log().find(warning) != std::string::npos; }, 10000)) << log();
  ASSERT_TRUE(orbvis::write_test_png(dir + "/m07.png", 64, 32, blue));
  // The right monitor's globe centre turns blue; the run goes on.
  Display* d = server.display();
  EXPECT_TRUE(eventually(
      [&] {
        const std::vector<Rgb> centre = screen_rgb(d, DefaultRootWindow(d), 480, 240, 1, 1);
        return centre[0].b > 200 && centre[0].r < 50;
      },
      10000));
  EXPECT_TRUE(loop.running());
  EXPECT_EQ(log().find("fatal"), std::string::npos) << log();
}

// While the program runs: monitors added and removed, and the root made
// smaller, are drawn within a few seconds, with a short wait and a long one.
TEST(Monitors, LayoutChangesShowWhileItRuns) {
  const std::vector<Rgb> whole = ppm_picture(flat, 1280, 480);
  const std::vector<Rgb> half = ppm_picture(flat, 640, 480);
  const std::vector<Rgb> small = ppm_picture(flat, 320, 240);
  for (const char* wait : {"1", "600"}) {
    XvfbServer server("1280x480x24");
    Display* d = server.display();
    Window root = DefaultRootWindow(d);
    Background run(orbvis_test::orbvis_binary(), join({"-wait", wait}, flat), on(server));
    ASSERT_TRUE(eventually([&] { return screen_rgb(d, root, 0, 0, 1280, 480) == whole; })) << "-wait " << wait;

    set_monitors(server, {{"LEFT", "640/169x480/127+0+0", "screen"}, {"RIGHT", "640/169x480/127+640+0", "none"}});
    EXPECT_TRUE(eventually([&] {
      return screen_rgb(d, root, 0, 0, 640, 480) == half && screen_rgb(d, root, 640, 0, 640, 480) == half;
    })) << "-wait " << wait << ": two monitors";

    run_program("/usr/bin/xrandr", {"--delmonitor", "RIGHT"}, on(server));
    run_program("/usr/bin/xrandr", {"--delmonitor", "LEFT"}, on(server));
    EXPECT_TRUE(eventually([&] { return screen_rgb(d, root, 0, 0, 1280, 480) == whole; }))
        << "-wait " << wait << ": one monitor again";

    // A smaller screen: a new pixmap of its size, no cut-off old picture.
    run_program("/usr/bin/xrandr", {"--fb", "320x240"}, on(server));
    EXPECT_TRUE(eventually([&] {
      const unsigned long p = property_pixmap(d, root, "_XROOTPMAP_ID");
      return p && geometry(d, p).w == 320 && screen_rgb(d, root, 0, 0, 320, 240) == small;
    })) << "-wait " << wait << ": smaller root";
    EXPECT_TRUE(run.running());
  }
}

}  // namespace
