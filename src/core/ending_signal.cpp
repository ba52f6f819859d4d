#include "core/ending_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "core/messages.h"

namespace orbvis {

namespace {

// What the handler writes: it can reach nothing but process-wide state.
struct NotedSignal {
  volatile std::sig_atomic_t number = 0;
  int pipe[2] = {-1, -1};
};
NotedSignal noted;

extern "C" void note_ending_signal(int signal_number) {
  noted.number = signal_number;
  if (noted.pipe[1] < 0) return;
  // The write may set errno under the code the signal interrupted, which
  // may be about to read it.
  const int saved_errno = errno;
  const char byte = 1;
  const ssize_t ignored = write(noted.pipe[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

}  // namespace

void note_ending_signals(SignalWake wake) {
  if (wake == SignalWake::Pipe && pipe2(noted.pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    issue_fatal("unable to make a pipe for the signals");
  struct sigaction action {};
  action.sa_handler = note_ending_signal;
  action.sa_flags = wake == SignalWake::Restart ? SA_RESTART : 0;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction before {};
    sigaction(s, &action, &before);
    if (before.sa_handler == SIG_IGN) sigaction(s, &before, nullptr);
  }
}

int ending_signal() { return noted.number; }

int ending_signal_pipe() { return noted.pipe[0]; }

}  // namespace orbvis
