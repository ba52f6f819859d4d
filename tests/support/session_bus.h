// A private desktop session for tests: a temporary home with its own XDG
// folders and a D-Bus session bus of its own (dbus-daemon --session), on
// which the desktops' settings services (dconf, xfconf) are started by the
// bus when first called, as in a real session. Everything goes with the
// fixture. Header-only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace orbvis_test {

class PrivateSession {
 public:
  PrivateSession() {
    for (const char* sub : {"/home", "/cache", "/config", "/data", "/runtime"})
      std::filesystem::create_directory(root_ + sub);
    std::filesystem::permissions(root_ + "/runtime", std::filesystem::perms::owner_all);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      for (const std::string& e : environment()) putenv(strdup(e.c_str()));
      const int devnull = ::open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      if (getenv("ORBVIS_TEST_CHILD_STDERR") == nullptr) dup2(devnull, 2);
      const std::string fd = "--print-address=" + std::to_string(fds[1]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", fd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(fds[0]);
    if (address_.empty()) {
      stop();
      throw std::runtime_error("dbus-daemon did not start");
    }
  }
  // The daemon ends before its folder goes.
  ~PrivateSession() { stop(); }
  PrivateSession(const PrivateSession&) = delete;
  PrivateSession& operator=(const PrivateSession&) = delete;

  // The session's environment for a program run in it: no display and no
  // desktop named unless the test adds them.
  RunOptions options() const {
    RunOptions o;
    o.extra_env = environment();
    o.extra_env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
    o.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "GSETTINGS_BACKEND", "GSETTINGS_SCHEMA_DIR"};
    return o;
  }
  const std::string& root() const { return root_; }
  std::string cache_folder() const { return root_ + "/cache/orbvis"; }

  void stop() {
    if (pid_ > 0) end_child(pid_, SIGTERM);
    pid_ = -1;
  }

 private:
  std::vector<std::string> environment() const {
    return {"HOME=" + root_ + "/home", "XDG_CACHE_HOME=" + root_ + "/cache",
            "XDG_CONFIG_HOME=" + root_ + "/config", "XDG_DATA_HOME=" + root_ + "/data",
            "XDG_RUNTIME_DIR=" + root_ + "/runtime"};
  }

  ScratchFolder folder_{"session"};
  std::string root_ = folder_.path();
  std::string address_;
  pid_t pid_ = -1;
};

}  // namespace orbvis_test
