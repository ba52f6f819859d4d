// Where the rows of a picture go: a function and the context it works
// on, so that every consumer (a file writer, the markers' blender, the
// X11 frame) keeps its state in itself and several pictures can stream
// at once. A row is `width` RGB triples, top row first; the consumer must
// use or copy it before it returns. A consumer may also take several rows
// at once (`put_rows`: `count` rows one after another in memory), which
// spares a writer copying a band's rows one by one into a stream's buffer.
#pragma once

#include <cstdint>

namespace orbvis {

struct RowSink {
  void (*put)(void* context, const uint8_t* row) = nullptr;
  void* context = nullptr;
  // Optional: `count` rows, each right after the one before; without it
  // they go one at a time to `put`.
  void (*put_rows)(void* context, const uint8_t* rows, int count) = nullptr;

  void operator()(const uint8_t* row) const { put(context, row); }
  explicit operator bool() const { return put != nullptr; }
  bool operator==(const RowSink&) const = default;
};

// The sink that hands every row to `consumer.put_row(row)`, and several
// at once to `consumer.put_rows(rows, count)` where it has one.
template <class T>
RowSink row_sink_to(T& consumer) {
  RowSink sink{[](void* context, const uint8_t* row) { static_cast<T*>(context)->put_row(row); },
               &consumer};
  if constexpr (requires(T& t, const uint8_t* rows, int count) { t.put_rows(rows, count); })
    sink.put_rows = [](void* context, const uint8_t* rows, int count) {
      static_cast<T*>(context)->put_rows(rows, count);
    };
  return sink;
}

}  // namespace orbvis
