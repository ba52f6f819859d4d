#include "output/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/stream_buffer.h"

namespace orbvis {

namespace {

// "." "orbvis-" and mkstemp's six characters.
constexpr const char temporary_prefix[] = ".orbvis-";
constexpr std::size_t temporary_name_length = sizeof temporary_prefix - 1 + 6;

// The temporary file being written, or empty. A fixed buffer, so that the
// signal handler can remove the file without allocating.
char active_temporary[PATH_MAX + 16];

// The signals that end a process by default and that a handler may catch.
constexpr int ending_signals[] = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU};
sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : ending_signals) sigaddset(&set, s);
  return set;
}

extern "C" void end_on_signal(int signal_number) {
  if (active_temporary[0]) unlink(active_temporary);
  // Ends as the signal ends a process, so that whoever waits sees it.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Before every replacement: the handler goes only where a signal still
// has its default action, so that it is installed once. Signals ignored
// when the run started stay ignored (nohup, a shell's trap '' PIPE), and
// so do handlers of the program's own (a loop that finishes its picture
// before it ends on SIGTERM).
void install_handlers() {
  struct sigaction action {};
  action.sa_handler = end_on_signal;
  action.sa_mask = ending_set();
  for (int s : ending_signals) {
    struct sigaction before {};
    sigaction(s, nullptr, &before);
    if (before.sa_handler == SIG_DFL) sigaction(s, &action, nullptr);
  }
  // Past the file size limit a write fails with EFBIG, which is reported
  // like any failed write, instead of killing the process without a word.
  signal(SIGXFSZ, SIG_IGN);
}

// The signals wait while the temporary file's name changes hands.
struct HoldSignals {
  sigset_t before;
  HoldSignals() {
    const sigset_t set = ending_set();
    sigprocmask(SIG_BLOCK, &set, &before);
  }
  ~HoldSignals() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a chain of symbolic links ends at (which need not exist), or
// `path` itself when it is no link. ELOOP after 40 links, as the kernel.
std::string final_target(const std::string& path, int& error) {
  std::string p = path;
  for (int hops = 0;; hops++) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    if (hops == 40) {
      error = ELOOP;
      return p;
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(p.c_str(), link, sizeof link - 1);
    if (n < 0) {
      error = errno;
      return p;
    }
    link[n] = '\0';
    p = link[0] == '/' ? std::string(link) : folder_of(p) + link;
  }
}

std::string reason_of(int error) { return std::strerror(error ? error : EIO); }

// Gives the new file the mode and owner of the one it replaces; a new
// file gets 0666 less the umask (mkstemp makes it 0600).
void take_over_attributes(int fd, const std::string& target) {
  struct stat st {};
  if (stat(target.c_str(), &st) == 0) {
    // Set-id bits are not carried over to a file written by someone else.
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // The owner and the group stay ours: the file is still written.
    }
    fchmod(fd, st.st_mode & 0777);
    return;
  }
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

std::string open_direct(const std::string& target, FileReplacement& out, int flags) {
  // A FIFO's open waits for a reader, as writing into one from a shell does.
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags);
  if (fd < 0) return reason_of(errno);
  out.stream = fdopen(fd, "wb");
  if (!out.stream) {
    const int error = errno;
    close(fd);
    return reason_of(error);
  }
  out.buffer = buffer_picture_stream(out.stream);
  return {};
}

}  // namespace

FileReplacement::~FileReplacement() { replacement_abandon(*this); }

bool is_replacement_temporary_name(const std::string& name) {
  if (name.size() != temporary_name_length || name.compare(0, sizeof temporary_prefix - 1, temporary_prefix) != 0)
    return false;
  for (std::size_t i = sizeof temporary_prefix - 1; i < name.size(); i++) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

int remove_stale_temporaries(const std::string& folder) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  const int dir_fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (!is_replacement_temporary_name(entry->d_name)) continue;
    // Opened without following a link or waiting on a FIFO; only a
    // regular file of ours whose writer has gone (its lock went with it)
    // is removed, and only if the name still leads to the file opened.
    const int fd = openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {}, now {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dir_fd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino && unlinkat(dir_fd, entry->d_name, 0) == 0)
      removed++;
    close(fd);
  }
  closedir(dir);
  return removed;
}

std::string replacement_open(const std::string& file, FileReplacement& out, LeftoverSweep& sweep) {
  replacement_abandon(out);
  install_handlers();
  // What the name leads to, as the kernel follows it.
  struct stat st {};
  const bool exists = stat(file.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    out.target = file;
    if (S_ISDIR(st.st_mode)) return reason_of(EISDIR);
    if (S_ISSOCK(st.st_mode)) return "is a socket";
    return open_direct(file, out, 0);
  }
  int error = 0;
  out.target = final_target(file, error);
  if (error) return reason_of(error);
  // A link that the text of the chain does not lead to (/proc/self/fd/1,
  // whose text names the open file) cannot be replaced by name: the file
  // it stands for is written directly.
  struct stat reached {};
  if (exists && (stat(out.target.c_str(), &reached) != 0 || reached.st_dev != st.st_dev ||
                 reached.st_ino != st.st_ino)) {
    out.target = file;
    return open_direct(file, out, O_TRUNC);
  }

  const std::string folder = folder_of(out.target);
  if (!sweep.done || sweep.folder != folder) {
    remove_stale_temporaries(folder);
    sweep.done = true;
    sweep.folder = folder;
  }
  const std::string pattern = folder + temporary_prefix + "XXXXXX";
  if (pattern.size() >= sizeof active_temporary) return reason_of(ENAMETOOLONG);
  HoldSignals hold;
  std::memcpy(active_temporary, pattern.c_str(), pattern.size() + 1);
  const int fd = mkostemp(active_temporary, O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    active_temporary[0] = '\0';
    return reason_of(error);
  }
  out.temporary = active_temporary;
  // Held until the stream is closed: the mark of a file still written.
  flock(fd, LOCK_EX | LOCK_NB);
  take_over_attributes(fd, out.target);
  out.stream = fdopen(fd, "wb");
  if (!out.stream) {
    error = errno;
    close(fd);
    replacement_abandon(out);
    return reason_of(error);
  }
  out.buffer = buffer_picture_stream(out.stream);
  return {};
}

std::string replacement_commit(FileReplacement& r) {
  if (!r.stream) return reason_of(EBADF);
  errno = 0;
  if (std::fflush(r.stream) != 0 || std::ferror(r.stream)) {
    const std::string reason = reason_of(errno);
    replacement_abandon(r);
    return reason;
  }
  if (!r.temporary.empty()) {
    HoldSignals hold;
    // Renamed while the lock is held, so that no other run takes it for a
    // leftover in between.
    if (std::rename(r.temporary.c_str(), r.target.c_str()) != 0) {
      const std::string reason = reason_of(errno);
      replacement_abandon(r);
      return reason;
    }
    r.temporary.clear();
    active_temporary[0] = '\0';
  }
  std::FILE* stream = r.stream;
  r.stream = nullptr;
  if (std::fclose(stream) != 0) return reason_of(errno);
  return {};
}

void replacement_abandon(FileReplacement& r) {
  if (r.stream) std::fclose(r.stream);
  r.stream = nullptr;
  if (!r.temporary.empty()) {
    HoldSignals hold;
    unlink(r.temporary.c_str());
    if (r.temporary == active_temporary) active_temporary[0] = '\0';
    r.temporary.clear();
  }
}

}  // namespace orbvis
