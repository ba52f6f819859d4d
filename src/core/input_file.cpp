#include "core/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orbvis {

std::FILE* open_input_file(const char* name) {
  // O_NONBLOCK makes the open of a FIFO return without a writer; cleared
  // afterwards, so that reads wait for data a writer has yet to send and
  // end where a FIFO without writers ends, at once.
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "r");
  if (!stream) {
    const int saved = errno;
    close(fd);
    errno = saved;
  }
  return stream;
}

}  // namespace orbvis
