// Growth, reuse and layout of the growable array.
#include "core/extarr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orbvis {
namespace {

// An element of odd size, so that a wrong stride shows.
struct Triple {
  int32_t a;
  int16_t b;
  int8_t c;
};

// Growth happens only when an add finds the array full, so the capacity changes at the 2nd, 3rd,
// 5th and 9th adds.
TEST(ExtArr, CapacityDoublesOneTwoFourEight) {
  ExtArr* arr = extarr_create(sizeof(int32_t));
  EXPECT_EQ(arr->elem_size, 4);
  EXPECT_EQ(arr->length, 0);
  EXPECT_EQ(arr->capacity, 1);
  ASSERT_NE(arr->body, nullptr);

  void* first_body = arr->body;
  *extarr_add<int32_t>(arr) = 0;
  EXPECT_EQ(arr->body, first_body);  // the first slot fits the initial room
  const int32_t expected_capacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  EXPECT_EQ(arr->capacity, expected_capacity[0]);
  // Starts at 1 because the first element was added above.
  for (int i = 1; i < 9; ++i) {
    *extarr_add<int32_t>(arr) = i;
    EXPECT_EQ(arr->length, i + 1);
    EXPECT_EQ(arr->capacity, expected_capacity[i]) << "after " << i + 1 << " adds";
  }
  extarr_destroy(arr);
}

TEST(ExtArr, ContentsSurviveGrowth) {
  ExtArr* arr = extarr_create(sizeof(Triple));
  for (int i = 0; i < 100; ++i) {
    Triple* t = extarr_add<Triple>(arr);
    // The body is read again after each add, since growth may have moved it; the new slot must lie
    // i elements past its present start.
    EXPECT_EQ(reinterpret_cast<char*>(t),
              static_cast<char*>(arr->body) + static_cast<std::size_t>(i) * sizeof(Triple));
    *t = Triple{i * 1000, static_cast<int16_t>(-i), static_cast<int8_t>(i)};
  }
  // Seven doublings from 1 give 128, the first capacity that holds 100.
  EXPECT_EQ(arr->capacity, 128);
  // Taken after the last add, so it points at the final body.
  const Triple* items = extarr_items<Triple>(arr);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(items[i].a, i * 1000);
    EXPECT_EQ(items[i].b, -i);
    EXPECT_EQ(items[i].c, i);
  }
  extarr_destroy(arr);
}

TEST(ExtArr, EmptiedArrayReusesItsStorage) {
  ExtArr* arr = extarr_create(sizeof(double));
  for (int i = 0; i < 8; ++i) *extarr_add<double>(arr) = i;
  ASSERT_EQ(arr->capacity, 8);
  void* body = arr->body;

  // Only the count is reset; body and capacity stay, so the next eight adds need no allocation.
  arr->length = 0;
  for (int i = 0; i < 8; ++i) {
    *extarr_add<double>(arr) = -i;
    EXPECT_EQ(arr->body, body);
    EXPECT_EQ(arr->capacity, 8);
  }
  *extarr_add<double>(arr) = 99;  // the ninth passes the old room
  EXPECT_EQ(arr->capacity, 16);
  EXPECT_EQ(arr->length, 9);
  const double* items = extarr_items<double>(arr);
  // The second round stored negated values, so anything left from the first round would show from
  // index 1 on, and the copy made by the ninth add is checked as well.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(items[i], -i);
  EXPECT_EQ(items[8], 99);
  extarr_destroy(arr);
}

}  // namespace
}  // namespace orbvis
