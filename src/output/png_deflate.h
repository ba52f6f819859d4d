// A fast deflate coder for the filtered rows of a picture: runs of one
// byte repeated (a match one byte back, as zlib's run-length strategy
// finds them) and literals, in one block with Huffman codes made for the
// piece. Filtered picture rows are mostly runs of zeros with scattered
// small values; this finds the runs eight bytes at a time and codes a
// symbol with a table look-up, several times faster than zlib's
// run-length strategy and about as small. Every piece is whole in itself
// (no match reaches before its start) and ends on a byte boundary, so
// pieces coded apart join into one deflate stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orbvis {

// What one thread keeps from piece to piece: the piece's symbols, between
// counting them and writing them (left unset until written, so that the
// pages a flat picture's few symbols never reach are never touched).
struct PngDeflateScratch {
  std::unique_ptr<uint32_t[]> symbols;
  std::size_t room = 0;
};

// The most bytes png_deflate_piece writes for `length` bytes.
std::size_t png_deflate_bound(std::size_t length);

// Codes in[0 .. length - 1] as deflate blocks into out (room for
// png_deflate_bound(length) bytes); returns the bytes written. With
// `last`, the stream's last block, padded to the byte; without, the
// block is followed by an empty stored block (as zlib's full flush ends
// a piece), so that the next piece starts on the next byte. A piece that
// would grow goes as stored blocks.
std::size_t png_deflate_piece(const uint8_t* in, std::size_t length, bool last, uint8_t* out,
                              PngDeflateScratch& scratch);

}  // namespace orbvis
