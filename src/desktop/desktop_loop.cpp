#include "desktop/desktop_loop.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/ending_signal.h"
#include "core/messages.h"
#include "core/picture_loop.h"
#include "core/process.h"
#include "core/timer.h"
#include "desktop/background_files.h"
#include "desktop/gsettings_background.h"
#include "desktop/plasma_background.h"
#include "desktop/session_bus.h"
#include "desktop/xfconf_background.h"
#include "output/png_writer.h"
#include "render/picture.h"
#include "text/annotate.h"

namespace orbvis {

namespace {

// -fork. GIO talks to the bus from a thread of its own, which a fork does
// not carry over: the run goes into the background before it first talks
// to the bus, and the parent waits until the child has shown its first
// picture (status 0) or has ended (the child's status, its message on the
// shared standard error). Returns the pipe the child reports on.
int fork_before_the_bus() {
  std::fflush(stdout);
  std::fflush(stderr);
  int ready[2];
  if (pipe(ready) != 0) {
    issue_warning("unable to go into the background (no pipe)");
    return -1;
  }
  const pid_t child = fork();
  if (child < 0) {
    issue_warning("unable to go into the background (no child process)");
    close(ready[0]);
    close(ready[1]);
    return -1;
  }
  if (child > 0) {
    close(ready[1]);
    char byte = 0;
    ssize_t got;
    while ((got = read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    if (got == 1) _exit(0);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
  }
  close(ready[0]);
  setsid();
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    if (null > STDERR_FILENO) close(null);
  }
  return ready[1];
}

ScreenArea default_area(const std::string& name) {
  return {name, 0, 0, default_desktop_width, default_desktop_height};
}

// Every picture at the size -size gave, when it gave one.
void apply_own_size(const Settings& settings, const DesktopRun& run, std::vector<ScreenArea>& areas) {
  if (!run.own_size) return;
  for (ScreenArea& a : areas) {
    a.width = settings.wdth;
    a.height = settings.hght;
  }
}

std::vector<ScreenArea> mutter_layout(DesktopSession& session) {
  // Mutter's display configuration is asked only when its name is on the
  // bus: no service is started for it.
  GDBusConnection* bus = session_bus(session, "GNOME's monitor layout");
  std::string error;
  GVariant* owner = call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "NameHasOwner", g_variant_new("(s)", "org.gnome.Mutter.DisplayConfig"), error, 2000);
  gboolean present = FALSE;
  if (owner) {
    g_variant_get(owner, "(b)", &present);
    g_variant_unref(owner);
  }
  if (!present) return {};
  GVariant* state = call_method(bus, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr, error, 5000);
  if (!state) return {};
  std::vector<ScreenArea> areas = mutter_layout_from_state(state);
  g_variant_unref(state);
  return areas;
}

// The rows of one monitor's picture, into the canvas at its place.
struct CanvasRows {
  uint8_t* target;     // the monitor's top left pixel in the canvas
  std::size_t stride;  // bytes of a canvas row
  std::size_t bytes;   // bytes of a row of the monitor's picture
  int row = 0;
  void put_row(const uint8_t* pixels) {
    std::memcpy(target + static_cast<std::size_t>(row) * stride, pixels, bytes);
    ++row;
  }
};

// One PNG of the canvas: a monitor that fills it alone is the picture of
// its size, written as -png writes it; several are drawn one by one into
// a black canvas at their places.
void write_canvas(const Settings& base, PictureRun& pictures, std::FILE* stream, const Canvas& canvas) {
  Settings settings = base;
  settings.wdth = canvas.width;
  settings.hght = canvas.height;
  const ScreenArea& first = canvas.areas.front();
  if (canvas.areas.size() == 1 && first.width == canvas.width && first.height == canvas.height) {
    write_png_picture(settings, pictures, stream);
  } else {
    refuse_size_above(settings, max_file_side, "with PNG output");
    const std::size_t stride = static_cast<std::size_t>(canvas.width) * 3;
    std::vector<uint8_t> pixels(stride * static_cast<std::size_t>(canvas.height), 0);
    for (const ScreenArea& a : canvas.areas) {
      Settings monitor = settings;
      monitor.wdth = a.width;
      monitor.hght = a.height;
      CanvasRows rows{pixels.data() + static_cast<std::size_t>(a.y) * stride + static_cast<std::size_t>(a.x) * 3,
                      stride, static_cast<std::size_t>(a.width) * 3};
      Annotator annotator;
      annotator.markers = &pictures.markers;
      annotator.font = &pictures.font;
      render_picture(monitor, pictures,
                     {nullptr, row_sink_to(rows), nullptr, [&](RowSink writer, const Picture& p) {
                        return annotate_rows(annotator, monitor, p.view, p.positions, writer);
                      }});
    }
    PngWriter png;
    png.begin(stream, canvas.width, canvas.height);
    for (int y = 0; y < canvas.height; ++y) png.put_row(pixels.data() + static_cast<std::size_t>(y) * stride);
    png.end();
  }
}

// One monitor's own picture file.
void write_monitor_picture(const Settings& settings, PictureRun& pictures, std::FILE* stream,
                           const ScreenArea& area) {
  write_canvas(settings, pictures, stream, canvas_of({{area.name, 0, 0, area.width, area.height}}));
}

struct Pairs {
  std::string folder;
  std::map<std::string, BackgroundPair> by_stem;
  LeftoverSweep sweep;  // of the folder
  BackgroundPair& operator[](const std::string& stem) {
    auto it = by_stem.find(stem);
    if (it == by_stem.end()) it = by_stem.emplace(stem, background_pair(folder, stem)).first;
    return it->second;
  }
};

// The files of each desktop have names of their own, so that runs on two
// desktops (two sessions of one user) never remove each other's picture.
const char* desktop_stem(DesktopKind kind) {
  switch (kind) {
    case DesktopCinnamon:
      return "cinnamon";
    case DesktopMate:
      return "mate";
    default:
      return "gnome";
  }
}

// GNOME, Cinnamon, MATE: one file for all monitors.
void settings_frame(DesktopSession& session, const Settings& settings, PictureRun& pictures,
                    const DesktopRun& run, const BackgroundKeys& keys, Pairs& pairs) {
  ScreenLayout layout = run.kind == DesktopGnome ? gnome_layout(session, run) : ScreenLayout{};
  if (layout.monitors.empty() && run.x11_layout) layout.monitors = run.x11_layout();
  if (layout.monitors.empty()) layout.monitors = {default_area("")};
  apply_own_size(settings, run, layout.monitors);
  Canvas canvas = canvas_of(layout.monitors);
  if (run.own_size) canvas = canvas_of({layout.monitors.front()});
  BackgroundPair& pair = pairs[desktop_stem(run.kind)];
  const std::string path = pair.next_path();
  write_file_atomically(
      path, [&](std::FILE* stream) { write_canvas(settings, pictures, stream, canvas); }, pairs.sweep);
  set_background_settings(session, keys, path, canvas.areas.size() > 1);
  picture_now_shown(pair, path);
}

// The X server's monitor of that name, else its only one, else the
// default size.
ScreenArea x11_area_named(const DesktopRun& run, const std::string& name) {
  const std::vector<ScreenArea> x11 = run.x11_layout ? run.x11_layout() : std::vector<ScreenArea>{};
  for (const ScreenArea& a : x11)
    if (a.name == name) return a;
  if (x11.size() == 1) return {name, 0, 0, x11.front().width, x11.front().height};
  return default_area(name);
}

void xfce_frame(DesktopSession& session, const Settings& settings, PictureRun& pictures, const DesktopRun& run,
                Pairs& pairs) {
  std::map<std::string, std::vector<std::string>> backdrops = xfconf_backdrops(session);
  if (backdrops.empty()) {
    // xfdesktop makes the folders of the monitors it shows; before it has,
    // the X server's monitors name them.
    const std::vector<ScreenArea> x11 = run.x11_layout ? run.x11_layout() : std::vector<ScreenArea>{};
    for (const ScreenArea& a : x11)
      if (!a.name.empty()) backdrops[a.name] = {"/backdrop/screen0/monitor" + a.name + "/workspace0"};
  }
  if (backdrops.empty())
    issue_fatal("cannot set Xfce's background: xfconf's xfce4-desktop channel names no monitor "
                "(/backdrop/screen0/monitor<NAME>/workspace<N>) and the X server names none");
  std::vector<std::pair<BackgroundPair*, std::string>> written;
  for (const auto& [monitor, folders] : backdrops) {
    std::vector<ScreenArea> area = {x11_area_named(run, monitor)};
    apply_own_size(settings, run, area);
    BackgroundPair& pair = pairs["xfce-" + file_name_part(monitor)];
    const std::string path = pair.next_path();
    write_file_atomically(
        path, [&](std::FILE* stream) { write_monitor_picture(settings, pictures, stream, area.front()); },
        pairs.sweep);
    written.push_back({&pair, path});
  }
  std::size_t i = 0;
  for (const auto& [monitor, folders] : backdrops) set_xfconf_backdrop(session, folders, written[i++].second);
  for (auto& [pair, path] : written) picture_now_shown(*pair, path);
}

void plasma_frame(DesktopSession& session, const Settings& settings, PictureRun& pictures, const DesktopRun& run,
                  Pairs& pairs) {
  std::vector<ScreenArea> screens = plasma_screens(session);
  if (screens.empty()) {
    // A shell that prints nothing: its screens are taken to be the X
    // server's monitors in order.
    const std::vector<ScreenArea> x11 = run.x11_layout ? run.x11_layout() : std::vector<ScreenArea>{};
    for (std::size_t i = 0; i < x11.size(); ++i) screens.push_back({std::to_string(i), 0, 0, x11[i].width, x11[i].height});
  }
  if (screens.empty()) screens = {default_area("0")};
  apply_own_size(settings, run, screens);
  std::map<int, std::string> files;
  std::vector<std::pair<BackgroundPair*, std::string>> written;
  for (const ScreenArea& s : screens) {
    BackgroundPair& pair = pairs["plasma-screen" + s.name];
    const std::string path = pair.next_path();
    write_file_atomically(
        path, [&](std::FILE* stream) { write_monitor_picture(settings, pictures, stream, s); }, pairs.sweep);
    files[std::atoi(s.name.c_str())] = path;
    written.push_back({&pair, path});
  }
  set_plasma_wallpapers(session, files);
  for (auto& [pair, path] : written) picture_now_shown(*pair, path);
}

}  // namespace

ScreenLayout gnome_layout(DesktopSession& session, const DesktopRun& run) {
  ScreenLayout layout;
  layout.monitors = mutter_layout(session);
  if (!layout.monitors.empty()) {
    layout.source = "Mutter";
    return layout;
  }
  if (run.x11_layout) layout.monitors = run.x11_layout();
  if (!layout.monitors.empty()) {
    layout.source = "X11";
    return layout;
  }
  layout.monitors = {default_area("")};
  layout.source = "default";
  return layout;
}

void desktop_refresh_loop(const Settings& settings, const DesktopRun& run, bool once) {
  const int64_t interval = refresh_interval_hundredths(settings);
  IntervalTimer timer;
  timer.start(interval);
  const int ready = settings.run.fork ? fork_before_the_bus() : -1;
  // Everything the desktop needs is checked before the first picture.
  DesktopSession session;
  const BackgroundKeys* keys = background_keys(run.kind);
  if (keys) open_background_settings(session, *keys);
  if (run.kind == DesktopXfce) xfconf_backdrops(session);
  if (run.kind == DesktopPlasma) plasma_screens(session);
  Pairs pairs{background_folder(), {}, {}};
  // The signals are answered between two pictures, so that no picture is
  // left half written and the setting always names a whole file.
  note_ending_signals(SignalWake::Restart);
  LoopFaults faults;
  PictureRun pictures;
  for (bool first = true;; first = false) {
    make_loop_picture(faults, first, [&] {
      if (keys)
        settings_frame(session, settings, pictures, run, *keys, pairs);
      else if (run.kind == DesktopXfce)
        xfce_frame(session, settings, pictures, run, pairs);
      else
        plasma_frame(session, settings, pictures, run, pairs);
    });
    if (ending_signal()) end_by_signal(ending_signal());
    if (first && ready >= 0) {
      const char byte = 1;
      if (write(ready, &byte, 1) != 1) {
        // The parent is gone already: nobody waits.
      }
      close(ready);
    }
    if (once) break;
    while (!timer.wait_for(100))
      if (ending_signal()) end_by_signal(ending_signal());
    timer.start(interval);
  }
}

}  // namespace orbvis
