#include "wayland/wayland.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/ending_signal.h"
#include "core/messages.h"
#include "core/picture_loop.h"
#include "core/process.h"
#include "core/timer.h"
#include "render/picture.h"
#include "text/annotate.h"
#include "wayland/fractional-scale-v1-client-protocol.h"
#include "wayland/viewporter-client-protocol.h"
#include "wayland/wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wayland/xdg-output-unstable-v1-client-protocol.h"

namespace orbvis {

namespace {

// One shared-memory picture: XRGB8888, `width` by `height` pixels, four
// bytes each, rows one after the other.
struct Buffer {
  wl_buffer* buffer = nullptr;
  uint8_t* data = nullptr;
  std::size_t size = 0;
  int width = 0, height = 0;
  bool busy = false;  // attached and not yet released by the compositor
};

// One output and the surface of ours on its background layer.
struct Output {
  uint32_t global = 0;  // its name in the registry
  wl_output* output = nullptr;
  uint32_t version = 0;
  zxdg_output_v1* xdg = nullptr;
  std::string name;     // "DP-1", from wl_output (version 4) or xdg-output
  int scale = 1;        // wl_output's integer scale
  bool done = false;    // the first description of the output is complete
  bool has_settings = false;
  Settings settings;    // of its picture, kept from one picture to the next

  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  wp_viewport* viewport = nullptr;
  wp_fractional_scale_v1* fractional = nullptr;
  uint32_t scale120 = 0;       // the preferred fractional scale in 120ths; 0: none told
  int width = 0, height = 0;   // the surface's size from configure, logical
  bool configured = false;
  bool dirty = false;          // a picture is due
  bool drawn = false;          // has shown a picture
  // The compositor closed the surface: a new one is made at this moment
  // (monotonic milliseconds) if the output is still there.
  int64_t reopen_at = -1;
  Buffer buffers[2];
};

struct Client {
  // The clock and images of the run's pictures; never freed, as the
  // textured rows' workers may still read its images while the program
  // ends in the middle of a picture.
  PictureRun* pictures = new PictureRun;
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  uint32_t compositor_version = 0;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layer_shell = nullptr;
  uint32_t layer_shell_version = 0;
  zxdg_output_manager_v1* xdg_outputs = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractional_scales = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;
  const WaylandRun* run = nullptr;
  // After the first picture, one that cannot be made is a warning and the
  // output keeps what it shows (core/picture_loop.h).
  LoopFaults faults;
  bool any_drawn = false;
};

Client client;

int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The surface's picture in physical pixels, and the overlay's scale: the
// fractional scale when the compositor tells one (and the viewport can
// show the buffer at the logical size), else the output's integer scale.
bool fractional(const Output& o) { return o.scale120 != 0 && o.viewport; }
double picture_scale(const Output& o) { return fractional(o) ? o.scale120 / 120.0 : o.scale; }
int physical(int logical, const Output& o) {
  if (fractional(o)) return static_cast<int>(std::lround(logical * (o.scale120 / 120.0)));
  return logical * o.scale;
}

// --- buffers ----------------------------------------------------------

void buffer_release(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener buffer_listener = {buffer_release};

void buffer_free(Buffer& b) {
  if (b.buffer) wl_buffer_destroy(b.buffer);
  if (b.data) munmap(b.data, b.size);
  b = Buffer{};
}

void buffer_make(Buffer& b, int width, int height) {
  buffer_free(b);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t size = stride * static_cast<std::size_t>(height);
  if (size == 0 || stride > INT32_MAX || size > INT32_MAX) {
    char text[160];
    std::snprintf(text, sizeof text, "an output of %d by %d pixels is too large for a picture buffer",
                  width, height);
    issue_fatal(text);
  }
  const int fd = memfd_create("orbvis-picture", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    const int error = errno;
    if (fd >= 0) close(fd);
    issue_fatal(("unable to make a picture buffer (" + std::string(std::strerror(error)) + ")").c_str());
  }
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    const int error = errno;
    close(fd);
    issue_fatal(("unable to map a picture buffer (" + std::string(std::strerror(error)) + ")").c_str());
  }
  wl_shm_pool* pool = wl_shm_create_pool(client.shm, fd, static_cast<int32_t>(size));
  b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<int32_t>(stride),
                                       WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps what it needs of the pool and the file.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
  b.data = static_cast<uint8_t*>(data);
  b.size = size;
  b.width = width;
  b.height = height;
}

// The rows of one picture into a buffer of its size.
struct BufferWriter {
  Buffer& target;
  int next = 0;

  // XRGB8888 is a little-endian 32-bit word: blue, green, red, unused.
  void put_row(const uint8_t* rgb) {
    uint8_t* out = target.data + static_cast<std::size_t>(next++) * target.width * 4;
    for (int i = 0; i < target.width; ++i, rgb += 3, out += 4) {
      out[0] = rgb[2];
      out[1] = rgb[1];
      out[2] = rgb[0];
      out[3] = 0xff;
    }
  }
};

// --- surfaces ---------------------------------------------------------

void surface_destroy(Output& o) {
  for (Buffer& b : o.buffers) buffer_free(b);
  if (o.fractional) wp_fractional_scale_v1_destroy(o.fractional);
  if (o.viewport) wp_viewport_destroy(o.viewport);
  if (o.layer) zwlr_layer_surface_v1_destroy(o.layer);
  if (o.surface) wl_surface_destroy(o.surface);
  o.fractional = nullptr;
  o.viewport = nullptr;
  o.layer = nullptr;
  o.surface = nullptr;
  o.scale120 = 0;
  o.configured = o.dirty = o.drawn = false;
}

void layer_configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                     uint32_t height) {
  Output& o = *static_cast<Output*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  const int w = static_cast<int>(std::min<uint32_t>(width, INT32_MAX));
  const int h = static_cast<int>(std::min<uint32_t>(height, INT32_MAX));
  if (!o.configured || w != o.width || h != o.height) o.dirty = true;
  o.width = w;
  o.height = h;
  o.configured = true;
  // A configure must be answered by a commit even when nothing changed.
  if (!o.dirty && o.drawn) wl_surface_commit(o.surface);
}

void layer_closed(void* data, zwlr_layer_surface_v1*) {
  // The output may be on its way out (its global goes next); if it is
  // still there in a moment, it gets a new surface.
  Output& o = *static_cast<Output*>(data);
  surface_destroy(o);
  o.reopen_at = now_ms() + 500;
}

const zwlr_layer_surface_v1_listener layer_listener = {layer_configure, layer_closed};

void preferred_scale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
  Output& o = *static_cast<Output*>(data);
  if (scale != o.scale120) o.dirty = true;
  o.scale120 = scale;
}

const wp_fractional_scale_v1_listener fractional_listener = {preferred_scale};

void surface_make(Output& o) {
  o.surface = wl_compositor_create_surface(client.compositor);
  // The background takes no input: clicks go to the compositor's desktop.
  wl_region* nothing = wl_compositor_create_region(client.compositor);
  wl_surface_set_input_region(o.surface, nothing);
  wl_region_destroy(nothing);
  if (client.fractional_scales && client.viewporter) {
    o.viewport = wp_viewporter_get_viewport(client.viewporter, o.surface);
    o.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(client.fractional_scales, o.surface);
    wp_fractional_scale_v1_add_listener(o.fractional, &fractional_listener, &o);
  }
  o.layer = zwlr_layer_shell_v1_get_layer_surface(client.layer_shell, o.surface, o.output,
                                                  ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "wallpaper");
  zwlr_layer_surface_v1_add_listener(o.layer, &layer_listener, &o);
  // The whole output, under everything, keeping no room for itself.
  zwlr_layer_surface_v1_set_size(o.layer, 0, 0);
  zwlr_layer_surface_v1_set_anchor(o.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(o.layer, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(o.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  // The first commit carries no buffer; the compositor answers with the size.
  wl_surface_commit(o.surface);
  o.reopen_at = -1;
}

// One picture into a free buffer of the surface's physical size, attached
// and committed whole; false when both buffers are still the compositor's,
// or when the picture could not be made (the buffer on show stays, and the
// next interval tries again).
bool draw(Output& o) {
  const int pw = physical(o.width, o), ph = physical(o.height, o);
  if (pw <= 0 || ph <= 0) return false;
  Buffer* b = nullptr;
  for (Buffer& c : o.buffers)
    if (!c.busy && c.buffer && c.width == pw && c.height == ph) b = &c;
  if (!b)
    for (Buffer& c : o.buffers)
      if (!c.busy && !b) b = &c;
  if (!b) return false;
  if (!b->buffer || b->width != pw || b->height != ph) buffer_make(*b, pw, ph);

  if (!o.has_settings) {
    o.settings = client.run->settings_for_output(o.name);
    o.has_settings = true;
  }
  // The output's own settings at the buffer's size and scale.
  Settings picture = o.settings;
  picture.wdth = pw;
  picture.hght = ph;
  picture.overlay_scale = picture_scale(o);
  BufferWriter writer{*b};
  Annotator annotator;
  annotator.markers = &client.pictures->markers;
  annotator.font = &client.pictures->font;
  const bool made = make_loop_picture(client.faults, !client.any_drawn, [&] {
    render_picture(picture, *client.pictures,
                   {nullptr, row_sink_to(writer), nullptr, [&](RowSink rows, const Picture& p) {
                      return annotate_screen_rows(annotator, picture, p.view, p.positions, rows);
                    }});
  });
  if (!made) {
    o.dirty = false;
    return false;
  }
  client.any_drawn = true;

  if (fractional(o)) {
    wl_surface_set_buffer_scale(o.surface, 1);
    wp_viewport_set_destination(o.viewport, o.width, o.height);
  } else {
    wl_surface_set_buffer_scale(o.surface, o.scale);
  }
  wl_surface_attach(o.surface, b->buffer, 0, 0);
  if (client.compositor_version >= 4)
    wl_surface_damage_buffer(o.surface, 0, 0, pw, ph);
  else
    wl_surface_damage(o.surface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(o.surface);
  b->busy = true;
  o.dirty = false;
  o.drawn = true;
  return true;
}

// --- outputs ----------------------------------------------------------

void output_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                     const char*, int32_t) {}
void output_mode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void output_done(void* data, wl_output*) {
  Output& o = *static_cast<Output*>(data);
  // A new scale or mode: the configure that follows a new mode gives the
  // size; the scale is seen here.
  if (o.surface) o.dirty = true;
  o.done = true;
}
void output_scale(void* data, wl_output*, int32_t factor) {
  static_cast<Output*>(data)->scale = std::clamp(factor, 1, 16);
}
void output_name(void* data, wl_output*, const char* name) { static_cast<Output*>(data)->name = name; }
void output_description(void*, wl_output*, const char*) {}

const wl_output_listener output_listener = {output_geometry, output_mode, output_done,
                                            output_scale,    output_name, output_description};

void xdg_position(void*, zxdg_output_v1*, int32_t, int32_t) {}
void xdg_size(void*, zxdg_output_v1*, int32_t, int32_t) {}
void xdg_done(void*, zxdg_output_v1*) {}
void xdg_name(void* data, zxdg_output_v1*, const char* name) {
  // wl_output's own name, when it has one, is the same.
  Output& o = *static_cast<Output*>(data);
  if (o.name.empty()) o.name = name;
}
void xdg_description(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener xdg_output_listener = {xdg_position, xdg_size, xdg_done, xdg_name,
                                                     xdg_description};

void output_watch_names(Output& o) {
  if (!client.xdg_outputs || o.xdg) return;
  o.xdg = zxdg_output_manager_v1_get_xdg_output(client.xdg_outputs, o.output);
  zxdg_output_v1_add_listener(o.xdg, &xdg_output_listener, &o);
}

void output_destroy(Output& o) {
  surface_destroy(o);
  if (o.xdg) zxdg_output_v1_destroy(o.xdg);
  if (o.version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
    wl_output_release(o.output);
  else
    wl_output_destroy(o.output);
}

// --- the registry -----------------------------------------------------

template <typename T>
T* bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t version) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, version));
}

void global_added(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  const std::string what = interface;
  if (what == wl_compositor_interface.name) {
    client.compositor_version = std::min<uint32_t>(version, 4);
    client.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, client.compositor_version);
  } else if (what == wl_shm_interface.name) {
    client.shm = bind<wl_shm>(registry, name, &wl_shm_interface, 1);
  } else if (what == zwlr_layer_shell_v1_interface.name) {
    client.layer_shell_version = std::min<uint32_t>(version, 4);
    client.layer_shell =
        bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, client.layer_shell_version);
  } else if (what == zxdg_output_manager_v1_interface.name && version >= 2) {
    // Version 2 tells the output's name.
    client.xdg_outputs = bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface,
                                                     std::min<uint32_t>(version, 3));
    for (auto& o : client.outputs) output_watch_names(*o);
  } else if (what == wp_viewporter_interface.name) {
    client.viewporter = bind<wp_viewporter>(registry, name, &wp_viewporter_interface, 1);
  } else if (what == wp_fractional_scale_manager_v1_interface.name) {
    client.fractional_scales = bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, 1);
  } else if (what == wl_output_interface.name) {
    auto o = std::make_unique<Output>();
    o->global = name;
    // Version 4 tells the name; version 2 the scale and the end of a description.
    o->version = std::min<uint32_t>(version, 4);
    o->output = bind<wl_output>(registry, name, &wl_output_interface, o->version);
    wl_output_add_listener(o->output, &output_listener, o.get());
    if (o->version < 2) o->done = true;
    output_watch_names(*o);
    client.outputs.push_back(std::move(o));
  }
}

void global_removed(void*, wl_registry*, uint32_t name) {
  auto& outputs = client.outputs;
  for (auto it = outputs.begin(); it != outputs.end(); ++it)
    if ((*it)->global == name) {
      output_destroy(**it);
      outputs.erase(it);
      return;
    }
}

const wl_registry_listener registry_listener = {global_added, global_removed};

// --- the run ----------------------------------------------------------

[[noreturn]] void connection_lost() {
  const int error = wl_display_get_error(client.display);
  std::string text = "lost the connection to the Wayland compositor";
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    const uint32_t code = wl_display_get_protocol_error(client.display, &interface, &id);
    text += " (protocol error " + std::to_string(code) + " on " + (interface ? interface->name : "an object") + ")";
  } else if (error != 0) {
    text += std::string(" (") + std::strerror(error) + ")";
  }
  issue_fatal(text.c_str());
}

void round_trip() {
  if (wl_display_roundtrip(client.display) < 0) connection_lost();
}

// The surfaces go before the connection, so that the compositor shows its
// own background at once; then the process ends by the signal.
[[noreturn]] void leave_on_signal(int signal_number) {
  for (auto& o : client.outputs) output_destroy(*o);
  client.outputs.clear();
  if (client.layer_shell && client.layer_shell_version >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
    zwlr_layer_shell_v1_destroy(client.layer_shell);
  wl_display_roundtrip(client.display);
  wl_display_disconnect(client.display);
  end_by_signal(signal_number);
}

// Waits for the compositor's events, the signal pipe or `timeout_ms`
// (-1: no limit), and handles the events that came.
void wait_and_dispatch(int timeout_ms) {
  wl_display* d = client.display;
  while (wl_display_prepare_read(d) != 0)
    if (wl_display_dispatch_pending(d) < 0) connection_lost();
  if (wl_display_flush(d) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(d);
    connection_lost();
  }
  pollfd fds[2] = {{wl_display_get_fd(d), POLLIN, 0}, {ending_signal_pipe(), POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(d) < 0) connection_lost();
  } else {
    wl_display_cancel_read(d);
  }
  if (wl_display_dispatch_pending(d) < 0) connection_lost();
}

}  // namespace

bool wayland_display_works() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return false;
  wl_display* d = wl_display_connect(nullptr);
  if (!d) return false;
  wl_display_disconnect(d);
  return true;
}

void wayland_run(const WaylandRun& run) {
  const int64_t interval = refresh_interval_hundredths(run.settings);
  IntervalTimer timer;
  timer.start(interval);
  client.run = &run;
  client.display = wl_display_connect(nullptr);
  if (!client.display) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    issue_fatal(("unable to connect to the Wayland display \"" + std::string(name ? name : "wayland-0") + "\"")
                    .c_str());
  }
  client.registry = wl_display_get_registry(client.display);
  wl_registry_add_listener(client.registry, &registry_listener, nullptr);
  // The globals, then what the outputs tell of themselves.
  round_trip();
  round_trip();
  if (!client.compositor || !client.shm)
    issue_fatal("the Wayland compositor offers no wl_compositor or no wl_shm");
  if (!client.layer_shell)
    issue_fatal(
        "this Wayland compositor has no background layer for other programs (it offers no "
        "zwlr_layer_shell_v1, as GNOME and weston do not): on GNOME, -desktop gnome sets its own "
        "wallpaper; elsewhere keep a picture file current with -output and make it the wallpaper");
  if (run.outputs_known) {
    std::vector<std::string> names;
    for (const auto& o : client.outputs)
      if (!o->name.empty()) names.push_back(o->name);
    run.outputs_known(names);
  }
  // The signal that tells the run to end reaches the loop through a pipe,
  // so that it cannot slip in between a check and the wait.
  note_ending_signals(SignalWake::Pipe);

  bool backgrounded = false;
  for (;;) {
    if (ending_signal()) leave_on_signal(ending_signal());
    const int64_t now = now_ms();
    int timeout = run.once ? -1 : timer.left_ms(INT_MAX);
    for (auto& o : client.outputs) {
      if (!o->done) continue;
      if (!o->surface && (o->reopen_at < 0 || o->reopen_at <= now)) surface_make(*o);
      if (!o->surface && o->reopen_at > now) {
        const int wait = static_cast<int>(o->reopen_at - now);
        timeout = timeout < 0 ? wait : std::min(timeout, wait);
      }
      // The run's first picture must be made; a later one that fails (on
      // any output, a new one too) leaves what is shown and is tried again
      // at the next interval.
      if (o->configured && o->dirty) draw(*o);
    }
    // -fork: once every output shows its first picture, a child redraws.
    if (run.settings.run.fork && !backgrounded && !client.outputs.empty() &&
        std::all_of(client.outputs.begin(), client.outputs.end(), [](const auto& o) { return o->drawn; })) {
      if (wl_display_roundtrip(client.display) < 0) connection_lost();
      go_to_background();
      backgrounded = true;
    }
    wait_and_dispatch(timeout);
    if (!run.once && timer.left_ms(1) == 0) {
      for (auto& o : client.outputs) o->dirty = true;
      timer.start(interval);
    }
  }
}

}  // namespace orbvis
