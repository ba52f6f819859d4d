// The PNG writer's run coder on any bytes, cut into pieces where the
// input's first bytes say: the pieces coded apart and joined make one
// deflate stream that zlib inflates back to the input, every piece within
// the room its bound promised.
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "output/png_deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the pieces' length: 1 to 65536 bytes.
  const std::size_t piece = (static_cast<std::size_t>(data[0]) << 8 | data[1]) + 1;
  const uint8_t* in = data + 2;
  const std::size_t length = size - 2;

  std::vector<uint8_t> stream;
  orbvis::PngDeflateScratch scratch;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(piece, length - at);
    const std::size_t bound = orbvis::png_deflate_bound(n);
    // One byte past the bound that the coder must leave as it found it.
    std::vector<uint8_t> room(bound + 1, 0xA5);
    const std::size_t used = orbvis::png_deflate_piece(in + at, n, at + n == length, room.data(), scratch);
    FUZZ_CHECK(used <= bound);
    FUZZ_CHECK(room[bound] == 0xA5);
    stream.insert(stream.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(used));
    at += n;
  } while (at < length);

  std::vector<uint8_t> back(length + 1);
  z_stream z{};
  FUZZ_CHECK(inflateInit2(&z, -15) == Z_OK);
  z.next_in = stream.data();
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = back.data();
  z.avail_out = static_cast<uInt>(back.size());
  const int result = inflate(&z, Z_FINISH);
  const std::size_t made = back.size() - z.avail_out;
  const bool whole = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  FUZZ_CHECK(whole);
  FUZZ_CHECK(made == length);
  FUZZ_CHECK(std::equal(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(length), in));
  return 0;
}
