#include "output/ppm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/messages.h"
#include "core/settings.h"
#include "output/stream_buffer.h"
#include "render/picture.h"
#include "text/annotate.h"

namespace orbvis {

namespace {

// Bands from this size up may go past the stream's buffer: a quarter of
// it, so that the rows of a large picture mostly do.
constexpr std::size_t direct_band_bytes = picture_stream_buffer_bytes / 4;

}  // namespace

void write_ppm_picture(const Settings& settings, PictureRun& run, std::FILE* stream,
                       const char* destination) {
  // Refuse a picture too large to draw before spending any work on it.
  refuse_size_above(settings, max_file_side, "with PPM output");
  // The markers and the label are laid out before the header goes out.
  // The stream is left as it is: the rows still in its buffer go out when
  // the program ends, and only a failing row write is detected.
  PpmWriter ppm;
  ppm.destination = destination;
  Annotator annotator;
  annotator.markers = &run.markers;
  annotator.font = &run.font;
  render_picture(settings, run,
                 {[&](const Picture& p) { ppm.begin(stream, p.width, p.height); }, row_sink_to(ppm),
                  nullptr, [&](RowSink writer, const Picture& p) {
                    return annotate_rows(annotator, settings, p.view, p.positions, writer);
                  }});
}

void PpmWriter::begin(std::FILE* out, int width, int height) {
  stream = out;
  bytes_per_row = static_cast<std::size_t>(width) * 3;
  std::fprintf(stream, "P6\n%d %d\n255\n", width, height);
  // Large bands go straight to the system where that saves the copy: to
  // a device (/dev/null, a terminal), a pipe or a socket. A regular
  // file's writes take the kernel longer than the copy, and the rows are
  // better left to the stream's buffer so that the band's memory is free
  // again at once for the next band. Small pictures stay in the buffer
  // whole, as they always have (their bytes go out with the final flush).
  struct stat status;
  const int fd = fileno(stream);
  write_bands = fd >= 0 && fstat(fd, &status) == 0 && !S_ISREG(status.st_mode);
}

void PpmWriter::put_row(const uint8_t* row) {
  errno = 0;
  if (std::fwrite(row, 1, bytes_per_row, stream) != bytes_per_row)
    issue_picture_write_failure(destination, errno);
}

void PpmWriter::put_band(const uint8_t* rows, int count) {
  const std::size_t bytes = bytes_per_row * static_cast<std::size_t>(count);
  if (!write_bands || bytes < direct_band_bytes) {
    errno = 0;
    if (std::fwrite(rows, 1, bytes, stream) != bytes) issue_picture_write_failure(destination, errno);
    return;
  }
  errno = 0;
  if (std::fflush(stream) != 0) issue_picture_write_failure(destination, errno);
  const int fd = fileno(stream);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t n = write(fd, rows + done, bytes - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      issue_picture_write_failure(destination, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace orbvis
