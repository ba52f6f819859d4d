// Text files a user names (marker lists, element sets), opened for
// reading without waiting for anyone.
#pragma once

#include <cstdio>

namespace orbvis {

// Opens `name` for reading as std::fopen(name, "r") does, except that a
// FIFO no program writes to opens at once and reads as empty instead of
// waiting for a writer that may never come; a pipe with a writer
// (-satfile <(command)) is read as it comes. Null with errno set when it
// cannot be opened.
std::FILE* open_input_file(const char* name);

}  // namespace orbvis
