// Where the rows of a picture go: a function and the context it works
// on, so that every consumer (a file writer, the markers' blender, the
// X11 frame) keeps its state in itself and several pictures can stream
// at once. A row is `width` RGB triples, top row first; the consumer must
// use or copy it before it returns.
#pragma once

#include <cstdint>

namespace orbvis {

struct RowSink {
  void (*put)(void* context, const uint8_t* row) = nullptr;
  void* context = nullptr;

  void operator()(const uint8_t* row) const { put(context, row); }
  explicit operator bool() const { return put != nullptr; }
  bool operator==(const RowSink&) const = default;
};

// The sink that hands every row to `consumer.put_row(row)`.
template <class T>
RowSink row_sink_to(T& consumer) {
  return {[](void* context, const uint8_t* row) { static_cast<T*>(context)->put_row(row); },
          &consumer};
}

}  // namespace orbvis
