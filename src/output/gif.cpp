#include "output/gif.h"

#include <cerrno>
#include <cstddef>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "output/gifout.h"
#include "render/dither.h"
#include "render/picture.h"

namespace orbvis {

namespace {

// A GIF holds at most 256 colours and stores its sides in 16 bits.
void check_gif_limits(const Settings& settings) {
  if (settings.ncolors > 256) issue_fatal("number of colors must be <= 256 with GIF output");
  refuse_size_above(settings, max_gif_side, "with GIF output");
}

// A short write of the stream is a failed picture with the system's reason;
// any other result is a call out of order, a fault of this program.
void check_encoder(const GifFile& file, int result) {
  if (result == GIFLIB_ERR_WRITE) issue_picture_write_failure(file.destination, errno);
  OV_ASSERT(result == GIFLIB_SUCCESS);
}

}  // namespace

void write_gif_picture(const Settings& settings, PictureRun& run, std::FILE* stream,
                       const char* destination) {
  // Refuse an impossible picture before spending any work on it.
  check_gif_limits(settings);
  GifWriter gif;
  gif.file.destination = destination;
  render_picture(settings, run,
                 {[&](const Picture&) { gif.begin(stream, settings); }, row_sink_to(gif),
                  [&](const Picture&) { gif.end(); }});
}

void GifWriter::begin(std::FILE* stream, const Settings& settings) {
  check_gif_limits(settings);
  width = settings.wdth;
  dither.prepare(settings.ncolors, width);

  indices.assign(static_cast<std::size_t>(width), 0);

  for (int i = 0; i < dither.ncolors; i++) {
    colour_table[i] = dither.colormap[3 * i + 0];
    colour_table[256 + i] = dither.colormap[3 * i + 1];
    colour_table[512 + i] = dither.colormap[3 * i + 2];
  }

  errno = 0;
  check_encoder(file, file.screen_open(stream, width, settings.hght, dither.ncolors, colour_table, 0));
  check_encoder(file, file.image_begin(0, 0, width, settings.hght));
}

void GifWriter::put_row(const uint8_t* row) {
  dither.line(row, indices.data());
  const uint16_t* index = indices.data();
  for (int x = 0; x < width; x++) file.image_pixel(index[x]);
}

void GifWriter::end() {
  check_encoder(file, file.image_end());
  check_encoder(file, file.screen_close());
  dither.release();
  std::vector<uint16_t>().swap(indices);
}

}  // namespace orbvis
