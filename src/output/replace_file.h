// Writing a file that readers may look at while it is being written (the
// -output picture, a desktop's background image): a regular file is
// written to a temporary file beside it and renamed over it once it is
// complete, so that a reader never sees part of it; what is there is
// respected:
// - a symbolic link stays: the temporary file goes beside the link's
//   (last) target and is renamed over that;
// - a device or a FIFO is written directly (there is no file to replace,
//   and replacing the node would destroy it), and so is a file reached
//   through a link whose text does not lead to it (/proc/self/fd/1); a
//   socket or a folder is refused;
// - a file that exists keeps its permission bits and, where the process
//   may give it, its owner and group; a new file gets 0666 less the umask.
// The temporary file is named ".orbvis-XXXXXX" (a short name of its own,
// so that any name the folder takes can be replaced) and holds an flock
// while it is written. A run that was killed leaves one behind; the next
// replacement in that folder removes every such file that belongs to this
// user and that nobody holds a lock on. Signals that end the process
// (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
// SIGXCPU) remove the temporary file first and then end the process as
// they would have; SIGXFSZ is ignored, so that a write over the file size
// limit fails with "File too large".
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace orbvis {

// One replacement under way. Destroying one that was not committed
// closes the stream and removes the temporary file.
struct FileReplacement {
  std::FILE* stream = nullptr;  // where the contents go
  std::string target;           // the file that will hold them (a link's target)
  std::string temporary;        // empty when the target is written directly
  std::unique_ptr<char[]> buffer;  // the stream's own, kept until the stream is closed
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();
};

// The folder whose leftovers of killed runs a run removed last: a run
// that writes into one folder again and again looks for them once.
struct LeftoverSweep {
  bool done = false;
  std::string folder;
};

// Starts replacing `file`, first removing the leftovers in its folder
// unless `sweep` says that was done. Returns an empty string, or the
// reason it cannot be written ("Permission denied", "is a socket").
std::string replacement_open(const std::string& file, FileReplacement& out, LeftoverSweep& sweep);

// Flushes the contents and puts them in place (the rename), or returns
// the reason they could not be written; the temporary file is removed
// then.
std::string replacement_commit(FileReplacement& r);

// Closes the stream and removes the temporary file, if any.
void replacement_abandon(FileReplacement& r);

// Whether `name` (a folder entry, without its folder) has the form of the
// temporary files made here.
bool is_replacement_temporary_name(const std::string& name);

// Removes the temporary files that killed runs left in `folder` ("" for
// the current one): those of our form, regular, owned by this user and
// held by nobody's lock. Returns how many went.
int remove_stale_temporaries(const std::string& folder);

}  // namespace orbvis
