// A scratch folder of a test's own, "/tmp/orbvis-<what>-XXXXXX", removed
// with everything in it when the value goes: at the end of the test, or,
// for one that a whole test program shares (a function's static), when
// the program ends. A child process of the test program that ends by
// exit() leaves it to its parent. Header-only.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orbvis_test {

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& what) : owner_(getpid()) {
    std::string pattern = "/tmp/orbvis-" + what + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the scratch folder " + pattern);
    path_ = pattern;
  }
  ~ScratchFolder() {
    if (getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` in the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes `text` into the file `name` of the folder; returns its path.
  std::string write(const std::string& name, const std::string& text) const {
    const std::string file = *this / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

 private:
  std::string path_;
  pid_t owner_;
};

}  // namespace orbvis_test
