// A small GIF87a writer with its own LZW compression: one logical screen
// with a global colour map, images without local maps or interlacing, at
// most 8 bits per pixel. The file goes to a stream block by block as the
// pixels arrive; the image is never held. One screen at a time, so the
// state is module-level; calls must come in the order screen open, image
// begin, pixels, image end, screen close.
#pragma once

#include <cstdint>
#include <cstdio>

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

// cmap: 768 bytes, 256 reds, 256 greens, 256 blues; the first `ncolors`
// (2..256) of each are used and the map is padded with black to a power
// of two.
int gif_screen_open(std::FILE* stream, int width, int height, int ncolors,
                    const uint8_t* cmap, int background);
int gif_image_begin(int left, int top, int width, int height);
// One pixel (a map index below the map size), in row order.
void gif_image_pixel(int pixel);
int gif_image_end();
int gif_screen_close();

// Bits needed to index n colours (n >= 2).
int cmap_bits(int n);
// The LZW minimum code size for a map of n entries: cmap_bits(n), at least 2.
int lzw_code_size(int n);
// One data sub-block: the count byte, then `count` bytes; a short write
// ends the run with the picture's write failure and the system's reason.
void write_data_block(int count, const uint8_t* bytes, std::FILE* stream);
// The fatal message "GIF encoder: <message>"; status 1.
[[noreturn]] void gifout_fatal(const char* message);

}  // namespace orbvis
