// An image file on any bytes, read as the program reads the day, night
// and cloud images: a refusal gives a reason and no image; an image has
// a size within the limits and exactly its pixels' bytes. The fast reader
// of plain 8-bit RGB PNG files is held to libpng: whatever it reads,
// libpng reads too, to the same pixels.
#include <png.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "texture/image_file.h"
#include "texture/plain_png.h"

namespace {

// One file in memory for the whole run, its bytes replaced by each input:
// a regular file, as the reader asks, that nothing outside sees.
int memory_file() {
  static const int fd = memfd_create("fuzz_image", 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const int fd = memory_file();
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  for (const orbvis::AlphaUse use : {orbvis::AlphaUse::lay_on_black, orbvis::AlphaUse::as_grey}) {
    orbvis::RgbImage image;
    std::string error;
    if (orbvis::read_image_file(path, image, error, use)) {
      FUZZ_CHECK(image.width > 0 && image.height > 0);
      FUZZ_CHECK(static_cast<std::size_t>(image.width) <= orbvis::max_image_side);
      FUZZ_CHECK(static_cast<std::size_t>(image.height) <= orbvis::max_image_side);
      const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
      FUZZ_CHECK(pixels <= orbvis::max_image_pixels);
      FUZZ_CHECK(image.rgb.size() == pixels * 3 + 1);
    } else {
      FUZZ_CHECK(!error.empty());
      FUZZ_CHECK(image.rgb.empty());
    }
  }

  std::FILE* f = fdopen(dup(fd), "rb");
  FUZZ_CHECK(f != nullptr);
  orbvis::RgbImage fast;
  const bool read_fast = orbvis::read_plain_rgb_png(f, fast);
  std::fclose(f);
  if (read_fast) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    FUZZ_CHECK(png_image_begin_read_from_memory(&image, data, size));
    image.format = PNG_FORMAT_RGB;
    FUZZ_CHECK(image.width == static_cast<png_uint_32>(fast.width));
    FUZZ_CHECK(image.height == static_cast<png_uint_32>(fast.height));
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    FUZZ_CHECK(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    FUZZ_CHECK(fast.rgb.size() == pixels.size() + 1);
    FUZZ_CHECK(std::memcmp(fast.rgb.data(), pixels.data(), pixels.size()) == 0);
  }
  return 0;
}
