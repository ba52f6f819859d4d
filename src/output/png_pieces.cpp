#include "output/png_pieces.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/process.h"
#include "output/png_deflate.h"

namespace orbvis {

namespace {

// A piece of this many raw bytes takes the run coder a twentieth (flat
// rows) to a quarter (rows from images) of a millisecond: long enough
// that handing it over costs little beside it, short enough that the
// last one, compressed after the last row, adds little (a flat 4K PNG
// took 18.7, 20.6 and 23 ms with pieces of 256 KB, 512 KB and 1 MB, and
// 17.7 with these).
constexpr std::size_t default_piece_bytes = 128 * 1024;
// The workers a picture's rows leave room for: a third of the cores and
// one (the run coder keeps up with the rows on a few cores), at most
// this many. More took the cores from the workers that build the rows
// and from the thread that hands them on: on 5 cores a flat 4K PNG took
// 20 ms with 5 workers and 17 with 2, a textured one 92 and 81.
constexpr int max_workers = 8;
// And one worker for every so many pieces of flat rows (fewer for rows
// that cost more to code): below that the calling thread compresses them
// itself. A worker costs its waking and its memory's first touch and
// unmapping; the default 512 x 512 globe (7 pieces) took 7.8 ms alone and
// 8.9 with 6 workers, a 1080p one (48 pieces) 11.7 ms alone, 10.5 with
// one worker, 9.7 with three and 10.0 with six; the same globe coloured
// from images 19.6 ms with six workers and 21.7 with three.
constexpr std::size_t pieces_per_worker = 16;
int workers_for(int cores, std::size_t pieces, std::size_t cost) {
  const int by_cores = std::min(max_workers, std::max(1, cores / 3 + 1));
  const std::size_t by_size = pieces * std::max<std::size_t>(cost, 1) / pieces_per_worker;
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(by_cores), by_size));
}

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

// What one thread keeps for every piece it compresses: the filtered rows
// and the coder's state (a raw deflate stream of zlib's, without a header
// of its own: the pieces share one). Made whole before its thread starts.
struct PngPieces::Compressor {
  const PngPiecesSetup& setup;
  z_stream z{};
  bool ok = true, zlib_open = false;
  std::unique_ptr<uint8_t[]> filtered, trial[5];
  std::size_t filtered_length = 0;
  PngDeflateScratch scratch;

  Compressor(const PngPiecesSetup& s, std::size_t rows_per_piece) : setup(s) {
    const std::size_t n = setup.row_bytes, capacity = rows_per_piece * (n + 1);
    filtered.reset(new uint8_t[capacity]);
    for (int t = 0; t < 5; t++)
      if (setup.filter_mask & (PngFilterNone << t)) trial[t].reset(new uint8_t[n]);
    if (setup.zlib) {
      zlib_open = deflateInit2(&z, setup.zlib_level, Z_DEFLATED, -15, 8, setup.zlib_strategy) == Z_OK;
      ok = zlib_open;
    } else {
      scratch.symbols.reset(new uint32_t[capacity + 1]);
      scratch.room = capacity + 1;
    }
  }
  ~Compressor() {
    if (zlib_open) deflateEnd(&z);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // The piece's rows (`rows` of them, in `segments`, after the row
  // `prev`), each with its filter byte, into `filtered`.
  void filter(const uint8_t* prev, const std::vector<Segment>& segments, std::size_t rows);
  // One row into out[0 .. row_bytes]: by the filter `single`, or (-1) by
  // the one of the mask that looks best.
  void filter_row(const uint8_t* row, const uint8_t* prev, uint8_t* out, int single);
  // The filtered rows compressed into out (room for `room` bytes); the
  // bytes written, 0 when zlib fails.
  std::size_t deflate_piece(bool last, uint8_t* out, std::size_t room);
};

void PngPieces::Compressor::filter(const uint8_t* prev, const std::vector<Segment>& segments, std::size_t rows) {
  const std::size_t n = setup.row_bytes;
  filtered_length = rows * (n + 1);
  int single = -1, allowed = 0;
  for (int t = 0; t < 5; t++)
    if (setup.filter_mask & (PngFilterNone << t)) {
      allowed++;
      single = t;
    }
  if (single < 0) single = 0;  // none when the mask names none
  uint8_t* out = filtered.get();
  for (const Segment& segment : segments)
    for (std::size_t k = 0; k < segment.count; k++) {
      const uint8_t* row = segment.rows + k * n;
      filter_row(row, prev, out, allowed > 1 ? -1 : single);
      prev = row;
      out += n + 1;
    }
}

void PngPieces::Compressor::filter_row(const uint8_t* row, const uint8_t* prev, uint8_t* out, int single) {
  const std::size_t n = setup.row_bytes;
  if (single >= 0) {
    out[0] = static_cast<uint8_t>(single);
    png_filter_row(single, row, prev, n, setup.bpp, out + 1);
    return;
  }
  // Several filters allowed: the row takes the one that looks best.
  int best = -1;
  std::size_t best_sum = 0;
  for (int t = 0; t < 5; t++) {
    if (!(setup.filter_mask & (PngFilterNone << t))) continue;
    png_filter_row(t, row, prev, n, setup.bpp, trial[t].get());
    const std::size_t sum = signed_sum(trial[t].get(), n);
    if (best < 0 || sum < best_sum) {
      best = t;
      best_sum = sum;
    }
  }
  out[0] = static_cast<uint8_t>(best);
  std::memcpy(out + 1, trial[best].get(), n);
}

std::size_t PngPieces::Compressor::deflate_piece(bool last, uint8_t* out, std::size_t room) {
  if (!setup.zlib) return png_deflate_piece(filtered.get(), filtered_length, last, out, scratch);
  if (!ok || deflateReset(&z) != Z_OK) return 0;
  z.next_in = filtered.get();
  z.avail_in = static_cast<uInt>(filtered_length);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(room);
  const int r = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
  const std::size_t used = room - z.avail_out;
  if (last ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0 && z.avail_out > 0)) return used;
  return 0;
}

PngPieces::PngPieces(const PngPiecesSetup& setup) : setup_(setup) {
  if (setup_.piece_bytes == 0) setup_.piece_bytes = default_piece_bytes;
  const std::size_t n = setup_.row_bytes;
  // A piece holds whole rows, at least one.
  rows_per_piece_ = std::max<std::size_t>(1, setup_.piece_bytes / (n + 1));
  raw_capacity_ = n * (rows_per_piece_ + 1);
  // Either coder's most for a piece: the run coder's bound is the larger
  // (zlib's is a little over the piece's bytes, and a flush).
  const std::size_t filtered = rows_per_piece_ * (n + 1);
  packed_capacity_ = std::max<std::size_t>(png_deflate_bound(filtered), compressBound(static_cast<uLong>(filtered)) + 16);
  zeros_.assign(n, 0);
  const std::size_t pieces = (setup_.rows + rows_per_piece_ - 1) / rows_per_piece_;
  int workers = setup_.workers;
  if (workers < 0) workers = workers_for(usable_cores(), pieces, setup_.coding_cost);
  // The calling thread's compressor last; a worker's that finds no
  // memory means fewer workers.
  try {
    for (int t = 0; t <= workers; t++) compressors_.push_back(std::make_unique<Compressor>(setup_, rows_per_piece_));
  } catch (const std::bad_alloc&) {
    if (compressors_.empty()) {
      failed_ = true;
      return;
    }
    workers = static_cast<int>(compressors_.size()) - 1;
  }
  if (workers > 0) {
    crew_.emplace(workers, CrewTask{[](void* self, int member) { static_cast<PngPieces*>(self)->work(member); }, this});
    if (crew_->size() == 0) crew_.reset();  // none: the calling thread does it all
  }
  // Four pieces for every worker and eight more, done or waiting, before
  // the writing thread waits (and compresses one itself): room for the
  // few workers to fall behind for a while, and still the memory of a
  // few pieces whatever the height (2 MB of rows for two workers).
  max_waiting_ = 4 * (static_cast<std::size_t>(this->workers()) + 2);
  current_ = next_slot(zeros_.data());
}

PngPieces::~PngPieces() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  crew_.reset();  // every member has returned
  // Nothing reads the bands still kept any more (when the image was not
  // finished).
  for (KeptBand& k : kept_)
    if (!k.given) k.back();
}

PngPieces::Slot* PngPieces::next_slot(const uint8_t* prev) {
  Slot* slot = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_slots_.empty()) {
      slot = free_slots_.back();
      free_slots_.pop_back();
    }
  }
  if (!slot) {
    try {
      auto fresh = std::make_unique<Slot>();
      fresh->raw.reset(new uint8_t[raw_capacity_]);
      fresh->packed.reset(new uint8_t[packed_capacity_]);
      fresh->segments.reserve(4);
      std::lock_guard<std::mutex> lock(mutex_);
      slots_.push_back(std::move(fresh));
      slot = slots_.back().get();
    } catch (const std::bad_alloc&) {
      failed_ = true;
      return nullptr;
    }
  }
  // The row before the piece's first goes at its start, for the filters
  // that read it.
  slot->segments.clear();
  std::memcpy(slot->raw.get(), prev, setup_.row_bytes);
  return slot;
}

void PngPieces::put_row(const uint8_t* row) { put_rows(row, 1); }

void PngPieces::put_rows(const uint8_t* rows, std::size_t count) {
  // The rows as they are, each at its place in the piece: a worker
  // filters them with the piece.
  const std::size_t n = setup_.row_bytes;
  while (count > 0 && !failed_ && !finished_) {
    const std::size_t k = std::min(count, rows_per_piece_ - current_rows_);
    uint8_t* to = current_->raw.get() + (current_rows_ + 1) * n;
    std::memcpy(to, rows, k * n);
    std::vector<Segment>& segments = current_->segments;
    if (!segments.empty() && segments.back().band < 0 && segments.back().rows + segments.back().count * n == to)
      segments.back().count += k;
    else
      segments.push_back(Segment{to, k, -1});
    rows += k * n;
    count -= k;
    after_rows(k);
  }
}

void PngPieces::keep_rows(const uint8_t* rows, std::size_t count, BandReturn back) {
  if (failed_ || finished_ || count == 0) {
    back();
    return;
  }
  // Its readers: every piece its rows go into, the one being filled
  // first.
  const std::size_t n = setup_.row_bytes, first = std::min(count, rows_per_piece_ - current_rows_);
  const std::size_t readers = 1 + (count - first + rows_per_piece_ - 1) / rows_per_piece_;
  long band;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    band = kept_first_ + static_cast<long>(kept_.size());
    kept_.push_back(KeptBand{back, readers});
  }
  while (count > 0 && !failed_ && !finished_) {
    const std::size_t k = std::min(count, rows_per_piece_ - current_rows_);
    current_->segments.push_back(Segment{rows, k, band});
    rows += k * n;
    count -= k;
    after_rows(k);
  }
}

void PngPieces::after_rows(std::size_t count) {
  current_rows_ += count;
  rows_in_ += count;
  if (current_rows_ == rows_per_piece_) submit(false);
  // After the image's last row the last piece goes at once (with none of
  // the rows when they ended a piece, as finish would send it).
  if (setup_.rows > 0 && rows_in_ >= setup_.rows && !failed_) {
    finished_ = true;
    submit(true);
  }
}

void PngPieces::copy_current() {
  if (failed_ || !current_) return;
  const std::size_t n = setup_.row_bytes;
  std::vector<Segment>& segments = current_->segments;
  bool any = false;
  std::size_t y = 0;
  for (const Segment& segment : segments) {
    if (segment.band >= 0) {
      std::memcpy(current_->raw.get() + (y + 1) * n, segment.rows, segment.count * n);
      any = true;
    }
    y += segment.count;
  }
  if (any) segments.assign(1, Segment{current_->raw.get() + n, current_rows_, -1});
}

void PngPieces::give_back() {
  copy_current();
  std::vector<BandReturn> returns;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // A piece that reads a kept band and that no worker has is filtered
      // here; one that a worker has is waited for.
      Piece* idle = nullptr;
      bool working = false;
      for (Piece& q : pieces_) {
        if (!q.kept) continue;
        if (!q.claimed) {
          idle = &q;
          break;
        }
        working = true;
      }
      if (idle) {
        compress_here(*idle, lock);
        continue;
      }
      // A band marked given may still be on its way back.
      if (!working && returning_ == 0) break;
      giving_back_ = true;
      filtered_.wait(lock);
      giving_back_ = false;
    }
    // No piece reads a kept band now.
    for (KeptBand& k : kept_)
      if (!k.given) returns.push_back(k.back);
    kept_first_ += static_cast<long>(kept_.size());
    kept_.clear();
  }
  for (const BandReturn& back : returns) back();
}

void PngPieces::finish() {
  if (finished_) return;
  finished_ = true;
  if (!failed_) submit(true);
}

void PngPieces::submit(bool last) {
  // The piece's last row is the one before the next piece's first: copied
  // into the next piece's slot now, while its band is still kept for this
  // piece.
  const std::size_t n = setup_.row_bytes;
  Slot* next = nullptr;
  if (!last) {
    const std::vector<Segment>& segments = current_->segments;
    const uint8_t* prev =
        segments.empty() ? current_->raw.get() : segments.back().rows + (segments.back().count - 1) * n;
    next = next_slot(prev);
  }
  bool kept = false;
  for (const Segment& segment : current_->segments) kept = kept || segment.band >= 0;
  Piece* p;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_.emplace_back();
    p = &pieces_.back();
    p->slot = current_;
    p->rows = current_rows_;
    p->last = last;
    p->kept = kept;
    if (!crew_) {
      p->claimed = true;
    } else {
      // Waking a thread costs the waker tens of microseconds here, and
      // the rows came to wait for this thread's wakings: it wakes a
      // sleeping worker only when two pieces wait beyond those the busy
      // ones will take as soon as they are done with theirs (a worker
      // that takes a piece wakes the next one itself when more wait),
      // and this thread compresses what is left when it must wait.
      unclaimed_++;
      wake = unclaimed_ >= busy_ + 2;
    }
  }
  current_rows_ = 0;
  current_ = next;
  submitted_++;
  if (!crew_) {
    compress(*p, *compressors_.back());
    std::lock_guard<std::mutex> lock(mutex_);
    p->ready = true;
  } else if (wake) {
    work_.notify_one();
  }
}

void PngPieces::compress(Piece& p, Compressor& c) {
  c.filter(p.slot->raw.get(), p.slot->segments, p.rows);
  if (p.kept) filtered(p);
  p.raw_length = c.filtered_length;
  // libdeflate's checksum is many bytes a cycle where zlib's takes one or
  // two: it was a tenth of a flat 4K PNG's processor time.
  p.adler = libdeflate_adler32(1, c.filtered.get(), c.filtered_length);
  p.slot->packed_length = c.deflate_piece(p.last, p.slot->packed.get(), packed_capacity_);
  if (p.slot->packed_length == 0) p.failed = true;
}

void PngPieces::compress_here(Piece& p, std::unique_lock<std::mutex>& lock) {
  p.claimed = true;
  unclaimed_--;
  lock.unlock();
  compress(p, *compressors_.back());
  lock.lock();
  p.ready = true;
}

void PngPieces::filtered(Piece& p) {
  // The returns are called without the lock, a few at a time (a piece
  // reads a few bands at most, unless they are very short); until they
  // are, give_back waits for them.
  BandReturn returns[8];
  std::size_t count = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  const auto call = [&] {
    lock.unlock();
    for (std::size_t i = 0; i < count; i++) returns[i]();
    lock.lock();
    returning_ -= count;
    count = 0;
  };
  for (const Segment& segment : p.slot->segments) {
    if (segment.band < kept_first_) continue;  // its own rows, or a band given back already
    KeptBand& k = kept_[static_cast<std::size_t>(segment.band - kept_first_)];
    if (--k.readers > 0 || k.given) continue;
    k.given = true;
    returning_++;
    returns[count++] = k.back;
    if (count == std::size(returns)) call();
  }
  while (!kept_.empty() && kept_.front().given) {
    kept_.pop_front();
    kept_first_++;
  }
  p.kept = false;
  if (count > 0) call();
  if (giving_back_) filtered_.notify_all();
}

void PngPieces::work(int member) {
  // Each worker keeps its compressor, and its zlib stream reset for every
  // piece.
  Compressor& c = *compressors_[static_cast<std::size_t>(member)];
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
    unclaimed_--;
    busy_++;
    // More pieces wait than the other busy workers will take: one more
    // worker, woken by this one rather than by the thread of the rows.
    const bool more = unclaimed_ + 1 > busy_;
    lock.unlock();
    if (more) work_.notify_one();
    compress(*p, c);
    lock.lock();
    busy_--;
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
      compress_here(*idle, lock);
    }
    piece = pieces_.front();
    pieces_.pop_front();
  }
  if (piece.failed) {
    failed_ = true;
    return false;
  }
  if (taken_ == 0) {
    // The zlib header: deflate with a 32 KB window, the level's class,
    // and the check bits that make the pair a multiple of 31 (the run
    // coder's class is the fastest).
    const int level = setup_.zlib ? setup_.zlib_level : 1;
    const int flevel = (setup_.zlib && setup_.zlib_strategy >= Z_HUFFMAN_ONLY) || (level >= 0 && level < 2) ? 0
                       : level < 0 || level == 6                                                          ? 2
                       : level < 6                                                                        ? 1
                                                                                                          : 3;
    const unsigned cmf = 0x78, flg = static_cast<unsigned>(flevel) << 6;
    out.push_back(static_cast<uint8_t>(cmf));
    out.push_back(static_cast<uint8_t>(flg + (31 - (cmf * 256 + flg) % 31) % 31));
  }
  out.insert(out.end(), piece.slot->packed.get(), piece.slot->packed.get() + piece.slot->packed_length);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_slots_.push_back(piece.slot);
  }
  taken_++;
  adler_ = static_cast<uint32_t>(adler32_combine(adler_, piece.adler, static_cast<z_off_t>(piece.raw_length)));
  if (piece.last)
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler_ >> shift));
  return true;
}

}  // namespace orbvis
