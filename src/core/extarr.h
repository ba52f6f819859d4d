// The growable array of fixed-size, plain-data elements that holds every
// list of the program (runs, dots, crossings, per-row crossing positions,
// markers). Its storage doubles when full (capacities 1, 2, 4, 8, ...),
// never shrinks, and is reused after the user empties it by setting
// `length` to 0. Users read `body` as a plain array and may sort it.
#pragma once

#include <cstdint>

namespace orbvis {

struct ExtArr {
  int32_t elem_size;  // bytes per element, fixed at creation
  int32_t capacity;   // elements the storage can hold
  int32_t length;     // elements in use
  void* body;         // capacity * elem_size bytes
};

ExtArr* extarr_create(int32_t elem_size);
void extarr_destroy(ExtArr* array);
// Address of a new, uninitialised last element; valid until the next call.
void* extarr_add_slot(ExtArr* array);

// Typed views of the same storage.
template <class T>
T* extarr_items(ExtArr* array) {
  return static_cast<T*>(array->body);
}
template <class T>
T* extarr_add(ExtArr* array) {
  return static_cast<T*>(extarr_add_slot(array));
}

}  // namespace orbvis
