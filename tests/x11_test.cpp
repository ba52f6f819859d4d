// The X11 mode of the built program against private X servers of several
// depths: the pictures it leaves on the root (or a virtual root, or its
// own window), the root hand-over with xsetroot, markers and the label,
// resource messages, and the refresh loop.
//
// GoogleTest before the X headers: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/message_text.h"
#include "support/run_program.h"
#include "support/x11_pictures.h"
#include "support/xvfb_server.h"
#include "support/test_images.h"
#include "support/scratch_folder.h"

namespace {

using orbvis_test::drawable_exists;
using orbvis_test::eventually;
using orbvis_test::grab_window;
using orbvis_test::run_orbvis;
using orbvis_test::run_program;
using orbvis_test::RunOptions;
using orbvis_test::RunResult;
using orbvis_test::WindowPixels;
using orbvis_test::XvfbServer;
using orbvis_test::xsetroot_id;
using orbvis_test::warning;
using orbvis_test::join;
using orbvis_test::on;
using orbvis_test::ppm_picture;
using orbvis_test::Rgb;
using orbvis_test::sleep_ms;

// A fixed moment and a plain picture: no random stars, no markers.
const std::vector<std::string> plain = {"-time", "946684800", "-nostars", "-nomarkers"};

// The picture of a -gif run (the same colour dither), as RGB triples.
std::vector<Rgb> gif_picture(const std::vector<std::string>& args, int w, int h) {
  RunResult r = run_orbvis(join({"-gif", "-size", std::to_string(w) + "," + std::to_string(h)}, args));
  EXPECT_EQ(r.status, 0) << r.err;
  struct Source {
    const std::string* data;
    std::size_t pos;
  } src{&r.out, 0};
  auto reader = [](GifFileType* f, GifByteType* buf, int n) -> int {
    auto* s = static_cast<Source*>(f->UserData);
    int k = static_cast<int>(std::min<std::size_t>(n, s->data->size() - s->pos));
    std::memcpy(buf, s->data->data() + s->pos, k);
    s->pos += k;
    return k;
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&src, reader, &error);
  std::vector<Rgb> px;
  if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    ADD_FAILURE() << "unreadable GIF";
    return px;
  }
  const SavedImage& im = gif->SavedImages[0];
  const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
  for (int i = 0; i < w * h; ++i) {
    const GifColorType& c = map->Colors[im.RasterBits[i]];
    px.push_back({c.Red, c.Green, c.Blue});
  }
  DGifCloseFile(gif, &error);
  return px;
}

// The colours a window shows, through the server's colormap.
std::vector<Rgb> window_colours(Display* d, Window w) {
  WindowPixels p = grab_window(d, w);
  std::vector<XColor> cells(p.pixels.size());
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i].pixel = p.pixels[i];
  XQueryColors(d, DefaultColormap(d, DefaultScreen(d)), cells.data(), static_cast<int>(cells.size()));
  std::vector<Rgb> out;
  for (const XColor& c : cells) out.push_back({c.red >> 8, c.green >> 8, c.blue >> 8});
  return out;
}

// Largest per-component difference between two pictures.
int max_difference(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
  EXPECT_EQ(a.size(), b.size());
  int worst = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    worst = std::max({worst, std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g), std::abs(a[i].b - b[i].b)});
  return worst;
}

// A run of the program in the background, ended by the test.
struct OrbvisBackground : orbvis_test::Background {
  OrbvisBackground(const std::vector<std::string>& args, const RunOptions& options)
      : Background(orbvis_test::orbvis_binary(), args, options) {}
};

constexpr int W = 320, H = 240;

TEST(X11Mode, VersionMarkerDumpAndLeftoverWords) {
  XvfbServer server("320x240x24");
  RunResult v = run_orbvis({"-version"}, on(server));
  EXPECT_EQ(v.status, 0);
  EXPECT_NE(v.err.find("This is orbvis version 1.1."), std::string::npos) << v.err;

  RunResult m = run_orbvis({"-showmarkers"}, on(server));
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(m.out.rfind("# orbvis marker data from \"built-in\"", 0), 0u) << m.out.substr(0, 200);

  // A word the toolkit leaves over is named before the usage text.
  RunResult u = run_orbvis({"-once", "stray"}, on(server));
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.err.find("\nunexpected argument stray\nusage: "), std::string::npos) << u.err;
  u = run_orbvis({"-bogus", "-once"}, on(server));
  EXPECT_NE(u.err.find("\nunknown option -bogus\nusage: "), std::string::npos) << u.err;

  // --help and --version answer on standard output before the toolkit
  // starts.
  RunResult h = run_orbvis({"-once", "--help"}, on(server));
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.err, "");
  EXPECT_NE(h.out.find("\n  -xrm resource_line "), std::string::npos) << h.out;
  v = run_orbvis({"--version", "-once"}, on(server));
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("\nThis is orbvis version 1.1.\n", 0), 0u) << v.out;
}

// On a machine with no display the banner and the marker list still work,
// and anything else ends with a message that says which display failed.
TEST(X11Mode, WithoutADisplay) {
  RunOptions none;
  none.unset_env = {"DISPLAY"};

  RunResult v = run_orbvis({"-version"}, none);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.err, "\nThis is orbvis version 1.1.\n(Home page URL: https://github.com/orbvis/orbvis)\n\n");
  EXPECT_EQ(v.out, "");

  RunResult m = run_orbvis({"-nomarkers", "-showmarkers"}, none);
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(m.out.rfind("# orbvis marker data from \"built-in\":\n", 0), 0u);

  // Words that are no option get the usage text, as with a display, and
  // the toolkit's own options are known.
  RunResult h = run_orbvis({"-bogus"}, none);
  EXPECT_EQ(h.status, 1);
  EXPECT_NE(h.err.find("\nunknown option -bogus\nusage: "), std::string::npos) << h.err;
  RunResult k = run_orbvis({"-bg", "red", "-xrm", "*grid: on", "-iconic", "-version"}, none);
  EXPECT_EQ(k.status, 0) << k.err;

  // "-version" as the argument of "-title" is a title, not a request.
  RunResult t = run_orbvis({"-title", "-version"}, none);
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.err,
            "orbvis 1.1: fatal - unable to open display (DISPLAY is not set and no -display was "
            "given)\n\n");

  RunOptions bad;
  bad.extra_env = {"DISPLAY=:9999"};
  RunResult d = run_orbvis({"-once"}, bad);
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.err, "orbvis 1.1: fatal - unable to open display \":9999\"\n\n");
  RunResult o = run_orbvis({"-display", ":9998", "-once"}, none);
  EXPECT_EQ(o.err, "orbvis 1.1: fatal - unable to open display \":9998\"\n\n");
  EXPECT_EQ(o.out, "");
}

// What the loader did in one run (LD_DEBUG of files and bindings): the
// lines of every file it wrote.
std::string loader_log(const std::vector<std::string>& args, RunOptions options, RunResult& result) {
  const orbvis_test::ScratchFolder folder("loader");
  options.extra_env.push_back("LD_DEBUG=files,bindings");
  options.extra_env.push_back("LD_DEBUG_OUTPUT=" + folder.path() + "/log");
  result = run_orbvis(args, options);
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    log += orbvis::file_bytes(entry.path().string());
  return log;
}

// The screen modes' module calls the C++ runtime of the program, which
// holds it and exports it, and loads none of its own: the pictures on the
// screen and the exceptions that end a run inside the module (a display
// that does not answer) go through one heap, one table of caught
// exceptions, one set of type descriptions.
TEST(ScreenModule, OneCxxRuntimeInTheProcess) {
  XvfbServer server("320x240x24");
  RunResult drawn, failed;
  const std::string drawing = loader_log({"-once", "-markers", "-label"}, on(server), drawn);
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  RunOptions bad;
  bad.extra_env = {"DISPLAY=:9999"};
  const std::string failing = loader_log({"-once"}, bad, failed);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "orbvis 1.1: fatal - unable to open display \":9999\"\n\n");
  for (const std::string* log : {&drawing, &failing}) {
    EXPECT_NE(log->find("orbvis-screens.so"), std::string::npos) << "the module was not loaded";
#ifdef ORBVIS_STATIC_CXX_RUNTIME
    EXPECT_EQ(log->find("libstdc++"), std::string::npos) << "a second C++ runtime was loaded";
#endif
  }
#ifdef ORBVIS_STATIC_CXX_RUNTIME
  const std::string program = std::string(" to ") + orbvis_test::orbvis_binary() + " [0]: normal symbol `";
  for (const char* symbol : {"__cxa_throw'", "__cxa_begin_catch'", "__gxx_personality_v0'"})
    EXPECT_NE(failing.find("orbvis-screens.so [0]" + program + symbol), std::string::npos) << symbol;
  EXPECT_NE(drawing.find("orbvis-screens.so [0]" + program + "_Znwm'"), std::string::npos);
#endif
}

TEST(X11Mode, ResourceValuesAreChecked) {
  XvfbServer server("320x240x24");
  struct Case {
    std::vector<std::string> args;
    const char* expected;  // on standard error
    const char* absent;    // must not be on standard error
  } cases[] = {
      {{"-xrm", "*shade: 1"}, "orbvis: Shade must be boolean, not 1.\n", nullptr},
      {{"-xrm", "*shade: YES"}, nullptr, "must be boolean"},
      {{"-xrm", "*shade: On"}, nullptr, "must be boolean"},
      {{"-xrm", "*wait:  42 "}, nullptr, "must be a number"},
  };
  for (const Case& c : cases) {
    // A failing check afterwards ends the run before anything is drawn.
    RunResult r = run_orbvis(join(c.args, {"-ncolors", "2"}), on(server));
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_NE(r.err.find("fatal - arg to -ncolors must be between 4 and 1024"), std::string::npos) << r.err;
    if (c.expected) {
      EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.args.back() << ": " << r.err;
    }
    if (c.absent) {
      EXPECT_EQ(r.err.find(c.absent), std::string::npos) << c.args.back() << ": " << r.err;
    }
  }
  struct Fatal {
    std::vector<std::string> args;
    const char* message;
  } fatals[] = {
      {{"-time", "253402300800"}, "arg to -time must be between -12212553600 and 253402300799"},
      {{"-xrm", "*time: -99999999999999999999"}, "arg to -time must be between -12212553600 and 253402300799"},
      {{"-mag", "nan"}, "arg to -mag must be a finite number"},
      {{"-gamma", "0"}, "arg to -gamma must be positive"},
      // Numbers are read as on the command line, with its message.
      {{"-wait", "42x"}, "arg to -wait must be a number"},
      {{"-xrm", "*gamma: 2x"}, "arg to -gamma must be a number"},
      {{"-time", "2026-02-30"},
       "arg to -time must be seconds since 1970 or a date (YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM])"},
  };
  for (const Fatal& f : fatals) {
    RunResult r = run_orbvis(join(f.args, {"-once"}), on(server));
    EXPECT_EQ(r.status, 1) << f.args.back();
    EXPECT_NE(r.err.find(std::string("fatal - ") + f.message), std::string::npos) << r.err;
  }
}

// Entries that name nothing the program reads warn, once, and the run
// goes on; -time takes an offset and two dashes; a typed option gets its
// hint on a display too.
TEST(X11Mode, ResourceNamesTypingErrorsAndSpellings) {
  XvfbServer server("320x240x24");
  RunResult r = run_orbvis({"-once", "-xrm", "*prj: merc", "-xrm", "orbvis.RIGTH.proj: merc",
                            "-xrm", "orbvis.RIGTH.proj: merc", "--time", "2026-12-22T13:00+01:00",
                            "-seed", "3"},
                           on(server));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, warning("resource orbvis.RIGTH.proj names no monitor (the only monitor is screen)") +
                       warning("unknown resource *prj (did you mean *proj?)"));
  const std::vector<Rgb> offset = orbvis_test::screen_rgb(server.display(), DefaultRootWindow(server.display()), 0, 0, 320, 240);
  r = run_orbvis({"-once", "-time", "2026-12-22T12:00Z", "-seed", "3"}, on(server));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(offset == orbvis_test::screen_rgb(server.display(), DefaultRootWindow(server.display()), 0, 0, 320, 240));
  r = run_orbvis({"-once", "-pnj"}, on(server));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\nunknown option -pnj (did you mean -png?)\nusage: "), std::string::npos) << r.err;
}

// The resource file ($XDG_CONFIG_HOME/orbvis/resources) lies under the
// server's resources (RESOURCE_MANAGER, as xrdb sets it) and the command
// line, and over the built-in values.
TEST(X11Mode, ResourceFileLiesUnderTheServersResources) {
  XvfbServer server("320x240x24");
  Display* d = server.display();
  Window root = DefaultRootWindow(d);
  const orbvis_test::ScratchFolder folder("config");
  const std::string config = folder.path();
  ASSERT_EQ(run_program("/bin/mkdir", {config + "/orbvis"}).status, 0);
  FILE* file = std::fopen((config + "/orbvis/resources").c_str(), "w");
  ASSERT_TRUE(file);
  // "*shade" is also a fallback line: the file's wins over it.
  std::fputs("orbvis.proj: merc\n*shade: off\n", file);
  std::fclose(file);
  RunOptions options = on(server);
  options.extra_env.push_back("XDG_CONFIG_HOME=" + config);
  const std::vector<std::string> flat = join({"-noshade"}, plain);

  RunResult r = run_orbvis(join({"-once"}, plain), options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(window_colours(d, root), ppm_picture(join({"-proj", "merc"}, flat), W, H)) << "the file";

  const std::string server_lines = "orbvis.proj: cyl\n";
  XChangeProperty(d, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(server_lines.data()), static_cast<int>(server_lines.size()));
  XSync(d, False);
  r = run_orbvis(join({"-once"}, plain), options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(window_colours(d, root), ppm_picture(join({"-proj", "cyl"}, flat), W, H)) << "the server's";

  r = run_orbvis(join({"-once", "-proj", "orth"}, plain), options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(window_colours(d, root), ppm_picture(flat, W, H)) << "the command line";
  run_program("/bin/rm", {"-rf", config});
}

TEST(X11Mode, TrueColorRootShowsTheRenderedPicture) {
  XvfbServer server("320x240x24");
  Display* d = server.display();
  Window root = DefaultRootWindow(d);

  RunResult r = run_orbvis(join({"-once", "-noshade"}, plain), on(server));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(window_colours(d, root), ppm_picture(join({"-noshade"}, plain), W, H));

  // Shaded, the picture is the 64-colour dither that GIF mode makes too.
  r = run_orbvis(join({"-once"}, plain), on(server));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Rgb> shown = window_colours(d, root);
  EXPECT_EQ(shown, gif_picture(join({"-ncolors", "64"}, plain), W, H));
  EXPECT_LE(max_difference(shown, ppm_picture(plain, W, H)), 64);
}

// Every screen shows the picture as closely as its colour resolution
// allows: the shaded picture as the 64-colour dither that GIF mode makes
// too, a picture coloured from an image as the file modes make it; screens
// of 8 bits per pixel refuse images.
TEST(X11Mode, OtherDepthsShowThePictureTheyCan) {
  std::vector<unsigned char> rgb(64 * 32 * 3);
  for (std::size_t i = 0; i < rgb.size(); i++) rgb[i] = static_cast<unsigned char>(i * 7 % 251);
  const std::string image = orbvis::test_image_dir() + "/x11-day.png";
  ASSERT_TRUE(orbvis::write_test_png(image, 64, 32, rgb));
  const std::vector<std::string> textured = join({"-daymap", image}, plain);
  const std::vector<Rgb> dithered = gif_picture(join({"-ncolors", "64"}, plain), W, H);
  const std::vector<Rgb> from_image = ppm_picture(textured, W, H);
  struct Case {
    const char* screen;
    const std::vector<std::string>& args;
    const std::vector<Rgb>& want;
    int tolerance;  // per component, from the screen's colour resolution
  } cases[] = {
      {"320x240x16", plain, dithered, 8},
      {"320x240x8", plain, dithered, 1},
      {"320x240x24", textured, from_image, 0},
      {"320x240x16", textured, from_image, 8},
  };
  for (const Case& c : cases) {
    XvfbServer server(c.screen);
    Display* d = server.display();
    RunResult r = run_orbvis(join({"-once"}, c.args), on(server));
    ASSERT_EQ(r.status, 0) << c.screen << ": " << r.err;
    EXPECT_LE(max_difference(window_colours(d, DefaultRootWindow(d)), c.want), c.tolerance)
        << c.screen << (&c.args == &textured ? " with -daymap" : "");
  }
  XvfbServer server("320x240x8");
  RunResult r = run_orbvis(join({"-once"}, textured), on(server));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, orbvis_test::fatal("-daymap not supported on screens of 8 bits per pixel or fewer"));
}

TEST(X11Mode, OneBitScreenShowsTheMonochromeDither) {
  std::unique_ptr<XvfbServer> started;
  try {
    started = std::make_unique<XvfbServer>("320x240x1");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "this Xvfb offers no screen of depth 1";
  }
  XvfbServer& server = *started;
  Display* d = server.display();
  RunResult r = run_orbvis(join({"-once"}, plain), on(server));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Rgb> shown = window_colours(d, DefaultRootWindow(d));
  std::vector<Rgb> ppm = ppm_picture(plain, W, H);
  // Only black and white; space stays black; the lit globe has white in
  // about the share of its brightness.
  double white = 0, bright = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    ASSERT_TRUE(shown[i] == (Rgb{0, 0, 0}) || shown[i] == (Rgb{255, 255, 255}));
    white += shown[i].r / 255.0;
    bright += (0.299 * ppm[i].r + 0.587 * ppm[i].g + 0.114 * ppm[i].b) / 255.0;
  }
  EXPECT_EQ(shown[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(shown.back(), (Rgb{0, 0, 0}));
  EXPECT_GT(white, 0);
  EXPECT_NEAR(white / shown.size(), bright / shown.size(), 0.05);
}

TEST(X11Mode, RootHandOverWithXsetroot) {
  // xsetroot keeps its colours, and names them in _XSETROOT_ID, only on a
  // PseudoColor screen.
  XvfbServer server("320x240x8");
  Display* d = server.display();
  Window root = DefaultRootWindow(d);
  RunOptions env = on(server);

  ASSERT_EQ(run_program("/usr/bin/xsetroot", {"-solid", "red"}, env).status, 0);
  unsigned long theirs = xsetroot_id(d, root);
  ASSERT_NE(theirs, 0u);
  ASSERT_TRUE(drawable_exists(d, theirs));

  // Each of our runs removes the previous owner and leaves its own id.
  unsigned long previous = theirs;
  for (int run = 0; run < 3; ++run) {
    RunResult r = run_orbvis(join({"-once"}, plain), env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    unsigned long ours = xsetroot_id(d, root);
    ASSERT_NE(ours, 0u);
    EXPECT_NE(ours, previous);
    EXPECT_FALSE(drawable_exists(d, previous)) << "run " << run << " left the previous owner alive";
    EXPECT_TRUE(drawable_exists(d, ours));
    previous = ours;
  }
  // The picture stays after we are gone.
  std::vector<Rgb> shown = window_colours(d, root);
  EXPECT_NE(shown[W * H / 2], (Rgb{255, 0, 0}));

  // And xsetroot removes ours.
  ASSERT_EQ(run_program("/usr/bin/xsetroot", {"-solid", "blue"}, env).status, 0);
  EXPECT_FALSE(drawable_exists(d, previous));
  EXPECT_NE(xsetroot_id(d, root), 0u);
}

// On a screen with a colour map the previous painter holds its colours
// until it is killed: runs whose colours differ, and together need more
// cells than the map has, each replace the one before.
TEST(X11Mode, PseudoColorRunsHandOverTheirColours) {
  XvfbServer server("320x240x8");
  Display* d = server.display();
  Window root = DefaultRootWindow(d);
  RunOptions env = on(server);
  unsigned long previous = 0;
  for (const char* gamma : {"1.0", "1.7", "1.3"}) {
    SCOPED_TRACE(gamma);
    RunResult r = run_orbvis(join({"-once", "-ncolors", "160", "-gamma", gamma}, plain), env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const unsigned long ours = xsetroot_id(d, root);
    EXPECT_NE(ours, previous);
    if (previous != 0) {
      EXPECT_FALSE(drawable_exists(d, previous));
    }
    previous = ours;
  }
}

// Pictures larger than an X server makes pixmaps, or than it can hold,
// end with a message before anything is drawn.
TEST(X11Mode, PictureLargerThanTheServerHolds) {
  XvfbServer server("320x240x24");
  // A server with little memory refuses a large pixmap with BadAlloc.
  XvfbServer small("320x240x24", {}, 1L << 30);
  struct Case {
    const XvfbServer* on;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {&server, {"-once", "-size", "2147483647,1"},
       "picture size must be at most 32767 by 32767 on an X display"},
      {&server, {"-once", "-size", "70000,10"},
       "picture size must be at most 32767 by 32767 on an X display"},
      {&small, {"-once", "-size", "20000,20000"},
       "the X server cannot hold a picture of 20000 by 20000 (BadAlloc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult r = run_orbvis(c.args, on(*c.on));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(std::string("orbvis 1.1: fatal - ") + c.message, 0), 0u) << r.err;
  }
}

TEST(X11Mode, StaleOrMistypedHandOverProperties) {
  XvfbServer server("320x240x24");
  Display* d = server.display();
  Window root = DefaultRootWindow(d);
  Atom atom = XInternAtom(d, "_XSETROOT_ID", False);

  // An id of client 100, which never connects here: 0x3ffffe is client 1's,
  // and that number can be the program's own connection when another
  // client has come and gone before it, which the hand-over leaves alone.
  unsigned long stale = 0x0c9ffffe;
  XChangeProperty(d, root, atom, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&stale), 1);
  XSync(d, False);
  RunResult r = run_orbvis(join({"-once"}, plain), on(server));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("ignoring BadValue error from XKillClient()\n"), std::string::npos) << r.err;
  EXPECT_NE(xsetroot_id(d, root), stale);

  // Our own pixmap, named with the wrong type: warned about, not killed.
  unsigned long mine = XCreatePixmap(d, root, 1, 1, 1);
  XChangeProperty(d, root, atom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&mine), 1);
  XSync(d, False);
  r = run_orbvis(join({"-once"}, plain), on(server));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("orbvis: warning: invalid format encountered for property _XSETROOT_ID\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(drawable_exists(d, mine));
}

TEST(X11Mode, VirtualRootGetsThePicture) {
  XvfbServer server("320x240x24");
  Display* d = server.display();
  Window root = DefaultRootWindow(d);
  Window vroot = XCreateSimpleWindow(d, root, 0, 0, W, H, 0, 0, 0);
  unsigned long id = vroot;
  XChangeProperty(d, vroot, XInternAtom(d, "__SWM_VROOT", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&id), 1);
  XMapWindow(d, vroot);
  XSync(d, False);

  RunResult r = run_orbvis(join({"-once", "-noshade"}, plain), on(server));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(window_colours(d, vroot), ppm_picture(join({"-noshade"}, plain), W, H));
  EXPECT_NE(xsetroot_id(d, vroot), 0u);
  EXPECT_EQ(xsetroot_id(d, root), 0u);
  // The wallpaper properties go with the painted window too.
  EXPECT_NE(orbvis_test::property_pixmap(d, vroot, "_XROOTPMAP_ID"), 0u);
  EXPECT_EQ(orbvis_test::property_pixmap(d, root, "_XROOTPMAP_ID"), 0u);
}

// The first top-level window called `title`, waiting for it to appear.
Window find_window(Display* d, const char* title) {
  for (int tries = 0; tries < 200; ++tries) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    XQueryTree(d, DefaultRootWindow(d), &r, &parent, &children, &n);
    for (unsigned i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(d, children[i], &name) && name) {
        if (std::strcmp(name, title) == 0) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    if (found) return found;
    sleep_ms(50);
  }
  return 0;
}

TEST(X11Mode, OwnWindowWithItsHints) {
  // Large enough for a 512 by 512 window, which must be on screen to be read.
  XvfbServer server("640x600x24");
  Display* d = server.display();
  struct Case {
    std::vector<std::string> args;
    int w, h;
    bool positioned;
    int x, y, gravity;
  } cases[] = {
      {{"-noroot", "-size", "300,200"}, 512, 512, false, 0, 0, 0},
      {{"-geometry", "300x200-10+20"}, 300, 200, true, 640 - 10 - 300 - 2, 20, NorthEastGravity},
      {{"-geometry", "100x80+4-6"}, 100, 80, true, 4, 600 - 6 - 80 - 2, SouthWestGravity},
  };
  int k = 0;
  for (const Case& c : cases) {
    std::string title = "orbvis test " + std::to_string(k++);
    OrbvisBackground run(join(join(c.args, {"-title", title, "-iconname", "icon " + title, "-wait", "100"}), plain),
                   on(server));
    Window w = find_window(d, title.c_str());
    ASSERT_NE(w, 0u) << title;
    XWindowAttributes attributes{};
    for (int tries = 0; tries < 100; ++tries, sleep_ms(50))
      if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable) break;
    ASSERT_EQ(attributes.map_state, IsViewable) << title;
    Window r = 0;
    int x = 0, y = 0;
    unsigned ww = 0, hh = 0, border = 0, depth = 0;
    XGetGeometry(d, w, &r, &x, &y, &ww, &hh, &border, &depth);
    EXPECT_EQ(static_cast<int>(ww), c.w) << title;
    EXPECT_EQ(static_cast<int>(hh), c.h) << title;
    EXPECT_EQ(border, 1u);

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, w, &hints, &supplied));
    EXPECT_EQ(hints.flags & (PSize | PMinSize | PMaxSize | PBaseSize), PSize | PMinSize | PMaxSize | PBaseSize);
    EXPECT_EQ(hints.min_width, c.w);
    EXPECT_EQ(hints.max_width, c.w);
    EXPECT_EQ(hints.max_height, c.h);
    EXPECT_EQ((hints.flags & (USPosition | PWinGravity)) != 0, c.positioned) << title;
    if (c.positioned) {
      EXPECT_EQ(x, c.x) << title;
      EXPECT_EQ(y, c.y) << title;
      EXPECT_EQ(hints.x, c.x);
      EXPECT_EQ(hints.y, c.y);
      EXPECT_EQ(hints.win_gravity, c.gravity) << title;
    }
    char* icon = nullptr;
    ASSERT_TRUE(XGetIconName(d, w, &icon));
    EXPECT_EQ(std::string(icon), "icon " + title);
    XFree(icon);

    // The picture arrives as the window's background.
    bool drawn = false;
    for (int tries = 0; tries < 100 && !drawn; ++tries, sleep_ms(50))
      for (const Rgb& p : window_colours(d, w)) drawn = drawn || p.g > 0 || p.b > 0;
    EXPECT_TRUE(drawn) << title;
  }
}

// Pixels that differ between two pictures, as a bounding box.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};
Box differences(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
  Box box;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (!(a[y * W + x] == b[y * W + x])) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
      }
  return box;
}

TEST(X11Mode, MarkersAndLabel) {
  XvfbServer server("320x240x24");
  Display* d = server.display();
  Window root = DefaultRootWindow(d);
  const std::vector<std::string> base = {"-once", "-noshade", "-time", "946684800", "-nostars"};
  auto shown = [&](const std::vector<std::string>& extra) {
    RunResult r = run_orbvis(join(base, extra), on(server));
    EXPECT_EQ(r.status, 0) << r.err;
    return window_colours(d, root);
  };
  const std::vector<Rgb> bare = shown({"-nomarkers"});

  // Red dots with black rims, and red text outlined in black.
  std::vector<Rgb> marked = shown({"-markers"});
  int red = 0;
  for (const Rgb& p : marked) red += p == Rgb{255, 0, 0};
  for (const Rgb& p : bare) EXPECT_NE(p, (Rgb{255, 0, 0}));
  EXPECT_GT(red, 50);

  // A marker file of one marker per alignment, at the centre of the view.
  const orbvis_test::ScratchFolder folder("markers");
  const std::string path = folder.write("markers", "0 0 \"A\"\n");
  const std::vector<Rgb> bare_fixed = shown({"-nomarkers", "-pos", "fixed 0 0"});
  Box dot = differences(bare_fixed, shown({"-markers", "-markerfile", path, "-pos", "fixed 0 0"}));
  ASSERT_FALSE(dot.empty());
  // Dot around the centre (160, 120), its text to the right.
  EXPECT_LE(dot.x0, 160 - 2);
  EXPECT_GE(dot.x1, 160 + 6);
  EXPECT_LE(dot.y0, 120 - 2);

  // The label at +0+0 stays in the top left corner; by default (-5-5) it
  // stands in the bottom right one.
  Box top_left = differences(bare, shown({"-nomarkers", "-label", "-labelpos", "+0+0"}));
  ASSERT_FALSE(top_left.empty());
  // The ink starts at column 0; the font's ascent (above that of these
  // glyphs) starts at row 0.
  EXPECT_EQ(top_left.x0, 0);
  EXPECT_LE(top_left.y0, 3);
  EXPECT_LT(top_left.x1, W / 2);
  EXPECT_LT(top_left.y1, H / 3);
  Box bottom_right = differences(bare, shown({"-nomarkers", "-label"}));
  ASSERT_FALSE(bottom_right.empty());
  EXPECT_GT(bottom_right.x0, W / 3);
  EXPECT_GT(bottom_right.y0, H / 2);
  EXPECT_LE(bottom_right.x1, W - 5);
  EXPECT_LE(bottom_right.y1, H - 5);
  EXPECT_GE(bottom_right.x1, W - 5 - 1);  // the outline reaches one pixel beyond the ink
}

TEST(X11Mode, RefreshLoopRedraws) {
  XvfbServer server("320x240x24");
  Display* d = server.display();
  const Window root = DefaultRootWindow(d);
  const std::vector<Rgb> bare = window_colours(d, root);
  OrbvisBackground run({"-wait", "1", "-timewarp", "100000", "-nostars", "-nomarkers", "-noshade"}, on(server));
  // A first picture, then another one in its place.
  std::vector<Rgb> first;
  ASSERT_TRUE(eventually([&] { return (first = window_colours(d, root)) != bare; }, 20000));
  EXPECT_TRUE(eventually([&] { return window_colours(d, root) != first; }, 20000));
}

}  // namespace
