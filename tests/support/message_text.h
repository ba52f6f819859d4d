// The exact texts the program writes on standard error, for the tests that
// compare its messages byte for byte.
#pragma once

#include <string>

namespace orbvis_test {

inline std::string fatal(const std::string& m) { return "orbvis 1.1: fatal - " + m + "\n\n"; }
inline std::string warning(const std::string& m) { return "orbvis 1.1: warning - " + m + "\n"; }

inline const std::string banner =
    "\nThis is orbvis version 1.1.\n(Home page URL: https://github.com/orbvis/orbvis)\n\n";

}  // namespace orbvis_test
