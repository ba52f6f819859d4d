/*
 * Splits a printf-like pattern once into the text before and after its single number, then joins
 * those parts around each frame's number. The pattern itself is never used as a format: snprintf
 * sees just the two fixed ones in frame_name.
 */
#include "output/frame_names.h"

#include <cstdio>

namespace orbvis {

bool read_frame_names(const std::string& pattern, FrameNames& names, std::string& error) {
  names = FrameNames{};
  bool have_number = false;
  std::string* text = &names.before;
  for (std::size_t i = 0; i < pattern.size(); i++) {
    if (pattern[i] != '%') {
      *text += pattern[i];
      continue;
    }
    std::size_t j = i + 1;
    if (j < pattern.size() && pattern[j] == '%') {
      *text += '%';
      i = j;
      continue;
    }
    FrameNames spec;
    if (j < pattern.size() && pattern[j] == '0') {
      spec.zeros = true;
      j++;
    }
    std::size_t digits = 0;
    // Only three digits enter the width, so a long run cannot overflow it, while the count covers
    // them all: %0005d reads width 5 from three digits and is refused below.
    for (; j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9'; j++, digits++)
      if (digits < 3) spec.width = spec.width * 10 + (pattern[j] - '0');
    if (j >= pattern.size() || pattern[j] != 'd') {
      error = "a % in the name is neither a frame number (%d, %04d) nor %%";
      return false;
    }
    if (spec.width > 9 || digits > 2) {
      error = "a frame number is at most 9 digits wide";
      return false;
    }
    if (have_number) {
      error = "the name holds more than one frame number";
      return false;
    }
    have_number = true;
    names.width = spec.width;
    names.zeros = spec.zeros;
    text = &names.after;
    i = j;
  }
  if (!have_number) {
    error = "the name holds no frame number (such as %04d)";
    return false;
  }
  return true;
}

std::string frame_name(const FrameNames& names, long long k) {
  // A long long takes at most 20 characters with its sign and an accepted width is at most 9, so
  // 32 bytes suffice.
  char number[32];
  std::snprintf(number, sizeof number, names.zeros ? "%0*lld" : "%*lld", names.width, k);
  return names.before + number + names.after;
}

}  // namespace orbvis
