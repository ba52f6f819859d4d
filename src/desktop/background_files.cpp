#include "desktop/background_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/messages.h"
#include "output/replace_file.h"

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
  // The pictures are written by name and the desktop is pointed at them:
  // in a folder someone else may write to, a link put there would take
  // them over another file, and a picture put there would be shown.
  if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    issue_fatal(("cannot use " + path +
                 " for the background pictures: it must belong to this user and be writable by no one else")
                    .c_str());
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

void write_file_atomically(const std::string& path, const std::function<void(std::FILE*)>& write,
                           LeftoverSweep& sweep) {
  // The temporary file, its lock, the leftovers of killed runs and the
  // signals that remove it are those of -output.
  FileReplacement file;
  std::string reason = replacement_open(path, file, sweep);
  if (reason.empty()) {
    write(file.stream);
    reason = replacement_commit(file);
  }
  // A picture that cannot be written: a -wait loop goes on.
  if (!reason.empty()) fail_picture("cannot write " + path + " (" + reason + ")");
}

void picture_now_shown(BackgroundPair& pair, const std::string& path) {
  if (!pair.shown.empty() && pair.shown != path) unlink(pair.shown.c_str());
  pair.shown = path;
  pair.next = path == pair_name(pair, 0) ? 1 : 0;
}

}  // namespace orbvis
