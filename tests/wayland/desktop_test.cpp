// The desktop picture on Wayland, under the real compositors: headless
// sway, driven by swaymsg and seen through grim, whose outputs must show
// exactly the -ppm pictures of their physical size; a nested sway whose
// outputs go away; and weston, which has no background layer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/test_images.h"
#include "support/wayland_session.h"

namespace {

using orbvis_test::Picture;
using orbvis_test::RunOptions;
using orbvis_test::WaylandSession;

// A fixed moment in flat colours, nothing drawn over it.
const std::vector<std::string> flat = {"-time", "946684800", "-nostars", "-nomarkers", "-noshade"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The -ppm picture of `args` at w x h, drawn by the test itself.
Picture ppm(const std::vector<std::string>& args, int w, int h) {
  RunOptions env;
  env.extra_env = {"TZ=UTC"};
  const auto r = orbvis_test::run_orbvis(
      with(args, {"-ppm", "-size", std::to_string(w) + "," + std::to_string(h)}), env);
  return orbvis_test::read_ppm(r.out, w, h);
}

std::string join(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

bool same(const Picture& a, const Picture& b) { return a.w == b.w && a.h == b.h && a.pixels == b.pixels; }

// Whether output `name` comes to show `want` within `ms`.
bool shows(const WaylandSession& s, const std::string& name, const Picture& want, int ms = 3000,
           const std::string& socket = "") {
  return WaylandSession::wait_for([&] { return same(s.grab(name, socket), want); }, ms);
}

#define SESSION_OR_SKIP(s) \
  if (!(s).skip_reason().empty()) GTEST_SKIP() << (s).skip_reason()

// Outputs of 1280x720 and of mode 1920x1080 at scale 2 each show their
// own whole picture in physical pixels, the second a map by the resource
// that names it; an output made while the program runs gets its picture,
// and a new mode is followed.
TEST(WaylandDesktop, EveryOutputShowsItsOwnPictureAndChangesAreFollowed) {
  WaylandSession s(WaylandSession::Sway, 2);
  SESSION_OR_SKIP(s);
  ASSERT_EQ(s.swaymsg({"output", "HEADLESS-2", "mode", "1920x1080", "pos", "1280", "0", "scale", "2"}).status, 0);
  s.write_resources("orbvis.HEADLESS-2.proj: merc\n");
  s.start(with({s.orbvis()}, with(flat, {"-wait", "1"})), {}, "orbvis.log");

  const Picture globe = ppm(flat, 1280, 720);
  EXPECT_TRUE(shows(s, "HEADLESS-1", globe));
  EXPECT_TRUE(shows(s, "HEADLESS-2", ppm(with(flat, {"-proj", "merc"}), 1920, 1080)));

  // A new output comes with a mode of sway's choosing.
  ASSERT_EQ(s.swaymsg({"create_output"}).status, 0);
  Picture made;
  ASSERT_TRUE(WaylandSession::wait_for([&] { return (made = s.grab("HEADLESS-3")).w > 0; }));
  EXPECT_TRUE(shows(s, "HEADLESS-3", ppm(flat, made.w, made.h)));
  ASSERT_EQ(s.swaymsg({"output", "HEADLESS-1", "mode", "1600x900"}).status, 0);
  const Picture wider = ppm(flat, 1600, 900);
  EXPECT_TRUE(shows(s, "HEADLESS-1", wider));
  // A new scale: the same physical pixels, the logical size halved.
  ASSERT_EQ(s.swaymsg({"output", "HEADLESS-1", "scale", "2"}).status, 0);
  EXPECT_TRUE(shows(s, "HEADLESS-1", wider));
  EXPECT_EQ(orbvis_test::read_whole_file(s.dir() + "/orbvis.log"), "");
}

// The label and the markers on an output of scale 2 cover twice the
// pixels in each direction that they cover at scale 1, and the rest of
// the picture stays the plain one.
TEST(WaylandDesktop, LabelAndMarkersGrowWithTheScale) {
  WaylandSession s(WaylandSession::Sway, 2);
  SESSION_OR_SKIP(s);
  ASSERT_EQ(s.swaymsg({"output", "HEADLESS-1", "mode", "1920x1080", "pos", "0", "0"}).status, 0);
  ASSERT_EQ(s.swaymsg({"output", "HEADLESS-2", "mode", "1920x1080", "pos", "1920", "0", "scale", "2"}).status, 0);
  // One marker, left of the middle and far from the label.
  s.make_user_file("markers", "10 -40 \"Marker\"\n");
  const std::vector<std::string> facing = with(flat, {"-pos", "fixed 0 0"});
  s.start(with({s.orbvis()}, with(facing, {"-label", "-markers", "-markerfile", s.dir() + "/markers"})), {},
          "orbvis.log");
  const Picture plain = ppm(facing, 1920, 1080);
  // Where a quarter of picture p, from (x0, y0), differs from the plain one.
  auto box = [&](const Picture& p, int x0, int y0) {
    Picture part, base;
    for (Picture* q : {&part, &base}) {
      q->w = 960;
      q->h = 540;
    }
    for (int y = y0; y < y0 + 540; ++y) {
      part.pixels.append(reinterpret_cast<const char*>(p.at(x0, y)), 3 * 960);
      base.pixels.append(reinterpret_cast<const char*>(plain.at(x0, y)), 3 * 960);
    }
    return orbvis_test::differences(part, base);
  };
  // Drawn at the output's new mode: the top right quarter is plain, the
  // rest is not.
  Picture at1, at2;
  auto drawn = [&](const std::string& name, Picture& out) {
    return WaylandSession::wait_for([&] {
      out = s.grab(name);
      return out.w == 1920 && out.h == 1080 && box(out, 960, 0).empty() &&
             !orbvis_test::differences(out, plain).empty();
    });
  };
  ASSERT_TRUE(drawn("HEADLESS-1", at1));
  ASSERT_TRUE(drawn("HEADLESS-2", at2));
  // The label is in the bottom right quarter, the marker in the middle one.
  for (const auto& [x0, y0] : {std::pair{960, 540}, std::pair{480, 270}}) {
    const auto one = box(at1, x0, y0), two = box(at2, x0, y0);
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    const int w1 = one.x1 - one.x0 + 1, h1 = one.y1 - one.y0 + 1;
    const int w2 = two.x1 - two.x0 + 1, h2 = two.y1 - two.y0 + 1;
    // Text of twice the size measures twice as much, give or take the
    // rounding of the glyphs.
    EXPECT_NEAR(w2, 2 * w1, 2 * w1 / 10 + 4) << x0 << "," << y0;
    EXPECT_NEAR(h2, 2 * h1, 2 * h1 / 10 + 4) << x0 << "," << y0;
  }
}

// A nested sway's outputs are windows of the first: closing one takes the
// output away. The program carries on, without a message, and the other
// output keeps its picture through the next redraws.
TEST(WaylandDesktop, AnOutputThatGoesAwayLosesItsSurfaceAlone) {
  WaylandSession s(WaylandSession::Sway, 1);
  SESSION_OR_SKIP(s);
  const int nested =
      s.start({"sway", "-c", s.dir() + "/config"},
              {"WLR_BACKENDS=wayland", "WLR_WL_OUTPUTS=2", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"},
              "nested.log");
  std::string inner_socket, inner_ipc;
  ASSERT_TRUE(WaylandSession::wait_for([&] {
    inner_socket = s.find_socket("wayland-", {s.socket()});
    inner_ipc = s.ipc_socket(nested);
    return !inner_socket.empty() && !inner_ipc.empty();
  })) << orbvis_test::read_whole_file(s.dir() + "/nested.log");
  const int run = s.start(with({s.orbvis()}, with(flat, {"-wait", "1"})), {"WAYLAND_DISPLAY=" + inner_socket},
                          "orbvis.log");
  // Each window's output is as large as sway's tiling makes it.
  auto size_of = [&](const std::string& name) {
    Picture p = s.grab(name, inner_socket);
    return std::pair{p.w, p.h};
  };
  ASSERT_TRUE(WaylandSession::wait_for([&] {
    const auto [w, h] = size_of("WL-2");
    return w > 0 && shows(s, "WL-2", ppm(flat, w, h), 200, inner_socket);
  }));
  ASSERT_EQ(s.swaymsg({"[title=\"wlroots - WL-2\"]", "kill"}).status, 0);
  // WL-1 now fills the first sway's output: a new size, a new picture.
  ASSERT_TRUE(WaylandSession::wait_for([&] { return s.grab("WL-2", inner_socket).w == 0; }));
  EXPECT_TRUE(WaylandSession::wait_for([&] {
    const auto [w, h] = size_of("WL-1");
    return w > 0 && shows(s, "WL-1", ppm(flat, w, h), 200, inner_socket);
  }));
  usleep(1500000);  // a redraw after the change
  const auto [w, h] = size_of("WL-1");
  EXPECT_TRUE(shows(s, "WL-1", ppm(flat, w, h), 200, inner_socket));
  const int status = s.end(run, SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(orbvis_test::read_whole_file(s.dir() + "/orbvis.log"), "");
}

// Told to end by any of the three signals, a run (continuous or -once,
// which keeps its picture until then) takes its surfaces away and ends by
// that signal.
TEST(WaylandDesktop, SignalsEndTheRunAndTakeThePictureAway) {
  WaylandSession s(WaylandSession::Sway, 1);
  SESSION_OR_SKIP(s);
  const Picture globe = ppm(flat, 1280, 720);
  const struct {
    int signal;
    std::vector<std::string> args;
  } cases[] = {{SIGTERM, {"-wait", "1"}}, {SIGINT, {"-once"}}, {SIGHUP, {"-wait", "100"}}};
  for (const auto& c : cases) {
    const int run = s.start(with({s.orbvis()}, with(flat, c.args)), {}, "orbvis.log");
    ASSERT_TRUE(shows(s, "HEADLESS-1", globe)) << strsignal(c.signal);
    if (c.args[0] == "-once") {
      usleep(1500000);
      EXPECT_TRUE(shows(s, "HEADLESS-1", globe, 200)) << "-once keeps the picture";
    }
    const int status = s.end(run, c.signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << strsignal(c.signal) << " " << status;
    EXPECT_TRUE(WaylandSession::wait_for([&] { return !same(s.grab("HEADLESS-1"), globe); }, 3000))
        << strsignal(c.signal);
  }
}

// -desktop auto takes the Wayland display that answers, but X11 when
// -display is given, for the own window, when asked, or when the Wayland
// display does not answer: without an X server those end with the
// display's message.
TEST(WaylandDesktop, AutoTakesWaylandUnlessX11IsAskedFor) {
  WaylandSession s(WaylandSession::Sway, 1);
  SESSION_OR_SKIP(s);
  const std::string no_display = "unable to open display (DISPLAY is not set and no -display was given)";
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string message;  // of the X11 front end; empty: the picture shows on Wayland
  } cases[] = {
      {{"-once"}, {}, ""},
      {{"-once", "-desktop", "auto"}, {}, ""},
      {{"-once", "-display", ":97"}, {}, "unable to open display \":97\""},
      {{"-once", "-geometry", "64x64"}, {}, no_display},
      {{"-once", "-desktop", "x11"}, {}, no_display},
      {{"-once"}, {"WAYLAND_DISPLAY=no-such-socket"}, no_display},
  };
  const Picture globe = ppm(flat, 1280, 720);
  // A mistyped resource and one for an output that is not there warn, as
  // on a display, and the picture shows all the same.
  {
    const int run = s.start(with({s.orbvis()}, with(flat, {"-once", "-xrm", "*prj: merc", "-xrm",
                                                              "orbvis.DP-9.proj: merc"})),
                            {}, "warnings.log");
    EXPECT_TRUE(shows(s, "HEADLESS-1", globe));
    EXPECT_EQ(orbvis_test::read_whole_file(s.dir() + "/warnings.log"),
              "orbvis 1.1: warning - resource orbvis.DP-9.proj names no output (the only output is "
              "HEADLESS-1)\n"
              "orbvis 1.1: warning - unknown resource *prj (did you mean *proj?)\n");
    s.end(run, SIGTERM);
  }
  for (const auto& c : cases) {
    const std::string line = join(c.args) + " " + join(c.env);
    if (c.message.empty()) {
      const int run = s.start(with({s.orbvis()}, with(flat, c.args)), c.env, "orbvis.log");
      EXPECT_TRUE(shows(s, "HEADLESS-1", globe)) << line;
      s.end(run, SIGTERM);
    } else {
      const auto r = s.run(with({s.orbvis()}, with(flat, c.args)), c.env);
      EXPECT_EQ(r.status, 1) << line;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << line << ": " << r.err;
    }
  }
}

// After the first picture, one that cannot be made (a month's image broken
// for a while; the months go by in seconds) is a warning, said once, and
// the output keeps its picture; the run goes on and says when it clears.
TEST(WaylandDesktop, ALoopOutlivesAPictureThatCannotBeMade) {
  WaylandSession s(WaylandSession::Sway, 1);
  SESSION_OR_SKIP(s);
  std::vector<unsigned char> red(64 * 32 * 3, 0), blue(64 * 32 * 3, 0);
  for (std::size_t i = 0; i < red.size(); i += 3) red[i] = blue[i + 2] = 255;
  ASSERT_TRUE(orbvis::write_test_png(s.dir() + "/m01.png", 64, 32, red));
  s.make_user_file("m07.png", "broken");
  const int run = s.start({s.orbvis(), "-wait", "0", "-timewarp", "1e7", "-nostars", "-nomarkers", "-daymap",
                           s.dir() + "/m%m.png"},
                          {}, "orbvis.log");
  const std::string broken = "warning - cannot read -daymap image " + s.dir() +
                             "/m07.png (not a PNG or JPEG image) (the last picture stays; trying again at the "
                             "next interval)\n";
  auto log = [&] { return orbvis_test::read_whole_file(s.dir() + "/orbvis.log"); };
  EXPECT_TRUE(WaylandSession::wait_for([&] { return log().find(broken) != std::string::npos; }, 8000)) << log();
  ASSERT_TRUE(orbvis::write_test_png(s.dir() + "/m07.png", 64, 32, blue));
  EXPECT_TRUE(WaylandSession::wait_for(
      [&] { return log().find("the picture is made again: the earlier failure has cleared") != std::string::npos; },
      8000))
      << log();
  EXPECT_EQ(s.grab("HEADLESS-1").w, 1280);
  const int status = s.end(run, SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << log();
  const std::string e = log();
  EXPECT_EQ(e.find(broken), e.rfind(broken)) << "said more than once while it lasted:\n" << e;
  EXPECT_EQ(e.find("fatal"), std::string::npos) << e;
}

// What the help says of Wayland, against the program there: every default
// it states for the screens, all given on one command line, draws the
// picture that none of them draws; options that do nothing there warn and
// change nothing; an entry for an output the compositor does not have, and
// a resource that is none of ours, warn once each.
TEST(WaylandDesktop, HelpDefaultsMarksAndResourceNames) {
  WaylandSession s(WaylandSession::Sway, 1);
  SESSION_OR_SKIP(s);
  const std::vector<std::string> moment = {"-once", "-time", "946684800", "-seed", "1"};
  std::vector<std::string> defaults;
  for (const orbvis::Option& o : orbvis::all_options()) {
    const orbvis::OptionDefault d = orbvis::option_default(o, false);
    // -noonce would keep redrawing: the runs here draw once.
    if (!(o.screens & orbvis::ScreenWayland) || !d.value || std::strcmp(o.words[0].word, "-once") == 0)
      continue;
    if (o.kind != orbvis::OptionKind::Flag) {
      defaults.insert(defaults.end(), {o.words[0].word, d.value});
      continue;
    }
    for (const orbvis::OptionWord& w : o.words)
      if (w.word && std::strcmp(w.value, d.value) == 0) defaults.push_back(w.word);
  }
  ASSERT_GT(defaults.size(), 30u);

  const Picture before = s.grab("HEADLESS-1");
  // The first picture a run shows is its whole picture.
  const auto first_picture = [&](const std::vector<std::string>& args, const std::string& log) {
    const int run = s.start(with({s.orbvis()}, args), {}, log);
    Picture p;
    EXPECT_TRUE(WaylandSession::wait_for([&] {
      p = s.grab("HEADLESS-1");
      return p.w > 0 && !same(p, before);
    })) << join(args);
    s.end(run, SIGTERM);
    EXPECT_TRUE(WaylandSession::wait_for([&] { return same(s.grab("HEADLESS-1"), before); }));
    return p;
  };
  const Picture plain = first_picture(moment, "plain.log");
  EXPECT_TRUE(same(first_picture(with(moment, defaults), "defaults.log"), plain)) << join(defaults);
  EXPECT_EQ(orbvis_test::read_whole_file(s.dir() + "/defaults.log"), "");

  const Picture warned =
      first_picture(with(moment, {"-size", "100x100", "-gamma", "2", "-xrm", "orbvis.HEADLESS-9.proj: merc",
                                  "-xrm", "*prj: merc"}),
                    "warned.log");
  EXPECT_TRUE(same(warned, plain));
  const std::string log = orbvis_test::read_whole_file(s.dir() + "/warned.log");
  for (const char* line :
       {"warning - -size not relevant for Wayland output\n", "warning - -gamma not relevant for Wayland output\n",
        "warning - resource orbvis.HEADLESS-9.proj names no output (the only output is HEADLESS-1)\n",
        "warning - unknown resource *prj (did you mean *proj?)\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
}

// weston offers no background layer: the run ends within a few seconds
// with a message that names what is missing and what works there.
TEST(WaylandDesktop, WestonHasNoBackgroundLayer) {
  WaylandSession s(WaylandSession::Weston);
  SESSION_OR_SKIP(s);
  const auto start = std::chrono::steady_clock::now();
  const auto r = s.run(with({s.orbvis()}, {"-desktop", "wayland"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no background layer"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zwlr_layer_shell_v1"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("-output"), std::string::npos) << r.err;
}

}  // namespace
