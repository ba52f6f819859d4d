#include "output/picture_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/messages.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/timer.h"
#include "output/frame_names.h"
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

std::FILE* open_temporary(const std::string& name) {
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

// Without -output (-frames alone) the pictures go to standard output too.
bool to_standard_output() { return settings.output_file.empty() || settings.output_file == "-"; }

void write_one_picture(const std::string& name) {
  if (to_standard_output()) {
    write_picture(stdout);
    return;
  }
  // The writers' messages name the file.
  picture_destination = name.c_str();
  std::FILE* stream = open_temporary(name);
  write_picture(stream);
  if (std::fclose(stream) != 0) fail(errno);

  HoldSignals hold;
  if (std::rename(temporary, name.c_str()) != 0) fail(errno);
  temporary[0] = '\0';
}

}  // namespace

void write_picture_file() {
  install_handlers();
  const bool repeat = settings.wait_given;
  int64_t interval = 0;
  if (repeat) {
    interval = refresh_interval_hundredths();
    interval_timer_create();
    interval_timer_start(interval);
  }
  // -frames: that many pictures, each at the moment of the first (-time,
  // or the clock's now) plus its number times -timestep, each in a file
  // of its own named by its number.
  const int frames = settings.frames;
  FrameNames names;
  if (frames > 0 && !to_standard_output()) {
    std::string error;
    if (!read_frame_names(settings.output_file, names, error)) issue_fatal(error.c_str());
  }
  const int64_t start = settings.fixed_time != 0 ? settings.fixed_time : static_cast<int64_t>(std::time(nullptr));
  std::string name;
  for (int k = 0;; k++) {
    if (frames > 0) {
      settings.fixed_time = start + static_cast<int64_t>(k) * settings.timestep;
      settings.moment_fixed = true;
      if (!to_standard_output()) name = frame_name(names, k);
    }
    write_one_picture(frames > 0 ? name : settings.output_file);
    if (k == 0 && settings.fork) go_to_background();
    if (frames > 0 ? k + 1 >= frames : !repeat) break;
    if (repeat) {
      interval_timer_wait();
      interval_timer_start(interval);
    }
  }
  // Whatever reports on the run after this names the -output text.
  picture_destination = settings.output_file.c_str();
}

}  // namespace orbvis
