#include "dynlib/shared_library.h"

#include <dlfcn.h>

namespace orbvis {

SharedLibrary open_shared_library(const char* soname, const char* what) {
  SharedLibrary library;
  library.what = what;
  // RTLD_NOW: a library that lacks a symbol it needs fails here, with a
  // message, not at some later call. RTLD_LOCAL: its symbols stay its own.
  library.handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library.handle) {
    // The loader's reason names the library, as a rule, but not always (an
    // audit module that refuses it leaves the name out): the soname is
    // put in front of the reason here, once.
    const char* reason = dlerror();
    std::string why = reason ? reason : "not found";
    const std::string prefix = std::string(soname) + ": ";
    if (why.compare(0, prefix.size(), prefix) == 0) why.erase(0, prefix.size());
    library.error = std::string("cannot load ") + what + " (" + prefix + why + ")";
  }
  return library;
}

void* find_entry(SharedLibrary& library, const char* name) {
  if (!library.handle) return nullptr;
  dlerror();
  void* address = dlsym(library.handle, name);
  if (!address && library.error.empty()) {
    const char* reason = dlerror();
    library.error = std::string("cannot load ") + library.what + " (" +
                    (reason ? reason : std::string("no ") + name) + ")";
  }
  return address;
}

}  // namespace orbvis
