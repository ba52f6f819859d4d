/*
 * Runs a program as a child process in two ways. One call feeds it standard input, collects both
 * outputs and waits for its end; the Background object instead leaves it running with its input
 * and output on /dev/null. Both fork, restore the default SIGPIPE action and exec, and the child
 * exits with 127 if the exec fails. A Background holds its child's pid until the child is reaped,
 * then sets it to -1, so that later calls cannot signal or wait for an unrelated process. The
 * destructor ends a child that is still held.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace orbvis_test {

const char* orbvis_binary() { return ORBVIS_BINARY; }
const char* source_dir() { return ORBVIS_SOURCE_DIR; }

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
    throw std::runtime_error("pipe failed");

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool drop = false;
    // The "=" is part of the comparison so that only whole names match: unsetting HOME drops
    // "HOME=/root" but keeps "HOMEPAGE=x".
    for (const auto& name : options.unset_env)
      if (entry.compare(0, name.size() + 1, name + "=") == 0) drop = true;
    for (const auto& extra : options.extra_env) {
      auto eq = extra.find('=');
      if (entry.compare(0, eq + 1, extra.substr(0, eq + 1)) == 0) drop = true;
    }
    if (!drop) env.push_back(entry);
  }
  for (const auto& extra : options.extra_env) env.push_back(extra);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers lead into the strings of `env`, so they are taken only once it is complete: a
  // later push_back could move the strings.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    start_as_from_a_shell();
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent must give up its copies of the child's ends: while it held a write end open, the
  // reads below would never see end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  // Feed standard input and drain both outputs together, so that neither
  // side can block on a full pipe.
  RunResult result;
  std::size_t in_pos = 0;
  int in_fd = in_pipe[1];
  // A writable pipe may have room for only part of the input; a blocking write of the whole could
  // then stall while the child waits for its outputs to be drained.
  fcntl(in_fd, F_SETFL, O_NONBLOCK);
  if (options.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  signal(SIGPIPE, SIG_IGN);
  char buf[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (poll(fds, n, -1) < 0) continue;
    for (int i = 0; i < n; ++i) {
      // Not only POLLIN counts: a hang-up arrives as POLLHUP, and the read that follows returns 0
      // and closes that output.
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == in_fd) {
        ssize_t w = write(in_fd, options.input.data() + in_pos, options.input.size() - in_pos);
        if (w > 0) in_pos += static_cast<std::size_t>(w);
        if (w < 0 || in_pos == options.input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t r = read(fd, buf, sizeof buf);
      if (r <= 0) {
        close(fd);
        (fd == out_fd ? out_fd : err_fd) = -1;
      } else {
        (fd == out_fd ? result.out : result.err).append(buf, static_cast<std::size_t>(r));
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  return result;
}

// An ignored signal stays ignored across exec, and run_program ignores SIGPIPE in the test
// process, so later children would inherit that.
void start_as_from_a_shell() { signal(SIGPIPE, SIG_DFL); }

Background::Background(const std::string& program, const std::vector<std::string>& args,
                       const RunOptions& options) {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    start_as_from_a_shell();
    for (const auto& name : options.unset_env) unsetenv(name.c_str());
    for (const auto& e : options.extra_env) putenv(const_cast<char*>(e.c_str()));
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    if (!options.stderr_file.empty()) {
      const int err = open(options.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, 2);
    } else if (getenv("ORBVIS_TEST_CHILD_STDERR") == nullptr) {
      dup2(devnull, 2);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
}

// Returns the raw wait status, to be taken apart with WIFEXITED and the like. The pid must be
// positive, since kill gives zero and negative values a wider meaning. After about 10 seconds of
// polling the child gets SIGKILL.
int end_child(int pid, int signal_number) {
  kill(pid, signal_number);
  int status = 0;
  for (int waited_ms = 0; waited_ms < 10000; waited_ms += 10) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return status;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return status;
}

Background::~Background() {
  if (pid_ > 0) end_child(pid_, SIGTERM);
}

int Background::end(int signal_number) {
  if (pid_ <= 0) return -1;
  const int status = end_child(pid_, signal_number);
  pid_ = -1;
  return status;
}

// Polls about every 10 ms, at least once even for 0; for 25 it looks at 0, 10 and 20. On a timeout
// the child stays held and can still be ended.
int Background::wait_for_end(int ms) {
  if (pid_ <= 0) return -1;
  int status = 0;
  for (int waited_ms = 0; waited_ms <= ms; waited_ms += 10) {
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return status;
    }
    usleep(10000);
  }
  return -1;
}

bool Background::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // A child found to have ended is reaped here and its status dropped, so a later end or
  // wait_for_end returns -1.
  if (waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

RunResult run_orbvis(const std::vector<std::string>& args, const RunOptions& options) {
  return run_program(orbvis_binary(), args, options);
}

}  // namespace orbvis_test
