#include "output/png_pieces.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "core/process.h"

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
      // go through here on the writing thread).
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
  setup_.piece_bytes = std::max(setup_.piece_bytes, raw_row);
  prev_.assign(setup_.row_bytes, 0);
  current_.reserve(setup_.piece_bytes + raw_row);
  const std::size_t total = raw_row * setup_.rows;
  const std::size_t pieces = (total + setup_.piece_bytes - 1) / setup_.piece_bytes;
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
  const std::size_t n = setup_.row_bytes;
  const std::size_t at = current_.size();
  current_.resize(at + 1 + n);
  uint8_t* out = current_.data() + at;
  const int mask = setup_.filter_mask;
  int single = -1, allowed = 0;
  for (int t = 0; t < 5; t++)
    if (mask & (PngFilterNone << t)) {
      allowed++;
      single = t;
    }
  if (allowed <= 1) {
    // One filter (none when the mask names none).
    if (single < 0) single = 0;
    out[0] = static_cast<uint8_t>(single);
    png_filter_row(single, row, prev_.data(), n, setup_.bpp, out + 1);
  } else {
    // Several filters allowed: each row takes the one that looks best.
    int best = -1;
    std::size_t best_sum = 0;
    for (int t = 0; t < 5; t++) {
      if (!(mask & (PngFilterNone << t))) continue;
      trial_[t].resize(n);
      png_filter_row(t, row, prev_.data(), n, setup_.bpp, trial_[t].data());
      const std::size_t sum = signed_sum(trial_[t].data(), n);
      if (best < 0 || sum < best_sum) {
        best = t;
        best_sum = sum;
      }
    }
    out[0] = static_cast<uint8_t>(best);
    std::memcpy(out + 1, trial_[best].data(), n);
  }
  // The row above is read by Up, Average and Paeth only.
  if (mask & (PngFilterUp | PngFilterAvg | PngFilterPaeth)) std::memcpy(prev_.data(), row, n);
  if (current_.size() + 1 + n > setup_.piece_bytes) submit(false);
}

void PngPieces::finish() {
  if (finished_) return;
  submit(true);
  finished_ = true;
}

void PngPieces::submit(bool last) {
  Piece* p;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_.emplace_back();
    p = &pieces_.back();
    p->raw.swap(current_);
    p->last = last;
    if (threads_.empty()) p->claimed = true;
    // The next piece goes into a buffer that an earlier one is done with.
    current_.clear();
    if (!spare_.empty()) {
      current_.swap(spare_.back());
      spare_.pop_back();
    }
  }
  submitted_++;
  current_.reserve(setup_.piece_bytes + setup_.row_bytes + 1);
  if (threads_.empty()) {
    compress(*p, own());
    std::lock_guard<std::mutex> lock(mutex_);
    p->ready = true;
  } else {
    work_.notify_one();
  }
}

// A raw deflate stream (no header of its own: the pieces share one) and
// the room it compresses into, kept for every piece one thread does.
struct PngPieces::Compressor {
  z_stream z{};
  bool ok = false;
  std::vector<uint8_t> room;

  explicit Compressor(const PngPiecesSetup& setup)
      : ok(deflateInit2(&z, setup.zlib_level, Z_DEFLATED, -15, 8, setup.zlib_strategy) == Z_OK) {}
  ~Compressor() {
    if (ok) deflateEnd(&z);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

PngPieces::Compressor* PngPieces::own() {
  if (!own_) own_ = std::make_unique<Compressor>(setup_);
  return own_.get();
}

void PngPieces::compress(Piece& p, Compressor* c) {
  p.raw_length = p.raw.size();
  // libdeflate's checksum is many bytes a cycle where zlib's takes one or
  // two: it was a tenth of a flat 4K PNG's processor time. The same sum.
  p.adler = libdeflate_adler32(1, p.raw.data(), p.raw.size());
  z_stream* z = &c->z;
  if (!c->ok || deflateReset(z) != Z_OK) {
    p.failed = true;
    return;
  }
  try {
    c->room.resize(std::max<std::size_t>(c->room.size(), deflateBound(z, static_cast<uLong>(p.raw.size())) + 16));
    z->next_in = p.raw.data();
    z->avail_in = static_cast<uInt>(p.raw.size());
    std::size_t used = 0;
    for (;;) {
      z->next_out = c->room.data() + used;
      z->avail_out = static_cast<uInt>(c->room.size() - used);
      const int r = deflate(z, p.last ? Z_FINISH : Z_FULL_FLUSH);
      used = c->room.size() - z->avail_out;
      if (p.last ? r == Z_STREAM_END : (z->avail_in == 0 && z->avail_out > 0)) break;
      if (r != Z_OK && r != Z_BUF_ERROR) {
        p.failed = true;
        break;
      }
      // Never for these sizes (the bound holds), but a short room only
      // means more room.
      c->room.resize(c->room.size() * 2);
    }
    // The piece waits with the bytes it holds, not the room it was given.
    {
      // Into a buffer an earlier piece is done with, when there is one.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!spare_packed_.empty()) {
        p.packed.swap(spare_packed_.back());
        spare_packed_.pop_back();
      }
    }
    p.packed.assign(c->room.begin(), c->room.begin() + static_cast<std::ptrdiff_t>(used));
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
