#include "output/picture_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/timer.h"
#include "output/gif.h"
#include "output/png_writer.h"
#include "output/ppm.h"

namespace orbvis {

namespace {

// The temporary file being written, or empty. A fixed buffer, so that the
// signal handler can remove the file without allocating.
char temporary[4096];
sigset_t ending_signals;

void remove_temporary() {
  if (temporary[0]) unlink(temporary);
  temporary[0] = '\0';
}

extern "C" void end_on_signal(int signal_number) {
  if (temporary[0]) unlink(temporary);
  // Ends as the signal ends a process, so that whoever waits sees it.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void install_handlers() {
  sigemptyset(&ending_signals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending_signals, s);
  struct sigaction action {};
  action.sa_handler = end_on_signal;
  action.sa_mask = ending_signals;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
  // A fatal message on the way out takes the temporary file with it.
  std::atexit(remove_temporary);
}

// The signals wait while the temporary file's name changes hands.
struct HoldSignals {
  sigset_t before;
  HoldSignals() { sigprocmask(SIG_BLOCK, &ending_signals, &before); }
  ~HoldSignals() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

[[noreturn]] void fail(int error) { issue_picture_write_failure(error); }

std::FILE* open_temporary() {
  const std::string& name = settings.output_file;
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  // Hidden, and named after the file, so that nobody takes it for a picture.
  const std::string pattern = folder + "." + base + ".XXXXXX";
  if (pattern.size() >= sizeof temporary) fail(ENAMETOOLONG);

  HoldSignals hold;
  std::memcpy(temporary, pattern.c_str(), pattern.size() + 1);
  const int fd = mkstemp(temporary);
  if (fd < 0) {
    const int error = errno;
    temporary[0] = '\0';
    fail(error);
  }
  // mkstemp makes the file private; the picture gets a plain file's mode.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    const int error = errno;
    close(fd);
    fail(error);
  }
  return stream;
}

void write_picture(std::FILE* stream) {
  switch (settings.output_mode) {
    case OutputModePPM:
      write_ppm_picture(stream);
      break;
    case OutputModePNG:
      write_png_picture(stream);
      break;
    case OutputModeGIF:
      write_gif_picture(stream);
      break;
    default:
      break;
  }
  errno = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream)) fail(errno);
}

bool to_standard_output() { return settings.output_file == "-"; }

void write_one_picture() {
  if (to_standard_output()) {
    write_picture(stdout);
    return;
  }
  std::FILE* stream = open_temporary();
  write_picture(stream);
  if (std::fclose(stream) != 0) fail(errno);

  HoldSignals hold;
  if (std::rename(temporary, settings.output_file.c_str()) != 0) fail(errno);
  temporary[0] = '\0';
}

}  // namespace

void write_picture_file() {
  // The writers' messages name the file.
  if (!to_standard_output()) picture_destination = settings.output_file.c_str();
  install_handlers();
  const bool repeat = settings.wait_given;
  int64_t interval = 0;
  if (repeat) {
    interval = refresh_interval_hundredths();
    interval_timer_create();
    interval_timer_start(interval);
  }
  for (bool first = true;; first = false) {
    write_one_picture();
    if (first && settings.fork) go_to_background();
    if (!repeat) break;
    interval_timer_wait();
    interval_timer_start(interval);
  }
}

}  // namespace orbvis
