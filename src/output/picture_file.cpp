#include "output/picture_file.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/messages.h"
#include "core/picture_loop.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/time_range.h"
#include "core/timer.h"
#include "output/frame_names.h"
#include "output/gif.h"
#include "output/png_writer.h"
#include "output/ppm.h"
#include "output/replace_file.h"

namespace orbvis {

namespace {

// `destination` names the stream in the writers' messages.
void write_picture(const Settings& settings, PictureRun& run, std::FILE* stream, const char* destination) {
  switch (settings.run.output_mode) {
    case OutputModePPM:
      write_ppm_picture(settings, run, stream, destination);
      break;
    case OutputModePNG:
      write_png_picture(settings, run, stream, nullptr, destination);
      break;
    case OutputModeGIF:
      write_gif_picture(settings, run, stream, destination);
      break;
    default:
      break;
  }
}

// Without -output (-frames alone) the pictures go to standard output too.
bool to_standard_output(const Settings& settings) {
  return settings.run.output_file.empty() || settings.run.output_file == "-";
}

void write_one_picture(const Settings& settings, PictureRun& run, const std::string& name,
                       LeftoverSweep& sweep) {
  if (to_standard_output(settings)) {
    write_picture(settings, run, stdout, standard_output_name);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
      issue_picture_write_failure(standard_output_name, errno);
    return;
  }
  auto fail = [&](const std::string& reason) {
    fail_picture("unable to write the picture to " + name + " (" + reason + ")");
  };
  FileReplacement file;
  const std::string opened = replacement_open(name, file, sweep);
  if (!opened.empty()) fail(opened);
  // The writers' messages name the file.
  write_picture(settings, run, file.stream, name.c_str());
  const std::string written = replacement_commit(file);
  if (!written.empty()) fail(written);
}

}  // namespace

void write_picture_file(const Settings& settings, PictureRun& run) {
  const bool repeat = settings.run.wait_given;
  int64_t interval = 0;
  IntervalTimer timer;
  if (repeat) {
    interval = refresh_interval_hundredths(settings);
    timer.start(interval);
  }
  // -frames: that many pictures, each at the moment of the first (-time,
  // or the clock's now) plus its number times -timestep, each in a file
  // of its own named by its number.
  const int frames = settings.run.frames;
  FrameNames names;
  if (frames > 0 && !to_standard_output(settings)) {
    std::string error;
    if (!read_frame_names(settings.run.output_file, names, error)) issue_fatal(error.c_str());
  }
  const int64_t start = settings.fixed_time != 0 ? settings.fixed_time : static_cast<int64_t>(std::time(nullptr));
  // Every frame's moment must be one the calendar of the Sun's position
  // handles, as -time's own are; the first is, so the last decides.
  if (frames > 0) {
    const int64_t last = start + static_cast<int64_t>(frames - 1) * settings.run.timestep;
    if (last < earliest_supported_time || last > latest_supported_time) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "the last frame of -frames falls outside the times that can be shown "
                    "(%lld to %lld seconds since 1970)",
                    static_cast<long long>(earliest_supported_time), static_cast<long long>(latest_supported_time));
      issue_fatal(text);
    }
  }
  std::string name;
  LoopFaults faults;
  LeftoverSweep sweep;
  Settings picture = settings;  // with the moment of each frame
  for (int k = 0;; k++) {
    if (frames > 0) {
      picture.fixed_time = start + static_cast<int64_t>(k) * settings.run.timestep;
      picture.moment_fixed = true;
      if (!to_standard_output(settings)) name = frame_name(names, k);
    }
    // Every frame of an animation must be there: only a -wait loop goes on
    // past a picture that failed.
    make_loop_picture(faults, k == 0 || frames > 0, [&] {
      write_one_picture(picture, run, frames > 0 ? name : settings.run.output_file, sweep);
    });
    if (k == 0 && settings.run.fork) go_to_background();
    if (frames > 0 ? k + 1 >= frames : !repeat) break;
    if (repeat) {
      timer.wait();
      timer.start(interval);
    }
  }
}

}  // namespace orbvis
