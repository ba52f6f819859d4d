#include "output/png_pieces.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "core/process.h"
#include "output/png_deflate.h"

namespace orbvis {

namespace {

// A piece of this many raw bytes takes a core a few milliseconds at the
// default level: long enough that the workers' hand-over costs nothing
// beside it, short enough that a 4K picture makes work for many cores.
constexpr std::size_t default_piece_bytes = 128 * 1024;
// Beyond this many workers the compression keeps up with the rows of
// any picture; each one holds half a megabyte (its zlib stream, a piece
// and its output).
constexpr int max_workers = 8;

uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The sum of the bytes taken as signed: the smaller, the better the row
// is likely to compress (the rule PNG encoders use to choose a filter).
std::size_t signed_sum(const uint8_t* p, std::size_t n) {
  std::size_t s = 0;
  for (std::size_t i = 0; i < n; i++) s += static_cast<std::size_t>(std::abs(static_cast<int8_t>(p[i])));
  return s;
}

}  // namespace

void png_filter_row(int type, const uint8_t* row, const uint8_t* prev, std::size_t length, int bpp,
                    uint8_t* out) {
  const std::size_t b = static_cast<std::size_t>(bpp);
  switch (type) {
    case 1: {
      // The first pixel as it is, then every byte less the one a pixel
      // before: a loop the compiler makes wide (the rows of every PNG
      // go through here).
      const std::size_t first = std::min(b, length);
      std::memcpy(out, row, first);
      const uint8_t* __restrict in = row;
      uint8_t* __restrict to = out;
      for (std::size_t i = first; i < length; i++) to[i] = static_cast<uint8_t>(in[i] - in[i - b]);
      break;
    }
    case 2:
      for (std::size_t i = 0; i < length; i++) out[i] = static_cast<uint8_t>(row[i] - prev[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < length; i++)
        out[i] = static_cast<uint8_t>(row[i] - ((i >= b ? row[i - b] : 0) + prev[i]) / 2);
      break;
    case 4:
      for (std::size_t i = 0; i < length; i++)
        out[i] = static_cast<uint8_t>(
            row[i] - (i >= b ? paeth(row[i - b], prev[i], prev[i - b]) : paeth(0, prev[i], 0)));
      break;
    default:
      std::memcpy(out, row, length);
      break;
  }
}

PngPieces::PngPieces(const PngPiecesSetup& setup) : setup_(setup) {
  if (setup_.piece_bytes == 0) setup_.piece_bytes = default_piece_bytes;
  const std::size_t raw_row = setup_.row_bytes + 1;
  // A piece holds whole rows, at least one.
  rows_per_piece_ = std::max<std::size_t>(1, setup_.piece_bytes / raw_row);
  prev_.assign(setup_.row_bytes, 0);
  current_.reserve(setup_.row_bytes * (rows_per_piece_ + 1));
  const std::size_t pieces = (setup_.rows + rows_per_piece_ - 1) / rows_per_piece_;
  int workers = setup_.workers;
  if (workers < 0) {
    // One piece needs no worker: the calling thread compresses it.
    const int cores = usable_cores();
    workers = pieces <= 1 ? 0 : static_cast<int>(std::min<std::size_t>(pieces, std::min(cores, max_workers)));
  }
  for (int t = 0; t < workers; t++) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers (or none: the calling thread does it all)
    }
  }
  // A piece with every worker and two more, done or waiting: the memory
  // of a few pieces whatever the height.
  max_waiting_ = threads_.size() + 2;
}

PngPieces::~PngPieces() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void PngPieces::put_row(const uint8_t* row) {
  // The row as it is: a worker filters it with the piece (the row before
  // the piece's first goes at its start, for the filters that read it).
  const std::size_t n = setup_.row_bytes;
  if (current_.empty()) current_.insert(current_.end(), prev_.begin(), prev_.end());
  current_.insert(current_.end(), row, row + n);
  current_rows_++;
  if (current_rows_ == rows_per_piece_) submit(false);
}

void PngPieces::finish() {
  if (finished_) return;
  submit(true);
  finished_ = true;
}

void PngPieces::submit(bool last) {
  if (current_rows_ == 0 && !last) return;
  // The piece's last row is the one before the next piece's first.
  if (current_rows_ > 0) std::memcpy(prev_.data(), current_.data() + current_rows_ * setup_.row_bytes, setup_.row_bytes);
  Piece* p;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_.emplace_back();
    p = &pieces_.back();
    p->raw.swap(current_);
    p->rows = current_rows_;
    p->last = last;
    if (threads_.empty()) p->claimed = true;
    // The next piece goes into a buffer that an earlier one is done with.
    current_.clear();
    if (!spare_.empty()) {
      current_.swap(spare_.back());
      spare_.pop_back();
    }
  }
  current_rows_ = 0;
  submitted_++;
  current_.reserve(setup_.row_bytes * (rows_per_piece_ + 1));
  if (threads_.empty()) {
    compress(*p, own());
    std::lock_guard<std::mutex> lock(mutex_);
    p->ready = true;
  } else {
    work_.notify_one();
  }
}

// What one thread keeps for every piece it compresses: the filtered
// rows, the room the piece is compressed into, and the coder's state (a
// raw deflate stream of zlib's, without a header of its own: the pieces
// share one).
struct PngPieces::Compressor {
  const PngPiecesSetup& setup;
  z_stream z{};
  bool ok = true, zlib_open = false;
  std::vector<uint8_t> filtered, trial[5];
  // The room is left unset (a piece's coded bytes seldom reach far into
  // it, and the pages they do not reach are never touched).
  std::unique_ptr<uint8_t[]> room;
  std::size_t room_size = 0;
  PngDeflateScratch scratch;

  explicit Compressor(const PngPiecesSetup& s) : setup(s) {
    if (setup.zlib) {
      zlib_open = deflateInit2(&z, setup.zlib_level, Z_DEFLATED, -15, 8, setup.zlib_strategy) == Z_OK;
      ok = zlib_open;
    }
  }
  ~Compressor() {
    if (zlib_open) deflateEnd(&z);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // The piece's rows (after the row before them), each with its filter
  // byte, into `filtered`.
  void filter(const uint8_t* raw, std::size_t rows);
  // The filtered rows compressed into room[0 .. returned); 0: no memory.
  std::size_t deflate_piece(bool last);
};

void PngPieces::Compressor::filter(const uint8_t* raw, std::size_t rows) {
  const std::size_t n = setup.row_bytes;
  filtered.resize(rows * (n + 1));
  const int mask = setup.filter_mask;
  int single = -1, allowed = 0;
  for (int t = 0; t < 5; t++)
    if (mask & (PngFilterNone << t)) {
      allowed++;
      single = t;
    }
  if (single < 0) single = 0;  // none when the mask names none
  for (std::size_t y = 0; y < rows; y++) {
    const uint8_t* prev = raw + y * n;
    const uint8_t* row = prev + n;
    uint8_t* out = filtered.data() + y * (n + 1);
    if (allowed <= 1) {
      out[0] = static_cast<uint8_t>(single);
      png_filter_row(single, row, prev, n, setup.bpp, out + 1);
      continue;
    }
    // Several filters allowed: each row takes the one that looks best.
    int best = -1;
    std::size_t best_sum = 0;
    for (int t = 0; t < 5; t++) {
      if (!(mask & (PngFilterNone << t))) continue;
      trial[t].resize(n);
      png_filter_row(t, row, prev, n, setup.bpp, trial[t].data());
      const std::size_t sum = signed_sum(trial[t].data(), n);
      if (best < 0 || sum < best_sum) {
        best = t;
        best_sum = sum;
      }
    }
    out[0] = static_cast<uint8_t>(best);
    std::memcpy(out + 1, trial[best].data(), n);
  }
}

std::size_t PngPieces::Compressor::deflate_piece(bool last) {
  const std::size_t length = filtered.size();
  auto make_room = [&](std::size_t size) {
    if (room_size >= size) return;
    room.reset(new uint8_t[size]);
    room_size = size;
  };
  if (!setup.zlib) {
    make_room(png_deflate_bound(length));
    return png_deflate_piece(filtered.data(), length, last, room.get(), scratch);
  }
  if (!ok || deflateReset(&z) != Z_OK) return 0;
  // zlib's bound holds for any input, with the flush's few bytes.
  make_room(deflateBound(&z, static_cast<uLong>(length)) + 16);
  z.next_in = filtered.data();
  z.avail_in = static_cast<uInt>(length);
  z.next_out = room.get();
  z.avail_out = static_cast<uInt>(room_size);
  const int r = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
  const std::size_t used = room_size - z.avail_out;
  if (last ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0 && z.avail_out > 0)) return used;
  return 0;
}

PngPieces::Compressor* PngPieces::own() {
  if (!own_) own_ = std::make_unique<Compressor>(setup_);
  return own_.get();
}

void PngPieces::compress(Piece& p, Compressor* c) {
  try {
    c->filter(p.raw.data(), p.rows);
    p.raw_length = c->filtered.size();
    // libdeflate's checksum is many bytes a cycle where zlib's takes one
    // or two: it was a tenth of a flat 4K PNG's processor time.
    p.adler = libdeflate_adler32(1, c->filtered.data(), c->filtered.size());
    const std::size_t used = c->deflate_piece(p.last);
    if (used == 0) {
      p.failed = true;
    } else {
      {
        // The piece waits with the bytes it holds, not the room it was
        // given; in a buffer an earlier piece is done with, when there is
        // one.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_packed_.empty()) {
          p.packed.swap(spare_packed_.back());
          spare_packed_.pop_back();
        }
      }
      p.packed.assign(c->room.get(), c->room.get() + used);
    }
  } catch (const std::bad_alloc&) {
    p.failed = true;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  p.raw.clear();
  spare_.push_back(std::move(p.raw));
  p.raw = {};
}

void PngPieces::work() {
  // Each worker keeps one stream, reset for every piece.
  Compressor c(setup_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Piece* p = nullptr;
    work_.wait(lock, [&] {
      if (stop_) return true;
      for (Piece& q : pieces_)
        if (!q.claimed) {
          p = &q;
          return true;
        }
      return false;
    });
    if (!p) break;
    p->claimed = true;
    lock.unlock();
    compress(*p, &c);
    lock.lock();
    p->ready = true;
    if (p == &pieces_.front()) ready_.notify_one();
  }
}

bool PngPieces::must_wait() const { return submitted_ - taken_ >= max_waiting_; }

bool PngPieces::take(std::vector<uint8_t>& out, bool wait) {
  out.clear();
  if (failed_) return false;
  Piece piece;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (pieces_.empty()) return false;
    if (!pieces_.front().ready && !wait) return false;
    while (!pieces_.front().ready) {
      // Rather than wait for the workers (on a busy machine they may not
      // get a core for a while), this thread compresses a piece that none
      // has taken yet, the oldest first; it sleeps only when every piece
      // is with a worker.
      Piece* idle = nullptr;
      for (Piece& q : pieces_)
        if (!q.claimed) {
          idle = &q;
          break;
        }
      if (!idle) {
        ready_.wait(lock);
        continue;
      }
      idle->claimed = true;
      lock.unlock();
      compress(*idle, own());
      lock.lock();
      idle->ready = true;
    }
    piece = std::move(pieces_.front());
    pieces_.pop_front();
  }
  if (piece.failed) {
    failed_ = true;
    return false;
  }
  if (taken_ == 0) {
    // The zlib header: deflate with a 32 KB window, the level's class,
    // and the check bits that make the pair a multiple of 31.
    const int level = setup_.zlib_level;
    const int flevel = setup_.zlib_strategy >= Z_HUFFMAN_ONLY || (level >= 0 && level < 2) ? 0
                       : level < 0 || level == 6                                           ? 2
                       : level < 6                                                         ? 1
                                                                                           : 3;
    const unsigned cmf = 0x78, flg = static_cast<unsigned>(flevel) << 6;
    out.push_back(static_cast<uint8_t>(cmf));
    out.push_back(static_cast<uint8_t>(flg + (31 - (cmf * 256 + flg) % 31) % 31));
  }
  out.insert(out.end(), piece.packed.begin(), piece.packed.end());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    spare_packed_.push_back(std::move(piece.packed));
  }
  taken_++;
  adler_ = static_cast<uint32_t>(adler32_combine(adler_, piece.adler, static_cast<z_off_t>(piece.raw_length)));
  if (piece.last)
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler_ >> shift));
  return true;
}

}  // namespace orbvis
