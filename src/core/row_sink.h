// Where the rows of a picture go: a function and the context it works
// on, so that every consumer (a file writer, the markers' blender, the
// X11 frame) keeps its state in itself and several pictures can stream
// at once. A row is `width` RGB triples, top row first; the consumer must
// use or copy it before it returns.
//
// A consumer that can take many rows at once (a file writer that hands
// them to the system in one call instead of copying them into its
// stream's buffer) also offers `put_band`; whoever has consecutive rows
// in one piece of memory may then give them all in one call.
//
// A consumer whose own threads read the rows later (a compressor's
// workers) may instead keep a band's memory past the call rather than
// copy it, and give it back once it is done with it (`keep_band`); a
// producer that can spare the buffer for a while hands bands over that
// way.
#pragma once

#include <cstdint>

namespace orbvis {

// A band kept by its consumer: calling it (once, from any thread) gives
// the band's memory back to its producer.
struct BandReturn {
  void (*give)(void* owner, int band) = nullptr;
  void* owner = nullptr;
  int band = 0;

  void operator()() const { give(owner, band); }
};

struct RowSink {
  void (*put)(void* context, const uint8_t* row) = nullptr;
  void* context = nullptr;
  // `count` rows, one after the other in memory, the first at `rows`;
  // null when the consumer takes rows one by one only.
  void (*put_band)(void* context, const uint8_t* rows, int count) = nullptr;
  // `count` rows as for put_band, whose memory stays the consumer's
  // until it calls `back`; and `give_back`, which returns only once every
  // band kept has been given back (the producer asks for it when it needs
  // its buffers, at the end of the rows, and when it stops on a failure).
  // Both null, or both set beside put_band.
  void (*keep_band)(void* context, const uint8_t* rows, int count, BandReturn back) = nullptr;
  void (*give_back)(void* context) = nullptr;

  void operator()(const uint8_t* row) const { put(context, row); }
  explicit operator bool() const { return put != nullptr; }
  bool operator==(const RowSink&) const = default;
};

// The sink that hands every row to `consumer.put_row(row)`, a band of
// rows to `consumer.put_band(rows, count)` when the consumer has one, and
// keeps bands by `consumer.keep_band(rows, count, back)` and
// `consumer.give_back()` when it has those.
template <class T>
RowSink row_sink_to(T& consumer) {
  RowSink sink{[](void* context, const uint8_t* row) { static_cast<T*>(context)->put_row(row); },
               &consumer};
  if constexpr (requires(const uint8_t* rows) { consumer.put_band(rows, 1); })
    sink.put_band = [](void* context, const uint8_t* rows, int count) {
      static_cast<T*>(context)->put_band(rows, count);
    };
  if constexpr (requires(const uint8_t* rows, BandReturn back) {
                  consumer.keep_band(rows, 1, back);
                  consumer.give_back();
                }) {
    sink.keep_band = [](void* context, const uint8_t* rows, int count, BandReturn back) {
      static_cast<T*>(context)->keep_band(rows, count, back);
    };
    sink.give_back = [](void* context) { static_cast<T*>(context)->give_back(); };
  }
  return sink;
}

}  // namespace orbvis
