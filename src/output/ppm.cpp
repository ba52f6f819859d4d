#include "output/ppm.h"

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
