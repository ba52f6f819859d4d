#include "desktop/background_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"

namespace orbvis {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  issue_fatal((what + " (" + std::strerror(error) + ")").c_str());
}

// mkdir -p, each missing folder private to the user as the cache is.
void make_folders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      fail("cannot make the folder " + part, errno);
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) fail("cannot make the folder " + path, errno);
  if (!S_ISDIR(st.st_mode)) fail("cannot use " + path + " for the background pictures", ENOTDIR);
}

// The temporary file being written, removed on the way out when a fatal
// message (a full disk, a PNG writer's failure) ends the run before it is
// renamed into place.
std::string pending_temporary;
void remove_pending_temporary() {
  if (!pending_temporary.empty()) unlink(pending_temporary.c_str());
}

bool exists(const std::string& path, struct stat* st = nullptr) {
  struct stat own {};
  return lstat(path.c_str(), st ? st : &own) == 0;
}

std::string pair_name(const BackgroundPair& pair, int which) {
  return pair.folder + "/" + pair.stem + (which == 0 ? "-a.png" : "-b.png");
}

}  // namespace

std::string background_folder() {
  // An XDG base folder must be an absolute path; a relative one is ignored.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string base;
  if (cache && cache[0] == '/') {
    base = cache;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
      issue_fatal("cannot find the cache folder for the background pictures (neither XDG_CACHE_HOME nor HOME is set)");
    base = std::string(home) + "/.cache";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/orbvis";
  make_folders(folder);
  return folder;
}

std::string file_name_part(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    out += plain ? c : '_';
  }
  // "." and ".." are no names of their own.
  if (out.find_first_not_of('.') == std::string::npos) out = std::string(out.size(), '_');
  return out;
}

std::string BackgroundPair::next_path() const { return pair_name(*this, next); }

BackgroundPair background_pair(const std::string& folder, const std::string& stem) {
  BackgroundPair pair{folder, stem, 0, ""};
  struct stat a {}, b {};
  const bool have_a = exists(pair_name(pair, 0), &a), have_b = exists(pair_name(pair, 1), &b);
  if (have_a && (!have_b || a.st_mtim.tv_sec > b.st_mtim.tv_sec ||
                 (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec >= b.st_mtim.tv_nsec))) {
    pair.next = 1;
    pair.shown = pair_name(pair, 0);
  } else if (have_b) {
    pair.shown = pair_name(pair, 1);
  }
  return pair;
}

void write_file_atomically(const std::string& path, const std::function<void(std::FILE*)>& write) {
  const std::size_t slash = path.rfind('/');
  const std::string temporary_pattern =
      path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  std::string temporary = temporary_pattern;
  const int fd = mkstemp(temporary.data());
  if (fd < 0) fail("cannot write " + path, errno);
  static const bool cleanup_registered = std::atexit(remove_pending_temporary) == 0;
  (void)cleanup_registered;
  pending_temporary = temporary;
  // mkstemp makes the file private; the picture gets a plain file's mode.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    const int error = errno;
    close(fd);
    unlink(temporary.c_str());
    fail("cannot write " + path, error);
  }
  write(stream);
  errno = 0;
  const bool written = std::fflush(stream) == 0 && !std::ferror(stream);
  const int write_error = errno ? errno : EIO;
  if (std::fclose(stream) != 0 || !written) {
    unlink(temporary.c_str());
    fail("cannot write " + path, write_error);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    fail("cannot write " + path, error);
  }
  pending_temporary.clear();
}

void picture_now_shown(BackgroundPair& pair, const std::string& path) {
  if (!pair.shown.empty() && pair.shown != path) unlink(pair.shown.c_str());
  pair.shown = path;
  pair.next = path == pair_name(pair, 0) ? 1 : 0;
}

}  // namespace orbvis
