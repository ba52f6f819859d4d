// Writing small PNG and JPEG files for the tests of the image reader and
// of the textured pictures: every test makes its own images.
#pragma once

#include <png.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "support/scratch_folder.h"

namespace orbvis {

// A scratch folder of the test program's own, made once and removed when
// the program ends.
inline std::string test_image_dir() {
  static const orbvis_test::ScratchFolder dir("images");
  return dir.path();
}

// Writes `pixels` (w x h, rows top to bottom, in libpng's layout
// `format`) as a PNG; true on success.
inline bool write_test_png_as(const std::string& path, int w, int h, const std::vector<unsigned char>& pixels,
                              png_uint_32 format) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// Writes rgb (w x h x 3 bytes) as a PNG.
inline bool write_test_png(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
  return write_test_png_as(path, w, h, rgb, PNG_FORMAT_RGB);
}

// Writes rgba (w x h x 4 bytes: red, green, blue, alpha) as a PNG with alpha.
inline bool write_test_png_rgba(const std::string& path, int w, int h, const std::vector<unsigned char>& rgba) {
  return write_test_png_as(path, w, h, rgba, PNG_FORMAT_RGBA);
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

// The bytes of a file, and a file of those bytes.
inline std::string file_bytes(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}
inline bool write_file_bytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline void put_big_endian(std::string& bytes, std::size_t at, unsigned long value, int count) {
  for (int i = 0; i < count; i++) bytes[at + i] = static_cast<char>((value >> (8 * (count - 1 - i))) & 0xff);
}

// Where the first chunk of `type` of a PNG file's bytes starts (at its
// length field) and the length of its data: the data then lies from
// at + 8, its checksum at at + 8 + length.
struct PngChunk {
  std::size_t at = 0, length = 0;
};
inline PngChunk png_chunk(const std::string& bytes, const char* type) {
  PngChunk chunk;
  chunk.at = bytes.find(type) - 4;
  for (int i = 0; i < 4; i++) chunk.length = chunk.length << 8 | static_cast<unsigned char>(bytes[chunk.at + i]);
  return chunk;
}

// A PNG's bytes with the checksum of `chunk` made good again for what the
// chunk now holds.
inline std::string with_chunk_crc(std::string bytes, const PngChunk& chunk) {
  const auto* typed = reinterpret_cast<const Bytef*>(bytes.data() + chunk.at + 4);
  put_big_endian(bytes, chunk.at + 8 + chunk.length, crc32(0, typed, static_cast<uInt>(chunk.length + 4)), 4);
  return bytes;
}

// A PNG's bytes with the size in its header (the IHDR chunk, which comes
// first) changed to w x h, its checksum made good again: the image data
// stays that of the real, smaller image.
inline std::string png_claiming(std::string bytes, unsigned long w, unsigned long h) {
  put_big_endian(bytes, 16, w, 4);
  put_big_endian(bytes, 20, h, 4);
  return with_chunk_crc(std::move(bytes), PngChunk{8, 13});
}

// A JPEG's bytes with the size in its frame header (the first SOF0 or SOF2
// marker) changed to w x h.
inline std::string jpeg_claiming(std::string bytes, unsigned w, unsigned h) {
  for (std::size_t i = 2; i + 9 < bytes.size(); i++)
    if (static_cast<unsigned char>(bytes[i]) == 0xFF &&
        (static_cast<unsigned char>(bytes[i + 1]) == 0xC0 || static_cast<unsigned char>(bytes[i + 1]) == 0xC2)) {
      put_big_endian(bytes, i + 5, h, 2);
      put_big_endian(bytes, i + 7, w, 2);
      break;
    }
  return bytes;
}

}  // namespace orbvis
