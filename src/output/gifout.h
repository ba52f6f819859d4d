// A small GIF87a writer with its own LZW compression: one logical screen
// with a global colour map, images without local maps or interlacing, at
// most 8 bits per pixel. The file goes to a stream block by block as the
// pixels arrive; the image is never held. A GifFile holds the state of
// one screen; its calls must come in the order screen open, image begin,
// pixels, image end, screen close.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/messages.h"

namespace orbvis {

// Results of the calls that can fail.
enum GifoutResult : int {
  GIFLIB_SUCCESS = 0,
  GIFLIB_ERR_WRITE = -6,           // a block write to the stream came up short
  GIFLIB_ERR_SCREEN_OPEN = -7,     // screen open while a screen is open
  GIFLIB_ERR_IMAGE_OPEN = -8,      // image begin while an image is open
  GIFLIB_ERR_IMAGE_PENDING = -9,   // screen close while an image is open
  GIFLIB_ERR_NO_SCREEN = -10,      // image begin or screen close with no screen
  GIFLIB_ERR_NO_IMAGE = -11,       // image end with no image open
};

struct GifFile {
  // cmap: 768 bytes, 256 reds, 256 greens, 256 blues; the first `ncolors`
  // (2..256) of each are used and the map is padded with black to a power
  // of two.
  int screen_open(std::FILE* stream, int width, int height, int ncolors, const uint8_t* cmap,
                  int background);
  int image_begin(int left, int top, int width, int height);
  // One pixel (a map index below the map size), in row order.
  void image_pixel(int pixel);
  int image_end();
  int screen_close();

  static constexpr int max_codes = 4096;  // 12-bit codes
  static constexpr int hash_size = 2048;

  // Screen state.
  bool screen_is_open = false;
  bool image_is_open = false;
  std::FILE* outs = nullptr;
  const char* destination = standard_output_name;  // `outs`, as a failed write's message names it
  int screen_width = 0, screen_height = 0;
  int map_size = 0;  // entries of the global map written: 2^bits
  int image_width = 0, image_height = 0;

  // LZW state.
  int code_size = 0;      // the minimum code size written to the file
  int clear_code = 0;     // 2^code_size
  int end_code = 0;       // clear_code + 1
  int code_width = 0;     // bits per code now, code_size + 1 .. 12
  int largest_code = 0;   // 2^code_width - 1
  int prefix = -1;        // code of the string matched so far, -1 for none
  int next_code = 0;      // next free table code
  int32_t bit_buffer = 0; // pending bits, least significant first
  int bit_count = 0;
  uint8_t block[255];     // the data sub-block being filled
  int block_length = 0;

  int hash_heads[hash_size];  // first code of each chain, -1 when empty
  int keys[max_codes];        // per code: prefix * 65536 + pixel
  int links[max_codes];       // per code: next code in its chain, -1 at the end

 private:
  void append_byte(uint8_t byte);
  void write_code(int code);
  void reset_table();
  int look_up(int pfx, int pixel) const;
  void add_string(int pfx, int pixel);
  void clear_table();
};

// Bits needed to index n colours (n >= 2).
int cmap_bits(int n);
// The LZW minimum code size for a map of n entries: cmap_bits(n), at least 2.
int lzw_code_size(int n);
// One data sub-block: the count byte, then `count` bytes; a short write
// ends the run with the picture's write failure and the system's reason.
void write_data_block(int count, const uint8_t* bytes, std::FILE* stream, const char* destination);
// The fatal message "GIF encoder: <message>"; status 1.
[[noreturn]] void gifout_fatal(const char* message);

}  // namespace orbvis
