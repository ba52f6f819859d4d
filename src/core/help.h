// The usage text and the help text, both made from the option table: the
// usage lists every option in a few groups, the help gives every option
// its meaning, where it works (X11, the file modes, every mode) and its
// default in each mode where the defaults differ.
#pragma once

#include <string>

namespace orbvis {

// "usage: <progname> [options]", the option groups wrapped to 79 columns,
// and an empty line.
std::string usage_text(const std::string& progname);

// The usage text, a word on the marks, then one entry for every option.
std::string help_text(const std::string& progname);

}  // namespace orbvis
