// The buffer of a stream that a picture goes to. A 4K PPM is 25 MB, and a
// stream's own buffer of a few kilobytes turns it into thousands of write
// calls, each with its cost in the kernel (into a file most of all); a
// buffer of a quarter of a megabyte makes about a hundred.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace orbvis {

constexpr std::size_t picture_stream_buffer_bytes = 256 * 1024;

// Gives `stream`, before anything is written to it, a buffer of
// picture_stream_buffer_bytes and returns it: it must stay until the
// stream is closed (or, for standard output, until the process ends).
std::unique_ptr<char[]> buffer_picture_stream(std::FILE* stream);

}  // namespace orbvis
