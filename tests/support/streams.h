// FILE streams whose contents a test can read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace orbvis_test {

// A FILE* writing into memory.
struct MemStream {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  MemStream() = default;
  MemStream(const MemStream&) = delete;
  MemStream& operator=(const MemStream&) = delete;
  ~MemStream() {
    std::fclose(f);
    std::free(buf);
  }
  std::string str() {
    std::fflush(f);
    return std::string(buf, size);
  }
  std::vector<uint8_t> bytes() {
    std::string s = str();
    return std::vector<uint8_t>(s.begin(), s.end());
  }
};

// Everything written so far to a seekable stream (a tmpfile, say).
inline std::string contents_of(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

}  // namespace orbvis_test
