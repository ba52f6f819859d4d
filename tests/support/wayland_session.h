// A private Wayland session for tests: a compositor of Debian's (sway
// headless, or weston headless as one without the background layer) in a
// runtime folder of its own, and the programs the tests drive it with
// (swaymsg, grim, orbvis), all run as one unprivileged user: sway refuses
// to run as root. As root the session uses (and when needed makes) the
// account `orbvis-wayland`; otherwise the user running the tests.
// Header-only, as the X server fixture is.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace orbvis_test {

inline constexpr const char* wayland_test_user = "orbvis-wayland";

inline bool have_program_on_path(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (access((std::string(dir) + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

inline std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class WaylandSession {
 public:
  enum Compositor { Sway, Weston };

  // Starts the compositor with `outputs` headless outputs (sway's are
  // 1280x720; weston has one of 640x480). When it cannot run here,
  // skip_reason() says why and nothing else works.
  explicit WaylandSession(Compositor compositor, int outputs = 1) {
    const char* program = compositor == Sway ? "sway" : "weston";
    for (const char* needed : {program, "grim", "swaymsg"})
      if (!have_program_on_path(needed)) {
        skip_ = std::string(needed) + " is not installed (scripts/deps.sh test installs it)";
        return;
      }
    if (!find_user()) return;
    try {
      folder_.emplace("wayland");
    } catch (const std::runtime_error&) {
      skip_ = "cannot make a runtime folder";
      return;
    }
    dir_ = folder_->path();
    // The XDG rule: the runtime folder is the user's alone.
    if (chown(dir_.c_str(), uid_, gid_) != 0 || chmod(dir_.c_str(), 0700) != 0) {
      skip_ = "cannot give the runtime folder to " + user_;
      return;
    }
    make_user_file("config", "");  // sway's own defaults, and no background of its own
    // The user may not be able to reach the build tree: it runs a copy,
    // with the screen modes' module beside it.
    const std::string built = orbvis_binary();
    make_user_file("orbvis", read_whole_file(built), 0755);
    make_user_file("orbvis-screens.so", read_whole_file(built.substr(0, built.rfind('/') + 1) + "orbvis-screens.so"),
                   0755);
    std::vector<std::string> command;
    std::vector<std::string> env = {"WLR_LIBINPUT_NO_DEVICES=1"};
    if (compositor == Sway) {
      command = {"sway", "-c", dir_ + "/config"};
      env.push_back("WLR_BACKENDS=headless");
      env.push_back("WLR_RENDERER=pixman");
      env.push_back("WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs));
    } else {
      command = {"weston", "--backend=headless-backend.so", "--socket=wayland-1", "--width=640",
                 "--height=480", "--idle-time=0"};
    }
    compositor_pid_ = start(command, env, "compositor.log");
    if (!wait_for([&] { return !socket_.empty() || (socket_ = find_socket("wayland-")).size(); }) ||
        (compositor == Sway && !wait_for([&] { return !(ipc_ = ipc_socket(compositor_pid_)).empty(); }))) {
      skip_ = std::string(program) + " did not start: " + read_whole_file(dir_ + "/compositor.log");
      return;
    }
  }

  ~WaylandSession() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) end_child(*it, SIGTERM);
  }
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // Empty when the session runs.
  const std::string& skip_reason() const { return skip_; }
  const std::string& dir() const { return dir_; }
  // The compositor's socket name ("wayland-1"), for WAYLAND_DISPLAY.
  const std::string& socket() const { return socket_; }
  // The session user's copy of the program under test.
  std::string orbvis() const { return dir_ + "/orbvis"; }

  // The environment every program of the session gets, and `extra` on top.
  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                    "HOME=" + dir_,
                                    "XDG_RUNTIME_DIR=" + dir_,
                                    "XDG_CONFIG_HOME=" + dir_ + "/config-home",
                                    "WAYLAND_DISPLAY=" + socket_,
                                    "TZ=UTC"};
    for (const char* pass : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(pass)) env.push_back(std::string(pass) + "=" + v);
    // A name given again takes the new value.
    for (const std::string& e : extra) {
      const std::string name = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&](const std::string& old) { return old.rfind(name, 0) == 0; });
      env.push_back(e);
    }
    return env;
  }

  // A file in the runtime folder that the user owns.
  void make_user_file(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    const std::string path = dir_ + "/" + name;
    const std::size_t slash = path.rfind('/');
    run_program("/bin/mkdir", {"-p", path.substr(0, slash)});
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
    for (std::string p = path; p.size() > dir_.size(); p = p.substr(0, p.rfind('/')))
      if (chown(p.c_str(), uid_, gid_) != 0) break;
  }
  // The resource file orbvis reads ($XDG_CONFIG_HOME/orbvis/resources).
  void write_resources(const std::string& text) const { make_user_file("config-home/orbvis/resources", text); }

  // Starts `command` as the session user with its standard output and
  // error in the runtime folder's file `log`; the session ends it.
  int start(const std::vector<std::string>& command, const std::vector<std::string>& extra_env = {},
            const std::string& log = "") {
    const int pid = spawn(command, environment(extra_env), log.empty() ? "/dev/null" : dir_ + "/" + log, -1);
    children_.push_back(pid);
    return pid;
  }
  // Ends a child that start() made; returns its wait status.
  int end(int pid, int signal_number) {
    std::erase(children_, pid);
    return end_child(pid, signal_number);
  }

  // Runs `command` as the session user to its end.
  RunResult run(const std::vector<std::string>& command, const std::vector<std::string>& extra_env = {}) const {
    int out[2];
    RunResult r;
    if (pipe(out) != 0) return r;
    const std::string err_file = dir_ + "/run.err";
    const int pid = spawn(command, environment(extra_env), err_file, out[1]);
    close(out[1]);
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.err = read_whole_file(err_file);
    return r;
  }

  // swaymsg to this session's sway (or to the nested one of `ipc`).
  RunResult swaymsg(const std::vector<std::string>& args, const std::string& ipc = "") const {
    std::vector<std::string> command = {"swaymsg", "-s", ipc.empty() ? ipc_ : ipc};
    command.insert(command.end(), args.begin(), args.end());
    return run(command);
  }
  // What output `name` of the compositor at `socket` (default: this
  // session's) shows, in its physical pixels; empty when grim fails.
  Picture grab(const std::string& name, const std::string& socket = "") const {
    const std::string file = dir_ + "/grab.png";
    unlink(file.c_str());
    const RunResult r = run({"grim", "-o", name, file}, {"WAYLAND_DISPLAY=" + (socket.empty() ? socket_ : socket)});
    if (r.status != 0) return {};
    return read_png(read_whole_file(file));
  }

  // The IPC socket of the sway of process `pid`, once it is there.
  std::string ipc_socket(int pid) const {
    return find_socket("sway-ipc." + std::to_string(uid_) + "." + std::to_string(pid) + ".sock");
  }
  // A socket of the runtime folder whose name starts with `prefix`, not
  // yet `taken`; empty when there is none.
  std::string find_socket(const std::string& prefix, const std::vector<std::string>& taken = {}) const {
    std::string found;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        struct stat st {};
        if (name.rfind(prefix, 0) != 0 || stat((dir_ + "/" + name).c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
          continue;
        if (std::find(taken.begin(), taken.end(), name) == taken.end()) found = name;
      }
      closedir(d);
    }
    if (!found.empty() && found.rfind("sway-ipc.", 0) == 0) return dir_ + "/" + found;
    return found;
  }

  // Waits up to `ms` for `ready`.
  static bool wait_for(const std::function<bool()>& ready, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 50) {
      if (ready()) return true;
      usleep(50000);
    }
    return ready();
  }

 private:
  // The unprivileged account: the one running the tests, or as root the
  // test account, made when missing.
  bool find_user() {
    if (geteuid() != 0) {
      uid_ = getuid();
      gid_ = getgid();
      const passwd* me = getpwuid(uid_);
      user_ = me ? me->pw_name : std::to_string(uid_);
      return true;
    }
    if (!getpwnam(wayland_test_user))
      run_program("/usr/sbin/useradd", {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                                        wayland_test_user});
    const passwd* pw = getpwnam(wayland_test_user);
    if (!pw) {
      skip_ = std::string("sway does not run as root, and the account ") + wayland_test_user +
              " could not be made (useradd)";
      return false;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
    user_ = wayland_test_user;
    return true;
  }

  // Forks, becomes the session user in the runtime folder with exactly
  // `env`, sends standard error to `err_path` and standard output there
  // too or to `out_fd`, and runs `command`.
  int spawn(const std::vector<std::string>& command, const std::vector<std::string>& env,
            const std::string& err_path, int out_fd) const {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)) _exit(126);
    // After the change of user, which clears it: the child goes with the test.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out_fd >= 0 ? out_fd : err, 1);
    dup2(err, 2);
    std::vector<char*> argv, envp;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  std::optional<ScratchFolder> folder_;  // goes after the session's programs
  std::string skip_, dir_, socket_, ipc_, user_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int compositor_pid_ = -1;
  std::vector<int> children_;
};

}  // namespace orbvis_test
