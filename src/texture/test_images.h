// Writing small PNG and JPEG files for the tests of the image reader and
// of the textured pictures: every test makes its own images.
#pragma once

#include <png.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace orbvis {

// A scratch folder of the test run's own, made once.
inline std::string test_image_dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/orbvis-images-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

// Writes rgb (w x h x 3 bytes, rows top to bottom) as a PNG; true on success.
inline bool write_test_png(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// Writes rgb as a JPEG of the given quality.
inline bool write_test_jpeg(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb,
                            int quality = 95) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row =
        const_cast<unsigned char*>(rgb.data()) + static_cast<std::size_t>(info.next_scanline) * w * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(f) == 0;
}

// An image of one colour.
inline std::vector<unsigned char> one_colour(int w, int h, unsigned char r, unsigned char g,
                                             unsigned char b) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  return rgb;
}

}  // namespace orbvis
