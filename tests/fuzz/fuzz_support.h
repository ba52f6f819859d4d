// Shared pieces of the fuzz targets: every input starts from settings of
// its own at their defaults, with an exit action that throws, so that a fatal answer to bad
// input (the program's correct answer) returns to the fuzzer instead of
// ending the process; anything else that ends the run is a finding.
#pragma once

#include <sanitizer/common_interface_defs.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"

namespace orbvis_fuzz {

// The settings an input starts from.
inline orbvis::Settings start_input() {
  return orbvis::default_settings();
}

// The input as C text that the code under test may split in place; a NUL
// byte in the input ends the text early, as it would in an argument.
inline std::vector<char> as_text(const uint8_t* data, std::size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  return text;
}

// A broken promise of the code under test: reported and turned into a
// crash so that the fuzzer keeps the input. The report goes through the
// sanitizers' channel, which stays open when the fuzzer closes stderr.
#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      char fuzz_check_text[512];                                                        \
      std::snprintf(fuzz_check_text, sizeof fuzz_check_text, "fuzz check failed: %s (%s:%d)", \
                    #cond, __FILE__, __LINE__);                                         \
      __sanitizer_report_error_summary(fuzz_check_text);                                \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

// Closed range check that NaN fails.
inline bool within(double v, double lo, double hi) { return lo <= v && v <= hi; }

inline bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

}  // namespace orbvis_fuzz
