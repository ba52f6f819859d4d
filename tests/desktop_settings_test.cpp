// The desktops that draw their background themselves, told through their
// own settings, each on a private session bus with its real service where
// Debian has it: dconf with the GNOME, Cinnamon and MATE schemas (read
// back with gsettings), xfconf's daemon (read back with xfconf-query),
// Mutter headless for GNOME's monitor layout. Plasma's shell does not run
// here: its calls go to a recorder of the tests' own (support/plasma_recorder.cpp).
//
// GoogleTest before the X headers: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/session_bus.h"
#include "support/x11_pictures.h"
#include "support/xvfb_server.h"

namespace {

using orbvis_test::Background;
using orbvis_test::eventually;
using orbvis_test::join;
using orbvis_test::Picture;
using orbvis_test::PrivateSession;
using orbvis_test::read_png;
using orbvis_test::run_orbvis;
using orbvis_test::run_program;
using orbvis_test::RunOptions;
using orbvis_test::RunResult;
using orbvis_test::XvfbServer;

// A fixed moment in flat colours.
const std::vector<std::string> flat = {"-time", "946684800", "-nostars", "-nomarkers", "-noshade"};

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The -png picture of that size and these settings.
Picture png_picture(int w, int h, const std::vector<std::string>& args = flat) {
  RunResult r = run_orbvis(join({"-png", "-size", std::to_string(w) + "," + std::to_string(h)}, args));
  EXPECT_EQ(r.status, 0) << r.err;
  return read_png(r.out);
}

// The part (x, y, w, h) of a picture.
Picture crop(const Picture& p, int x, int y, int w, int h) {
  Picture out;
  out.w = w;
  out.h = h;
  for (int j = y; j < y + h; ++j)
    out.pixels.append(reinterpret_cast<const char*>(p.at(x, j)), static_cast<std::size_t>(w) * 3);
  return out;
}

// The options with these "NAME=value" entries in place of any of the same name.
RunOptions with(RunOptions o, const std::vector<std::string>& extra) {
  for (const std::string& e : extra) {
    const std::string name = e.substr(0, e.find('=') + 1);
    std::erase_if(o.extra_env, [&](const std::string& old) { return old.rfind(name, 0) == 0; });
    o.extra_env.push_back(e);
  }
  return o;
}

// `gsettings get SCHEMA KEY`, without the quotes of a string.
std::string gsettings(const PrivateSession& s, const std::string& schema, const std::string& key) {
  RunResult r = run_program("/usr/bin/gsettings", {"get", schema, key}, s.options());
  EXPECT_EQ(r.status, 0) << r.err;
  std::string v = r.out;
  while (!v.empty() && v.back() == '\n') v.pop_back();
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
  return v;
}

std::string xfconf(const PrivateSession& s, const std::string& property) {
  RunResult r = run_program("/usr/bin/xfconf-query", {"-c", "xfce4-desktop", "-p", property}, s.options());
  EXPECT_EQ(r.status, 0) << property << ": " << r.err;
  std::string v = r.out;
  while (!v.empty() && v.back() == '\n') v.pop_back();
  return v;
}

// The picture files in the cache folder (temporary files are hidden).
std::set<std::string> picture_files(const PrivateSession& s) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(s.cache_folder(), error)) {
    const std::string name = e.path().filename().string();
    if (name[0] != '.') names.insert(e.path().string());
  }
  return names;
}

std::string without_file_scheme(const std::string& uri) {
  return uri.rfind("file://", 0) == 0 ? uri.substr(7) : uri;
}

TEST(GnomeBackground, OnePictureNamedInBothKeysEqualsThePngPicture) {
  // Without a display and without Mutter the picture has the default
  // size; with an X display, the root's.
  struct Case {
    const char* name;
    bool x11;
    int w, h;
  } cases[] = {{"no display", false, 1920, 1080}, {"X11 root", true, 320, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateSession session;
    std::unique_ptr<XvfbServer> server;
    RunOptions options = session.options();
    if (c.x11) {
      server = std::make_unique<XvfbServer>("320x240x24");
      options = with(options, {server->env()});
    }
    RunResult r = run_orbvis(join({"-desktop", "gnome", "-once"}, flat), options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string uri = gsettings(session, "org.gnome.desktop.background", "picture-uri");
    EXPECT_EQ(gsettings(session, "org.gnome.desktop.background", "picture-uri-dark"), uri);
    EXPECT_EQ(gsettings(session, "org.gnome.desktop.background", "picture-options"), "zoom");
    const std::string file = without_file_scheme(uri);
    EXPECT_EQ(std::filesystem::path(file).parent_path(), session.cache_folder());
    EXPECT_EQ(picture_files(session), std::set<std::string>{file});
    const Picture shown = read_png(file_text(file));
    const Picture expected = png_picture(c.w, c.h);
    EXPECT_EQ(shown.w, c.w);
    EXPECT_EQ(shown.h, c.h);
    EXPECT_TRUE(shown.pixels == expected.pixels);
    if (server) {
      EXPECT_EQ(orbvis_test::property_pixmap(server->display(), DefaultRootWindow(server->display()), "_XROOTPMAP_ID"), 0u)
          << "the root was painted";
    }
  }
}

// Every redraw goes to the other name of the pair, the setting follows,
// the file before goes: at most two picture files at any time, every
// named file complete. A signal leaves the last one named and in place.
TEST(GnomeBackground, RedrawsAlternateNamesAndLeaveTheLastOne) {
  PrivateSession session;
  Background run(orbvis_test::orbvis_binary(),
                 {"-desktop", "gnome", "-wait", "1", "-timewarp", "600", "-size", "160,120", "-nostars", "-nomarkers"},
                 session.options());
  std::vector<std::string> named;
  bool at_most_two = true, complete = true;
  eventually(
      [&] {
        if (const std::set<std::string> files = picture_files(session); files.size() > 2) {
          at_most_two = false;
          for (const std::string& f : files) ADD_FAILURE() << f;
        }
        const std::string uri = gsettings(session, "org.gnome.desktop.background", "picture-uri");
        if (uri.rfind("file://" + session.cache_folder(), 0) != 0) return false;  // the schema's default
        if (named.empty() || named.back() != uri) {
          named.push_back(uri);
          const Picture p = read_png(file_text(without_file_scheme(uri)));
          if (p.w != 160 || p.h != 120) complete = false;
        }
        return named.size() >= 4;
      },
      15000);
  EXPECT_GE(named.size(), 4u) << "the setting did not follow the redraws";
  EXPECT_TRUE(at_most_two);
  EXPECT_TRUE(complete) << "a named file was not a whole picture";
  for (std::size_t i = 1; i < named.size(); ++i) EXPECT_NE(named[i], named[i - 1]);
  const int status = run.end(SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  const std::string last = without_file_scheme(gsettings(session, "org.gnome.desktop.background", "picture-uri"));
  EXPECT_EQ(read_png(file_text(last)).w, 160) << "the last picture is gone";
  EXPECT_LE(picture_files(session).size(), 2u);
}

// The picture the background `schema` names for two monitors, 320 x 240
// at 0,0 and 160 x 120 at 320,0: spanned, each monitor's own picture at
// its place and black below the smaller one.
void expect_spanned_pair(const PrivateSession& session, const char* schema) {
  EXPECT_EQ(gsettings(session, schema, "picture-options"), "spanned");
  const Picture shown = read_png(file_text(without_file_scheme(gsettings(session, schema, "picture-uri"))));
  ASSERT_EQ(shown.w, 480);
  ASSERT_EQ(shown.h, 240);
  EXPECT_TRUE(crop(shown, 0, 0, 320, 240).pixels == png_picture(320, 240).pixels);
  EXPECT_TRUE(crop(shown, 320, 0, 160, 120).pixels == png_picture(160, 120).pixels);
  EXPECT_EQ(crop(shown, 320, 120, 160, 120).pixels, std::string(160 * 120 * 3, '\0')) << "not black below";
}

// Mutter headless with two virtual monitors side by side: one picture of
// the whole layout, each monitor's picture at its place, spanned.
TEST(GnomeBackground, MuttersLayoutGivesOneSpannedPicture) {
  PrivateSession session;
  Background mutter("mutter", {"--headless", "--wayland", "--no-x11", "--virtual-monitor", "320x240",
                               "--virtual-monitor", "160x120"},
                    session.options());
  const bool ready = eventually([&] {
    RunResult r = run_program("/usr/bin/gdbus",
                              {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                               "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                               "org.gnome.Mutter.DisplayConfig"},
                              session.options());
    return r.out.find("true") != std::string::npos;
  });
  ASSERT_TRUE(ready) << "mutter did not start";
  RunResult r = run_orbvis(join({"-desktop", "gnome", "-once"}, flat), session.options());
  ASSERT_EQ(r.status, 0) << r.err;
  expect_spanned_pair(session, "org.gnome.desktop.background");
}

TEST(GSettingsBackgrounds, CinnamonAndMateKeysAreSet) {
  struct Case {
    const char* desktop;
    const char* schema;
    const char* key;
    bool uri;
  } cases[] = {{"cinnamon", "org.cinnamon.desktop.background", "picture-uri", true},
               {"mate", "org.mate.background", "picture-filename", false}};
  PrivateSession session;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    RunResult r = run_orbvis(join({"-desktop", c.desktop, "-once", "-size", "200,100"}, flat), session.options());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string value = gsettings(session, c.schema, c.key);
    EXPECT_EQ(value.rfind(c.uri ? "file://" + session.cache_folder() : session.cache_folder(), 0), 0u) << value;
    EXPECT_EQ(gsettings(session, c.schema, "picture-options"), "zoom");
    EXPECT_TRUE(read_png(file_text(without_file_scheme(value))).pixels == png_picture(200, 100).pixels);
  }
  // Each desktop's file stays its own.
  EXPECT_EQ(picture_files(session).size(), 2u);
}

// Cinnamon has no Mutter: the X server's RandR monitors give the layout,
// one spanned picture with each monitor's at its place.
TEST(GSettingsBackgrounds, TheXServersMonitorsGiveOneSpannedPicture) {
  PrivateSession session;
  XvfbServer server("480x240x24");
  for (const std::vector<std::string>& m :
       {std::vector<std::string>{"LEFT", "320/85x240/64+0+0", "screen"}, {"RIGHT", "160/42x120/32+320+0", "none"}}) {
    RunResult r = run_program("/usr/bin/xrandr", join({"--setmonitor"}, m), orbvis_test::on(server));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  RunResult r = run_orbvis(join({"-desktop", "cinnamon", "-once"}, flat), with(session.options(), {server.env()}));
  ASSERT_EQ(r.status, 0) << r.err;
  expect_spanned_pair(session, "org.cinnamon.desktop.background");
}

// Every monitor and workspace present in the channel gets its monitor's
// own picture; the monitors' sizes come from the X server's RandR monitors.
TEST(XfceBackground, EveryMonitorAndWorkspaceGetsItsOwnPicture) {
  PrivateSession session;
  XvfbServer server("480x240x24");
  for (const std::vector<std::string>& m :
       {std::vector<std::string>{"LEFT", "320/85x240/64+0+0", "screen"}, {"RIGHT", "160/42x120/32+320+0", "none"}}) {
    RunResult r = run_program("/usr/bin/xrandr", join({"--setmonitor"}, m), orbvis_test::on(server));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::vector<std::string> folders = {"/backdrop/screen0/monitorLEFT/workspace0",
                                            "/backdrop/screen0/monitorLEFT/workspace1",
                                            "/backdrop/screen0/monitorRIGHT/workspace0"};
  for (const std::string& f : folders) {
    RunResult r = run_program("/usr/bin/xfconf-query",
                              {"-c", "xfce4-desktop", "-p", f + "/last-image", "-n", "-t", "string", "-s", "/nowhere.png"},
                              session.options());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  RunResult r = run_orbvis(join({"-desktop", "xfce", "-once"}, flat), with(session.options(), {server.env()}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string left = xfconf(session, folders[0] + "/last-image");
  EXPECT_EQ(xfconf(session, folders[1] + "/last-image"), left);
  const std::string right = xfconf(session, folders[2] + "/last-image");
  EXPECT_NE(left, right);
  for (const std::string& f : folders) EXPECT_EQ(xfconf(session, f + "/image-style"), "5") << f;
  EXPECT_TRUE(read_png(file_text(left)).pixels == png_picture(320, 240).pixels);
  EXPECT_TRUE(read_png(file_text(right)).pixels == png_picture(160, 120).pixels);
  EXPECT_EQ(picture_files(session), (std::set<std::string>{left, right}));
}

// The recorder stands in for Plasma's shell: it reports two screens and
// keeps the scripts it is given.
TEST(PlasmaBackground, EachScreenGetsItsOwnFileThroughTheShellsScript) {
  PrivateSession session;
  const std::string record = session.root() + "/scripts";
  Background shell(ORBVIS_PLASMA_RECORDER, {record, "0 0 0 320 240\n1 320 0 160 120"}, session.options());
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(record + ".ready"); })) << "the recorder did not start";
  RunResult r = run_orbvis(join({"-desktop", "plasma", "-once"}, flat), session.options());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string scripts = file_text(record);
  const std::string set_script = scripts.substr(scripts.rfind("----\n", scripts.size() - 6) + 5);
  for (const auto& [screen, w, h] : {std::tuple{0, 320, 240}, std::tuple{1, 160, 120}}) {
    const std::string file = session.cache_folder() + "/plasma-screen" + std::to_string(screen) + "-a.png";
    EXPECT_NE(set_script.find("files[" + std::to_string(screen) + "] = \"file://" + file + "\";"), std::string::npos)
        << set_script;
    EXPECT_TRUE(read_png(file_text(file)).pixels == png_picture(w, h).pixels) << screen;
  }
  EXPECT_NE(set_script.find("d.writeConfig(\"Image\", files[d.screen]);"), std::string::npos);
}

TEST(DesktopSettings, UnreachableSettingsAreRefusedWithWhatWasTried) {
  PrivateSession session;
  const std::string empty = session.root() + "/data";
  struct Case {
    const char* desktop;
    RunOptions options;
    std::string message;
  } cases[] = {
      {"gnome", with(session.options(), {"XDG_DATA_DIRS=" + empty}),
       "cannot reach GNOME's background setting (GSettings schema org.gnome.desktop.background): the schema is not "
       "installed (looked for in the glib-2.0/schemas folders of XDG_DATA_DIRS)"},
      {"cinnamon", with(session.options(), {"GIO_MODULE_DIR=" + empty}),
       "cannot reach Cinnamon's background setting (GSettings schema org.cinnamon.desktop.background): GSettings has "
       "no dconf backend here (it would use GKeyfileSettingsBackend, which the desktop does not read)"},
      {"mate", with(session.options(), {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=" + empty}),
       "cannot reach MATE's background setting (GSettings schema org.mate.background): no D-Bus session bus "
       "(DBUS_SESSION_BUS_ADDRESS is not set and there is no $XDG_RUNTIME_DIR/bus)"},
      {"xfce", with(session.options(), {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + empty + "/no-bus"}),
       "cannot reach Xfce's background setting (xfconf's xfce4-desktop channel on the session bus): the D-Bus session "
       "bus does not answer"},
      {"plasma", session.options(),
       "cannot reach Plasma's wallpaper setting (org.kde.PlasmaShell.evaluateScript on the session bus): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    RunResult r = run_orbvis(join({"-desktop", c.desktop, "-once"}, flat), c.options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("orbvis 1.1: fatal - " + c.message, 0), 0u) << r.err;
    EXPECT_TRUE(picture_files(session).empty());
  }
}

// -desktop auto: $XDG_CURRENT_DESKTOP names the desktop; plain X11 when it
// names none of these.
TEST(DesktopSettings, AutoFollowsTheSessionsDesktop) {
  PrivateSession session;
  XvfbServer server("320x240x24");
  Display* d = server.display();
  const std::string record = session.root() + "/scripts";
  Background shell(ORBVIS_PLASMA_RECORDER, {record, ""}, session.options());
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(record + ".ready"); }));
  ASSERT_EQ(run_program("/usr/bin/xfconf-query",
                        {"-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitorscreen/workspace0/last-image", "-n",
                         "-t", "string", "-s", "/nowhere.png"},
                        session.options())
                .status,
            0);
  struct Case {
    const char* current_desktop;
    std::function<bool()> set;  // whether that desktop's setting names a file of ours now
  } cases[] = {
      {"ubuntu:GNOME",
       [&] { return gsettings(session, "org.gnome.desktop.background", "picture-uri").find("/gnome-") != std::string::npos; }},
      {"X-Cinnamon",
       [&] { return gsettings(session, "org.cinnamon.desktop.background", "picture-uri").find("/cinnamon-") != std::string::npos; }},
      {"MATE", [&] { return gsettings(session, "org.mate.background", "picture-filename").find("/mate-") != std::string::npos; }},
      {"XFCE",
       [&] { return xfconf(session, "/backdrop/screen0/monitorscreen/workspace0/last-image").find("/xfce-") != std::string::npos; }},
      {"KDE", [&] { return file_text(record).find("plasma-screen0") != std::string::npos; }},
      {"sway", [&] { return orbvis_test::property_pixmap(d, DefaultRootWindow(d), "_XROOTPMAP_ID") != 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current_desktop);
    EXPECT_FALSE(c.set());
    RunResult r = run_orbvis(join({"-once", "-size", "64,48"}, flat),
                             with(session.options(), {server.env(), std::string("XDG_CURRENT_DESKTOP=") + c.current_desktop}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(c.set());
  }
}

}  // namespace
