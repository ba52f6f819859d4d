#include "output/ppm.h"

#include <cerrno>
#include <cstddef>

#include "core/messages.h"
#include "core/settings.h"
#include "render/picture.h"
#include "text/annotate.h"

namespace orbvis {

namespace {

std::FILE* outs = nullptr;
// wdth * 3; unsigned and wide so that no picture width can overflow it.
std::size_t bytes_per_row = 0;

}  // namespace

void write_ppm_picture(std::FILE* stream) {
  // Refuse a picture too large to draw before spending any work on it.
  refuse_size_above(max_file_side, "with PPM output");
  // The markers and the label are laid out before the header goes out.
  // The stream is left as it is: the rows still in its buffer go out when
  // the program ends, and only a failing row write is detected.
  render_picture({[stream] { ppm_begin(stream); }, ppm_put_row, nullptr, annotate_rows});
}

void ppm_begin(std::FILE* stream) {
  refuse_size_above(max_file_side, "with PPM output");
  outs = stream;
  bytes_per_row = static_cast<std::size_t>(settings.wdth) * 3;
  std::fprintf(outs, "P6\n%d %d\n255\n", settings.wdth, settings.hght);
}

void ppm_put_row(const uint8_t* row) {
  errno = 0;
  if (std::fwrite(row, 1, bytes_per_row, outs) != bytes_per_row)
    issue_picture_write_failure(errno);
}

}  // namespace orbvis
