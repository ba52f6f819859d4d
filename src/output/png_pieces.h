// The image data of a PNG file (its zlib stream), filtered and compressed
// in pieces on several threads at once: the rows are gathered as they
// come into pieces of some hundred kilobytes (the calling thread copies
// them, or only notes where they are when their producer leaves them
// until a worker has filtered them), and every piece is filtered and
// compressed on its own by a worker (deflate blocks ending on a byte, the
// last one finishing the stream), by the run coder of png_deflate.h or by
// zlib. The pieces join into one valid zlib stream: the zlib header, the
// pieces in order, and the Adler-32 of the whole, combined from the
// pieces' own. Each piece loses only the matches that would have reached
// back into the piece before it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/row_sink.h"
#include "core/worker_pool.h"

namespace orbvis {

// PNG filter bits (libpng's PNG_FILTER_* values) and the filter types.
enum : int {
  PngFilterNone = 0x08,
  PngFilterSub = 0x10,
  PngFilterUp = 0x20,
  PngFilterAvg = 0x40,
  PngFilterPaeth = 0x80,
};

// Filters one row of `length` bytes (`bpp` bytes a pixel) with `type`
// (0 none .. 4 Paeth) against the row above (`prev`, zeros for the first
// row) into out[0 .. length - 1].
void png_filter_row(int type, const uint8_t* row, const uint8_t* prev, std::size_t length, int bpp,
                    uint8_t* out);

struct PngPiecesSetup {
  // zlib's deflate at this level and strategy, or (false) the run coder
  // of png_deflate.h.
  bool zlib = false;
  int zlib_level = 2;
  int zlib_strategy = 0;           // Z_DEFAULT_STRATEGY
  int filter_mask = PngFilterUp;  // one filter, or several: each row takes the best
  std::size_t row_bytes = 0;       // bytes of one row (width x 3)
  int bpp = 3;                     // bytes a pixel
  std::size_t rows = 0;            // rows of the image
  // Raw bytes (filter byte and row) in a piece; 0: the default size.
  std::size_t piece_bytes = 0;
  // Worker threads; -1: as many as pay for the image's size and for what
  // its rows cost to code (`coding_cost` times what flat rows do).
  int workers = -1;
  std::size_t coding_cost = 1;
};

class PngPieces {
 public:
  explicit PngPieces(const PngPiecesSetup& setup);
  ~PngPieces();
  PngPieces(const PngPieces&) = delete;
  PngPieces& operator=(const PngPieces&) = delete;

  // Copies the next row into the current piece; a full piece goes to
  // the workers, which filter and compress it.
  void put_row(const uint8_t* row);
  // `count` rows one after the other in memory, as count put_row calls
  // would, copied a piece's worth at once. Call take after it as after
  // put_row; with at most rows_per_piece() rows it hands on at most one
  // piece, as put_row does.
  void put_rows(const uint8_t* rows, std::size_t count);
  // `count` rows as put_rows, left where they are: the pieces note where
  // they lie, and `back` is called (on whichever thread filtered the last
  // piece that reads them) once no piece needs them any more.
  void keep_rows(const uint8_t* rows, std::size_t count, BandReturn back);
  // Returns only when every band kept has been given back: the rows of
  // the piece being filled are copied, and pieces not yet filtered are
  // filtered (and compressed) here or, when a worker has them, waited for.
  // Call it on the thread that puts the rows.
  void give_back();
  // After the last row: the last piece, finished. (A piece that reaches
  // the image's last row goes to the workers at once, as the last.)
  void finish();
  // The compressed bytes of the oldest piece not yet taken into `out`,
  // with the zlib header before the first and the Adler-32 after the last;
  // false when none is ready (or none is left). With `wait`, waits for it
  // to be ready, unless none is left. Call it after every put_row: when
  // it returns false with wait false, `must_wait()` tells whether too
  // many pieces are waiting.
  bool take(std::vector<uint8_t>& out, bool wait);
  // Whether as many pieces are on their way as the memory allows: take
  // with wait before the next row.
  bool must_wait() const;
  // Whether a piece could not be compressed (no memory for zlib): take
  // gives nothing more, and the image cannot be finished.
  bool failed() const { return failed_; }
  // Whether every piece, the last included, has been taken.
  bool done() const { return finished_ && taken_ == submitted_; }
  std::size_t rows_per_piece() const { return rows_per_piece_; }
  std::size_t row_bytes() const { return setup_.row_bytes; }
  // The worker threads in use (0: everything on the calling thread).
  int workers() const { return crew_ ? crew_->size() : 0; }

 private:
  // Consecutive rows of a piece: copied into its slot (band < 0), or in
  // a kept band.
  struct Segment {
    const uint8_t* rows = nullptr;
    std::size_t count = 0;
    long band = -1;  // the kept band's number
  };
  // A piece's memory: the row before its first, the rows copied (each at
  // its place in the piece), where all its rows are, and the room for its
  // compressed bytes. Made on the calling thread and used again for later
  // pieces, like everything the workers touch: a thread that allocates
  // gets a memory arena of its own, whose making and unmapping hold up
  // every other thread.
  struct Slot {
    std::unique_ptr<uint8_t[]> raw, packed;
    std::size_t packed_length = 0;
    std::vector<Segment> segments;
  };
  struct Piece {
    Slot* slot = nullptr;
    std::size_t rows = 0, raw_length = 0;  // rows, and the bytes they filter to
    uint32_t adler = 1;
    bool last = false, claimed = false, ready = false, failed = false;
    bool kept = false;  // reads kept bands until it is filtered
  };
  // A band kept: the pieces that read it and are not yet filtered (the
  // one being filled among them), and whether it has been given back.
  struct KeptBand {
    BandReturn back;
    std::size_t readers = 0;
    bool given = false;
  };
  struct Compressor;
  void submit(bool last);
  // The next piece's slot: a free one, or a new one, with `prev` (the
  // row before its first) at its start; null when there is no memory.
  Slot* next_slot(const uint8_t* prev);
  // The piece's rows are filtered: the bands it read that no piece needs
  // any more are given back.
  void filtered(Piece& p);
  // The rows of the piece being filled that lie in kept bands, copied
  // into its slot.
  void copy_current();
  // `count` more rows in the current piece: a full piece (or the image's
  // last rows: the last piece) goes to the workers.
  void after_rows(std::size_t count);
  // Compresses p with a thread's own compressor.
  void compress(Piece& p, Compressor& c);
  // Claims the unclaimed piece p and compresses it on the calling thread,
  // without the lock (`lock` holds it before and after).
  void compress_here(Piece& p, std::unique_lock<std::mutex>& lock);
  void work(int member);

  PngPiecesSetup setup_;
  std::size_t rows_per_piece_ = 1, raw_capacity_ = 0, packed_capacity_ = 0;
  std::vector<uint8_t> zeros_;  // the row before the first
  Slot* current_ = nullptr;     // the piece being filled
  std::size_t current_rows_ = 0, rows_in_ = 0;
  bool finished_ = false, failed_ = false;
  std::size_t submitted_ = 0, taken_ = 0, max_waiting_ = 0;
  uint32_t adler_ = 1;  // of the pieces taken so far

  std::mutex mutex_;  // guards the list, the free slots and every piece's flags
  std::condition_variable work_, ready_, filtered_;
  std::deque<Piece> pieces_;  // submitted and not yet taken, oldest first
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<Slot*> free_slots_;
  // One for each worker, and the last for the calling thread.
  std::vector<std::unique_ptr<Compressor>> compressors_;
  std::size_t unclaimed_ = 0;  // pieces that no thread has taken yet
  std::size_t busy_ = 0;       // workers compressing a piece
  std::deque<KeptBand> kept_;  // the bands kept, from number kept_first_ on
  long kept_first_ = 0;
  std::size_t returning_ = 0;  // bands given back by a thread that has yet to call their returns
  bool giving_back_ = false;  // the calling thread waits for pieces to be filtered
  bool stop_ = false;
  std::optional<WorkerCrew> crew_;  // last: its members use everything above
};

}  // namespace orbvis
