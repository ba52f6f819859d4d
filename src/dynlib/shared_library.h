// Shared libraries opened when a run first needs them rather than when the
// program starts: a picture without text or JPEG images never pays for
// loading FreeType, fontconfig or libjpeg and the libraries they pull in.
// A library is opened by its soname (the name the linker would record,
// given to the code by the build) and its entry points are looked up by
// name into function pointers typed from the library's own header
// (decltype(&function)), so that every call is still checked against the
// declaration the library ships.
//
// An opened library stays for the rest of the run: its code may be in use
// on any thread, and the few of them are opened once each.
#pragma once

#include <string>

namespace orbvis {

// A library opened (or not) by open_shared_library.
struct SharedLibrary {
  void* handle = nullptr;    // dlopen's handle; null when it could not be had
  const char* what = "";     // what the library is, for the messages
  std::string error;         // why it cannot be used; empty while all is well
};

// Opens the library `soname` (what it is for in a few words in `what`,
// e.g. "FreeType"), binding all its symbols at once. On failure `error`
// says "cannot load <what> (<soname>: <the loader's reason>)".
SharedLibrary open_shared_library(const char* soname, const char* what);

// The address of `name` in `library`, or null, with `library.error` set
// ("cannot load <what> (<the loader's reason>)") when it is not there; null
// too when the library was not opened. The first error stays.
void* find_entry(SharedLibrary& library, const char* name);

// The same, into a function pointer of the entry point's own type.
template <typename Function>
void find_entry(SharedLibrary& library, const char* name, Function*& out) {
  out = reinterpret_cast<Function*>(find_entry(library, name));
}

}  // namespace orbvis

// Looks up the entry point `name` of `library` into the member of the same
// name of `calls`, a struct of function pointers declared with
// decltype(&::name): the name is written once, so it cannot differ.
#define ORBVIS_FIND_ENTRY(library, calls, name) ::orbvis::find_entry(library, #name, (calls).name)
