// Readable names for the cases of parameterised tests, so that the test
// list and ctest show what a case is about rather than a dump of its bytes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace orbvis_test {

// `text` as a test name: letters and digits as they are, a minus sign
// before a digit as "minus", every other run of characters as one
// underscore; at most 48 characters (and a few more for a name of
// digits alone).
inline std::string name_from(const std::string& text) {
  std::string name;
  bool gap = false;
  for (std::size_t i = 0; i < text.size() && name.size() < 48; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool minus = c == '-' && i + 1 < text.size() &&
                       std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                       (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])));
    if (std::isalnum(c) || minus) {
      if (gap && !name.empty()) name += '_';
      gap = false;
      name += minus ? std::string("minus") : std::string(1, static_cast<char>(c));
    } else {
      gap = true;
    }
  }
  if (name.empty()) return "empty";
  // A name of digits alone would read as a case's index to ctest.
  if (name.find_first_not_of("0123456789") == std::string::npos) name = "number_" + name;
  return name;
}

// A number as a name piece: "%g", so 1.5 reads "1_5" and -30 "minus30".
inline std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Words joined by spaces: a command line as a name piece.
inline std::string join_words(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The name generator of an INSTANTIATE_TEST_SUITE_P: the text that
// `describe` gives for a case, as a name; a name that an earlier case of
// the suite already has gets the case's index appended. The test macros
// make the generator afresh for every name they ask for, so the names
// given so far are kept per `describe`, whose type is that of its lambda
// and so unique to the suite.
template <class Describe>
auto case_names(Describe describe) {
  return [describe](const auto& info) {
    static std::map<std::size_t, std::string> given;
    auto found = given.find(info.index);
    if (found != given.end()) return found->second;
    std::string name = name_from(describe(info.param));
    for (const auto& entry : given)
      if (entry.second == name) {
        name += "_" + std::to_string(info.index);
        break;
      }
    given[info.index] = name;
    return name;
  };
}

}  // namespace orbvis_test
