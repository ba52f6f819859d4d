// The word splitter on any text: every word must be a NUL-terminated
// piece of the caller's buffer, and the count must match the list.
#include <cstring>

#include "core/specifiers.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  orbvis_fuzz::start_input();
  std::vector<char> text = orbvis_fuzz::as_text(data, size);
  const std::size_t length = std::strlen(text.data());
  char* begin = text.data();
  char* end = begin + length;
  int count = -1;
  const char* error = nullptr;
  std::vector<char*> words = orbvis::tokenize_spec(begin, count, error);
  FUZZ_CHECK(count == static_cast<int>(words.size()));
  FUZZ_CHECK(error == nullptr || std::strcmp(error, "unterminated string (missing \")") == 0);
  for (char* w : words) {
    FUZZ_CHECK(begin <= w && w <= end);
    FUZZ_CHECK(w + std::strlen(w) <= end);
  }
  // Words do not overlap and come in the order of the text.
  for (std::size_t i = 1; i < words.size(); ++i)
    FUZZ_CHECK(words[i - 1] + std::strlen(words[i - 1]) < words[i]);
  return 0;
}
