// Reads a GIF held in memory with giflib, an independent decoder, so that
// the tests can compare what the program wrote with what it meant to write.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orbvis_test {

struct DecodedImage {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  bool local_map = false;
  std::vector<uint8_t> pixels;  // width * height map indices, row order
};

struct DecodedGif {
  bool ok = false;
  std::string error;       // giflib's message when !ok
  int width = 0, height = 0;
  int background = 0;
  std::vector<std::array<uint8_t, 3>> colours;  // the global map, as stored
  std::vector<DecodedImage> images;
};

namespace gif_decode_detail {

struct Reader {
  const std::string* bytes;
  std::size_t at;
};

inline int read_bytes(GifFileType* gif, GifByteType* into, int count) {
  auto* r = static_cast<Reader*>(gif->UserData);
  std::size_t n = std::min<std::size_t>(count, r->bytes->size() - r->at);
  std::memcpy(into, r->bytes->data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

}  // namespace gif_decode_detail

inline DecodedGif decode_gif(const std::string& bytes) {
  DecodedGif result;
  gif_decode_detail::Reader reader{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, gif_decode_detail::read_bytes, &error);
  if (!gif) {
    result.error = GifErrorString(error);
    return result;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    result.error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return result;
  }
  result.ok = true;
  result.width = gif->SWidth;
  result.height = gif->SHeight;
  result.background = gif->SBackGroundColor;
  if (gif->SColorMap)
    for (int i = 0; i < gif->SColorMap->ColorCount; i++) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      result.colours.push_back({c.Red, c.Green, c.Blue});
    }
  for (int i = 0; i < gif->ImageCount; i++) {
    const SavedImage& s = gif->SavedImages[i];
    DecodedImage image;
    image.left = s.ImageDesc.Left;
    image.top = s.ImageDesc.Top;
    image.width = s.ImageDesc.Width;
    image.height = s.ImageDesc.Height;
    image.interlaced = s.ImageDesc.Interlace;
    image.local_map = s.ImageDesc.ColorMap != nullptr;
    image.pixels.assign(s.RasterBits, s.RasterBits + std::size_t(image.width) * image.height);
    result.images.push_back(std::move(image));
  }
  DGifCloseFile(gif, &error);
  return result;
}

}  // namespace orbvis_test
