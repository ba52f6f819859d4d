#include "output/ppm.h"

#include <unistd.h>

#include <cerrno>

#include "core/messages.h"
#include "core/settings.h"
#include "render/picture.h"
#include "text/annotate.h"

namespace orbvis {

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
}

void PpmWriter::put_row(const uint8_t* row) {
  errno = 0;
  if (std::fwrite(row, 1, bytes_per_row, stream) != bytes_per_row)
    issue_picture_write_failure(destination, errno);
}

}  // namespace orbvis

namespace orbvis {

namespace {

// Below this, a band is copied into the stream's buffer: a write call of
// its own would cost more than the copy.
constexpr std::size_t direct_write_bytes = 64 * 1024;

}  // namespace

void PpmWriter::put_rows(const uint8_t* rows, int count) {
  const std::size_t bytes = static_cast<std::size_t>(count) * bytes_per_row;
  const int fd = bytes >= direct_write_bytes ? fileno(stream) : -1;
  if (fd < 0) {
    for (int k = 0; k < count; k++) put_row(rows + static_cast<std::size_t>(k) * bytes_per_row);
    return;
  }
  errno = 0;
  if (std::fflush(stream) != 0) issue_picture_write_failure(destination, errno);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::write(fd, rows + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) issue_picture_write_failure(destination, n == 0 ? 0 : errno);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace orbvis
