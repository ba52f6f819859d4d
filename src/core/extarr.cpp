/*
 * Keeps each array as two allocations, a small header and a separate body of raw bytes. Adding a
 * slot first moves the used bytes to a body twice as large if the old one is full, then hands out
 * the address past the last element.
 */
#include "core/extarr.h"

#include <cstring>
#include <new>

#include "core/messages.h"

namespace orbvis {

namespace {
// Storage is handed out as plain bytes, aligned for any element type.
void* new_storage(std::size_t bytes) {
  return ::operator new(bytes, std::align_val_t{alignof(std::max_align_t)}, std::nothrow);
}
void free_storage(void* p) { ::operator delete(p, std::align_val_t{alignof(std::max_align_t)}); }
}  // namespace

ExtArr* extarr_create(int32_t elem_size) {
  ExtArr* rslt = new (std::nothrow) ExtArr{elem_size, 1, 0, nullptr};
  OV_ASSERT(rslt != NULL);
  rslt->body = new_storage(static_cast<std::size_t>(elem_size));
  OV_ASSERT(rslt->body != NULL);
  return rslt;
}

void extarr_destroy(ExtArr* array) {
  // Destroying null does nothing.
  if (!array) return;
  free_storage(array->body);
  delete array;
}

void* extarr_add_slot(ExtArr* array) {
  if (array->length == array->capacity) {
    // Doubling past 2^30 elements would overflow the 32-bit capacity.
    OV_ASSERT_TEXT(array->length <= INT32_MAX / 2, "body != NULL");
    const std::size_t old_bytes = static_cast<std::size_t>(array->elem_size) * array->length;
    void* body = new_storage(old_bytes * 2);
    OV_ASSERT(body != NULL);
    // Elements are moved as bytes and no constructors run, so they must be plain data. Pointers
    // into the old body die with the next line.
    std::memcpy(body, array->body, old_bytes);
    free_storage(array->body);
    array->body = body;
    array->capacity = 2 * array->length;
  }
  // Computed after any growth, because the body may have moved.
  void* slot = static_cast<char*>(array->body) +
               static_cast<std::size_t>(array->elem_size) * array->length;
  array->length += 1;
  return slot;
}

}  // namespace orbvis
