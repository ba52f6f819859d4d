// orbvis: the Earth lit by the Sun, seen from a point in space, as a
// picture on standard output or as the background of an X11 desktop.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "app/cmdline.h"
#include "app/dispatch.h"
#include "app/root_desktop.h"
#include "astro/satellite_catalog.h"
#include "core/desktop.h"
#include "core/messages.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/specifiers.h"
#include "x11/resource_file.h"
#include "x11/x11.h"

namespace {

void run(int argc, char** argv) {
  using namespace orbvis;
  // The run's settings: filled once from the command line or the
  // resources, then handed to the output mode.
  Settings settings = default_settings();
  accept_two_dashes(argc, argv);
  bool wayland = false;
  // Root mode on Wayland: the resources read without a display, which the
  // outputs' own settings are read from again.
  OfflineResources wayland_resources;
  if (x11_requested(argc, argv)) {
    answer_help_and_version(argc, argv);  // before the toolkit, which knows no such words
    settings.progname = program_name(argc, argv);
    const DesktopKind desktop = choose_root_desktop(argc, argv);
    // Root mode on Wayland reads its settings without an X server.
    wayland = desktop == DesktopWayland;
    warn_screen_words(argc, argv, wayland ? ScreenWayland : ScreenX11);
    // The toolkit keeps the last of several -satfile words (and takes the
    // words it knows out of argv); every one counts.
    std::string files;
    int given = 0;
    for (int i = 1; i + 1 < argc; ++i) {
      if (std::strcmp(argv[i], "-satfile") != 0) continue;
      files += (files.empty() ? "" : ",") + std::string(argv[++i]);
      given++;
    }
    if (keeps_own_background(desktop)) {
      // The desktop shows a picture file: the root is left alone.
      x11_read_settings(settings, argc, argv);
      settings.run.desktop = desktop;
    } else if (wayland) {
      wayland_resources = load_settings_without_display(settings, argc, argv);
    } else {
      x11_start(settings, argc, argv);
    }
    if (given > 1) settings.run.satfile = files;
  } else {
    parse_command_line(settings, argc, argv);
  }
  // The satellite files are read once, before the first picture.
  if (!settings.run.satfile.empty() || !settings.satellites.empty() ||
      settings.viewpoint_kind == ViewpointSatellite) {
    if (settings.run.satfile.empty()) issue_warning("satellites need element sets: give -satfile");
    settings.run.satellite_catalog = std::make_shared<const SatelliteCatalog>(satellite_catalog_load(
        settings.run.satfile, settings.satellites,
        settings.viewpoint_kind == ViewpointSatellite ? settings.view_satellite : ""));
  }
  // One seed per run: -seed's, or else one from the clock and the process id.
  srandom(settings.run.seed_given ? static_cast<unsigned>(settings.run.seed)
                                  : static_cast<unsigned>(std::time(nullptr) + getpid()));
  if (wayland) run_wayland_desktop(settings, wayland_resources);
  dispatch_output(settings);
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
