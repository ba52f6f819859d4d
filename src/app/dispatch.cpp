#include "app/dispatch.h"

#include <unistd.h>

#include "core/messages.h"
#include "core/process.h"
#include "core/settings.h"
#include "output/gif.h"
#include "output/picture_file.h"
#include "output/png_writer.h"
#include "output/ppm.h"
#include "output/stream_buffer.h"
#include "render/picture.h"

namespace orbvis {

namespace {

// An image on a terminal is only noise, and can leave the terminal in a
// mess: the file modes want a file or a pipe.
void refuse_terminal_output() {
  if (isatty(STDOUT_FILENO))
    issue_fatal("standard output is a terminal: redirect the picture to a file or a pipe");
}

// The run's pictures (or none, for -test) to the output mode's place.
void pictures_to_output(const Settings& settings, PictureRun& run) {
  if (settings.run.output_mode != OutputModeTest) lower_priority(settings.run.nice);
  if (settings.run.output_mode != OutputModeTest && settings.run.output_mode != OutputModeX11) {
    // The pictures of the file modes leave standard output in large
    // writes. Its buffer stays with it until the process ends (the last
    // flush is the exit's), so it is let go here on purpose.
    buffer_picture_stream(stdout).release();
  }
  if (settings.run.output_mode != OutputModeTest && settings.run.output_mode != OutputModeX11 &&
      (!settings.run.output_file.empty() || settings.run.frames > 0)) {
    // -frames alone: the pictures follow one another on standard output.
    if (settings.run.output_file.empty() || settings.run.output_file == "-") refuse_terminal_output();
    write_picture_file(settings, run);
    return;
  }
  switch (settings.run.output_mode) {
    case OutputModeX11:  // the screen modes' module draws on screens (app/screen_modes.h)
    case OutputModePPM:
      refuse_terminal_output();
      write_ppm_picture(settings, run, stdout);
      break;
    case OutputModePNG:
      refuse_terminal_output();
      write_png_picture(settings, run, stdout);
      break;
    case OutputModeGIF:
      refuse_terminal_output();
      write_gif_picture(settings, run, stdout);
      break;
    case OutputModeTest:
      break;
  }
}

}  // namespace

void dispatch_output(const Settings& settings) {
  // The run's memory goes with the process, which ends once its pictures
  // are out: freeing its images and their levels first (tens of MB in
  // pages of 4 KB) would cost a textured 4K picture 2-3 ms at its end,
  // several times what the process's own teardown takes for the same
  // pages. It is held by a pointer of its own, so that a leak checker
  // sees it kept, not lost; the process calls this once.
  static PictureRun* const run_of_the_process = new PictureRun;
  PictureRun& run = *run_of_the_process;
  pictures_to_output(settings, run);
}

}  // namespace orbvis
