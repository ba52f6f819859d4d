// A private X server for tests: starts Xvfb on a display number it picks
// itself (no guessing, so test runs in parallel never collide), waits
// until it accepts connections, and stops it when the fixture goes away.
// Header-only so that every test program can use it.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace orbvis_test {

class XvfbServer {
 public:
  // `screen` is Xvfb's "WxHxD", e.g. "640x480x24"; `address_space`, when
  // not 0, limits the server's memory (bytes), as on a small machine.
  explicit XvfbServer(const std::string& screen, const std::vector<std::string>& extra = {},
                      long address_space = 0) {
    // ctest gives the tests without the x11 label this variable, so that
    // the quick loop, which leaves that label out, never needs a server.
    if (std::getenv("ORBVIS_TEST_WITHOUT_X"))
      throw std::runtime_error(
          "this test starts an X server but has no x11 label: put it in tests/x11_test.cpp "
          "or name it in X11_CASES of its test program in CMakeLists.txt");
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // The server goes with the test, even when an X error ends the test
      // before the fixture can stop it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (address_space > 0) {
        const rlimit limit{static_cast<rlim_t>(address_space), static_cast<rlim_t>(address_space)};
        setrlimit(RLIMIT_AS, &limit);
      }
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      // -noreset: the server keeps retained resources and root properties
      // when its last client leaves, as a desktop's server does.
      std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen,
                                       "-noreset", "-nolisten", "tcp"};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      execvp("Xvfb", argv.data());
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it is ready for connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      stop();
      throw std::runtime_error("Xvfb did not start");
    }
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) {
      stop();
      throw std::runtime_error("cannot connect to Xvfb at " + name_);
    }
  }
  ~XvfbServer() { stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", for DISPLAY or -display.
  const std::string& name() const { return name_; }
  std::string env() const { return "DISPLAY=" + name_; }
  // The test's own connection.
  Display* display() const { return display_; }

  void stop() {
    if (display_) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
    if (pid_ > 0) {
      end_child(pid_, SIGTERM);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

// The pixel values a window shows: its background is painted afresh
// (XClearWindow) and read back.
struct WindowPixels {
  int width = 0, height = 0;
  std::vector<unsigned long> pixels;  // row by row
  unsigned long at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline WindowPixels grab_window(Display* display, Window window) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth);
  XClearWindow(display, window);
  XSync(display, False);
  WindowPixels result;
  XImage* image = XGetImage(display, window, 0, 0, w, h, AllPlanes, ZPixmap);
  if (!image) throw std::runtime_error("XGetImage failed");
  result.width = static_cast<int>(w);
  result.height = static_cast<int>(h);
  result.pixels.reserve(static_cast<size_t>(w) * h);
  for (int j = 0; j < result.height; ++j)
    for (int i = 0; i < result.width; ++i) result.pixels.push_back(XGetPixel(image, i, j));
  XDestroyImage(image);
  return result;
}

// An X error handler that records the last error's code and goes on.
inline int trapped_error = 0;
inline int trap_error(Display*, XErrorEvent* e) {
  trapped_error = e->error_code;
  return 0;
}

// Whether `id` still names a drawable on the server.
inline bool drawable_exists(Display* d, XID id) {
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

// The type of window `w`'s property `name` (None when it has none); its
// single value goes to `value` when given and the property holds one.
inline Atom property_type(Display* d, Window w, const char* name, unsigned long* value = nullptr) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, AnyPropertyType, &type,
                     &format, &items, &after, &data);
  if (data && value && items == 1) *value = reinterpret_cast<unsigned long*>(data)[0];
  if (data) XFree(data);
  return type;
}

inline Atom xsetroot_id_type(Display* d, Window w, unsigned long* value = nullptr) {
  return property_type(d, w, "_XSETROOT_ID", value);
}

// The pixmap named in window `w`'s property `name`, 0 when there is no
// such property or it is not a single pixmap.
inline unsigned long property_pixmap(Display* d, Window w, const char* name) {
  unsigned long id = 0;
  return property_type(d, w, name, &id) == XA_PIXMAP ? id : 0;
}
inline unsigned long xsetroot_id(Display* d, Window w) { return property_pixmap(d, w, "_XSETROOT_ID"); }

}  // namespace orbvis_test
