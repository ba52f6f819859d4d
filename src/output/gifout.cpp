#include "output/gifout.h"

#include <cerrno>
#include <cstdio>

#include "core/messages.h"

namespace orbvis {

namespace {

void put_le16(uint8_t* at, int value) {
  at[0] = static_cast<uint8_t>(value & 0xff);
  at[1] = static_cast<uint8_t>((value >> 8) & 0xff);
}

// Pixels below 256 already hash below 2048; the mask only keeps a stray
// larger index inside the table.
inline int hash_of(int pfx, int pixel) { return ((pfx & 2047) ^ pixel) & (GifFile::hash_size - 1); }

}  // namespace

void GifFile::append_byte(uint8_t byte) {
  block[block_length++] = byte;
  if (block_length == 255) {
    // Emptied first, so the block never overflows even if the write's
    // failure does not end the process.
    block_length = 0;
    write_data_block(255, block, outs, destination);
  }
}

void GifFile::write_code(int code) {
  bit_buffer |= code << bit_count;
  bit_count += code_width;
  while (bit_count > 7) {
    append_byte(static_cast<uint8_t>(bit_buffer & 0xff));
    bit_buffer >>= 8;
    bit_count -= 8;
  }
}

void GifFile::reset_table() {
  for (int& head : hash_heads) head = -1;
  next_code = end_code + 1;
}

int GifFile::look_up(int pfx, int pixel) const {
  if (pfx == -1) return pixel;
  int key = pfx * 65536 + pixel;
  for (int c = hash_heads[hash_of(pfx, pixel)]; c != -1; c = links[c])
    if (keys[c] == key) return c;
  return -1;
}

void GifFile::add_string(int pfx, int pixel) {
  int code = next_code;
  int h = hash_of(pfx, pixel);
  keys[code] = pfx * 65536 + pixel;
  links[code] = hash_heads[h];
  hash_heads[h] = code;
  // A code that no longer fits the width makes every later code one bit
  // wider, up to the format's 12.
  if (code > largest_code && code_width <= 11) {
    code_width++;
    largest_code = (1 << code_width) - 1;
  }
  next_code++;
}

void GifFile::clear_table() {
  write_code(clear_code);
  code_width = code_size + 1;
  largest_code = (1 << code_width) - 1;
  prefix = -1;
  reset_table();
}

void gifout_fatal(const char* message) {
  char text[256];
  std::snprintf(text, sizeof text, "GIF encoder: %s", message);
  issue_fatal(text);
}

int cmap_bits(int n) {
  if (n <= 1) gifout_fatal("cmap_bits(): argument out of range");
  int bits = 0;
  for (int v = n - 1; v != 0; v >>= 1) bits++;
  return bits;
}

int lzw_code_size(int n) {
  int bits = cmap_bits(n);
  return bits < 2 ? 2 : bits;
}

void write_data_block(int count, const uint8_t* bytes, std::FILE* stream, const char* destination) {
  std::fputc(count, stream);
  errno = 0;
  if (std::fwrite(bytes, 1, count, stream) != static_cast<std::size_t>(count))
    issue_picture_write_failure(destination, errno);
}

int GifFile::screen_open(std::FILE* stream, int width, int height, int ncolors,
                         const uint8_t* cmap, int background) {
  if (screen_is_open) return GIFLIB_ERR_SCREEN_OPEN;
  screen_is_open = true;
  outs = stream;
  screen_width = width;
  screen_height = height;

  if (std::fwrite("GIF87a", 1, 6, outs) != 6) return GIFLIB_ERR_WRITE;

  int bits = cmap_bits(ncolors);
  map_size = 1 << bits;

  uint8_t screen[7];
  put_le16(&screen[0], screen_width);                // logical screen width
  put_le16(&screen[2], screen_height);               // logical screen height
  screen[4] = static_cast<uint8_t>(0x80 | (bits - 1)); // global map, resolution 0, unsorted, size
  screen[5] = static_cast<uint8_t>(background);      // background colour index
  screen[6] = 0;                                     // no pixel aspect ratio
  if (std::fwrite(screen, 1, 7, outs) != 7) return GIFLIB_ERR_WRITE;

  const uint8_t* reds = cmap;
  const uint8_t* greens = cmap + 256;
  const uint8_t* blues = cmap + 512;
  for (int i = 0; i < map_size; i++) {
    uint8_t entry[3] = {0, 0, 0};
    if (i < ncolors) {
      entry[0] = reds[i];
      entry[1] = greens[i];
      entry[2] = blues[i];
    }
    if (std::fwrite(entry, 1, 3, outs) != 3) return GIFLIB_ERR_WRITE;
  }
  return GIFLIB_SUCCESS;
}

int GifFile::image_begin(int left, int top, int width, int height) {
  if (!screen_is_open) return GIFLIB_ERR_NO_SCREEN;
  if (image_is_open) return GIFLIB_ERR_IMAGE_OPEN;
  image_is_open = true;
  image_width = width;
  image_height = height;

  std::fputc(0x2C, outs);  // image separator ','
  uint8_t descriptor[9];
  put_le16(&descriptor[0], left);    // image left
  put_le16(&descriptor[2], top);     // image top
  put_le16(&descriptor[4], width);   // image width
  put_le16(&descriptor[6], height);  // image height
  descriptor[8] = 0;                 // no local map, not interlaced
  if (std::fwrite(descriptor, 1, 9, outs) != 9) return GIFLIB_ERR_WRITE;

  code_size = lzw_code_size(map_size);
  std::fputc(code_size, outs);  // LZW minimum code size

  clear_code = 1 << code_size;
  end_code = clear_code + 1;
  code_width = code_size + 1;
  largest_code = (1 << code_width) - 1;
  prefix = -1;
  bit_buffer = 0;
  bit_count = 0;
  block_length = 0;

  reset_table();
  clear_table();
  return GIFLIB_SUCCESS;
}

void GifFile::image_pixel(int pixel) {
  int c = look_up(prefix, pixel);
  if (c != -1) {
    prefix = c;
    return;
  }
  write_code(prefix);
  add_string(prefix, pixel);
  prefix = pixel;

  // A full table is cleared at once: the pixel just seen goes out as a
  // string of its own, so the fresh table starts with no prefix.
  if (next_code == max_codes) {
    write_code(pixel);
    clear_table();
  }
}

int GifFile::image_end() {
  if (!image_is_open) return GIFLIB_ERR_NO_IMAGE;
  if (prefix != -1) write_code(prefix);
  write_code(end_code);
  // The last byte is padded with zero bits.
  while (bit_count > 0) {
    append_byte(static_cast<uint8_t>(bit_buffer & 0xff));
    bit_buffer >>= 8;
    bit_count -= 8;
  }
  // The padding may have taken the count below zero; leave a clean
  // buffer for whatever is written next.
  bit_buffer = 0;
  bit_count = 0;
  if (block_length > 0) {
    int count = block_length;
    block_length = 0;
    write_data_block(count, block, outs, destination);
  }
  std::fputc(0, outs);  // block terminator
  image_is_open = false;
  return GIFLIB_SUCCESS;
}

int GifFile::screen_close() {
  if (!screen_is_open) return GIFLIB_ERR_NO_SCREEN;
  if (image_is_open) return GIFLIB_ERR_IMAGE_PENDING;
  std::fputc(0x3B, outs);  // trailer ';'
  screen_is_open = false;
  return GIFLIB_SUCCESS;
}

}  // namespace orbvis
