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
#pragma once

#include <cstdint>

namespace orbvis {

struct RowSink {
  void (*put)(void* context, const uint8_t* row) = nullptr;
  void* context = nullptr;
  // `count` rows, one after the other in memory, the first at `rows`;
  // null when the consumer takes rows one by one only.
  void (*put_band)(void* context, const uint8_t* rows, int count) = nullptr;

  void operator()(const uint8_t* row) const { put(context, row); }
  explicit operator bool() const { return put != nullptr; }
  bool operator==(const RowSink&) const = default;
};

// The sink that hands every row to `consumer.put_row(row)`, and a band of
// rows to `consumer.put_band(rows, count)` when the consumer has one.
template <class T>
RowSink row_sink_to(T& consumer) {
  RowSink sink{[](void* context, const uint8_t* row) { static_cast<T*>(context)->put_row(row); },
               &consumer};
  if constexpr (requires(const uint8_t* rows) { consumer.put_band(rows, 1); })
    sink.put_band = [](void* context, const uint8_t* rows, int count) {
      static_cast<T*>(context)->put_band(rows, count);
    };
  return sink;
}

}  // namespace orbvis
