// orbvis: the Earth lit by the Sun, seen from a point in space, as a
// picture on standard output or as the background of an X11 desktop.
#include <cerrno>
#include <cstdio>
#include <new>

#include "app/cmdline.h"
#include "app/dispatch.h"
#include "app/run_start.h"
#include "app/screen_modes.h"
#include "core/messages.h"
#include "core/settings.h"

namespace {

void run(int argc, char** argv) {
  using namespace orbvis;
  // The run's settings: filled once from the command line or the
  // resources, then handed to the output mode.
  Settings settings = default_settings();
  accept_two_dashes(argc, argv);
  if (x11_requested(argc, argv)) {
    answer_help_and_version(argc, argv);  // before the toolkit, which knows no such words
    settings.progname = program_name(argc, argv);
    run_screen_modes(settings, argc, argv);
  } else {
    parse_command_line(settings, argc, argv);
    start_run(settings);
    dispatch_output(settings);
  }
  // The last part of a picture leaves the buffer only now: a picture that
  // did not reach its destination in full (a full disk) is no success.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    issue_picture_write_failure(standard_output_name, errno);
}

}  // namespace

int main(int argc, char** argv) {
  // Every end of the run comes back here as ProgramExit, once the stack
  // has unwound: the workers of a picture have stopped, a temporary file
  // is gone.
  try {
    try {
      run(argc, argv);
    } catch (const std::bad_alloc&) {
      // Every allocation of the program, from the lists of one picture to
      // the X11 images, ends up here when the memory runs out.
      orbvis::issue_fatal("out of memory");
    } catch (const orbvis::PictureFailure& failure) {
      orbvis::issue_fatal(failure.text);
    }
  } catch (const orbvis::ProgramExit& end) {
    return end.status;
  }
  return 0;
}
