#include "dynlib/shared_library.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orbvis {
namespace {

TEST(SharedLibrary, EntryPointsOfTheirOwnType) {
  SharedLibrary m = open_shared_library("libm.so.6", "the maths library");
  ASSERT_NE(m.handle, nullptr) << m.error;
  decltype(&::hypot) hypot_call = nullptr;
  find_entry(m, "hypot", hypot_call);
  ASSERT_NE(hypot_call, nullptr);
  EXPECT_EQ(hypot_call(3, 4), 5);
  EXPECT_EQ(m.error, "");
}

// What is missing is named: the library's soname, or the entry point; the
// first fault is the one told, and a library not opened gives no entries.
TEST(SharedLibrary, WhatIsMissingIsNamed) {
  SharedLibrary absent = open_shared_library("libno-such-orbvis-library.so.9", "a test library");
  EXPECT_EQ(absent.handle, nullptr);
  EXPECT_EQ(absent.error.rfind("cannot load a test library (libno-such-orbvis-library.so.9: ", 0), 0u) << absent.error;
  const std::string first = absent.error;
  EXPECT_EQ(find_entry(absent, "hypot"), nullptr);
  EXPECT_EQ(absent.error, first);

  SharedLibrary m = open_shared_library("libm.so.6", "the maths library");
  EXPECT_EQ(find_entry(m, "orbvis_no_such_entry"), nullptr);
  EXPECT_EQ(m.error.rfind("cannot load the maths library (", 0), 0u) << m.error;
  EXPECT_NE(m.error.find("orbvis_no_such_entry"), std::string::npos) << m.error;
  const std::string missing = m.error;
  EXPECT_EQ(find_entry(m, "orbvis_another_missing_entry"), nullptr);
  EXPECT_EQ(m.error, missing);
  EXPECT_NE(find_entry(m, "cos"), nullptr);
}

}  // namespace
}  // namespace orbvis
