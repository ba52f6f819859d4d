#include "core/process.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/messages.h"

namespace orbvis {

void lower_priority(int amount) {
  if (amount == 0) return;
  errno = 0;
  if (nice(amount) == -1 && errno != 0) {
    char message[128];
    std::snprintf(message, sizeof message, "unable to change the priority by %d (%s)", amount,
                  std::strerror(errno));
    issue_warning(message);
  }
}

void end_by_signal(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);
}

void go_to_background() {
  // Nothing buffered may go out twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    char message[128];
    std::snprintf(message, sizeof message, "unable to go into the background (%s)",
                  std::strerror(errno));
    issue_warning(message);
    return;
  }
  // The parent leaves without running exit handlers: the child carries on
  // with everything that is open.
  if (child > 0) _exit(0);
  setsid();
  // Nothing more is read, nor written to standard output, so that whoever
  // waits for the end of those (a pipe, a command substitution) is done.
  // Standard error stays: later warnings still reach it.
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    if (null > STDERR_FILENO) close(null);
  }
}

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace orbvis
