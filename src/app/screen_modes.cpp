#include "app/screen_modes.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/messages.h"

namespace orbvis {

namespace {

// The folder of the running program ("" when the system does not say).
std::string program_folder() {
  std::vector<char> path(4096);
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
  const std::string exe(path.data(), static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

}  // namespace

void run_screen_modes(Settings& settings, int argc, char** argv) {
  const std::string folder = program_folder();
  // Beside the program (the build tree), then where it is installed.
  const std::string places[] = {folder + screen_modes_module,
                                folder + ORBVIS_SCREENS_INSTALLED + "/" + screen_modes_module};
  void* module = nullptr;
  std::string loaded, failure;
  for (const std::string& place : places) {
    if (access(place.c_str(), F_OK) != 0) continue;
    // Every symbol now: a module that does not fit this program fails here,
    // with the linker's reason, and not in the middle of the run.
    module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) {
      loaded = place;
      break;
    }
    const char* why = dlerror();
    failure = place + " cannot be loaded (" + (why ? why : "unknown reason") + ")";
  }
  if (!module && failure.empty())
    failure = std::string("the screen modes' module ") + screen_modes_module + " is neither beside the program nor in " +
              places[1].substr(0, places[1].rfind('/'));
  if (!module) issue_fatal(failure.c_str());
  auto* entry = reinterpret_cast<ScreenModesEntry*>(dlsym(module, screen_modes_entry));
  if (!entry) issue_fatal((loaded + " is not the screen modes' module of this program").c_str());
  // The module stays loaded until the process ends.
  entry(settings, argc, argv);
}

}  // namespace orbvis
