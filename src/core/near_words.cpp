#include "core/near_words.h"

#include <algorithm>
#include <cctype>

namespace orbvis {

namespace {

char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

// The optimal string alignment distance: three rows of the usual table,
// the one before the previous kept for the swaps.
int edit_distance(std::string_view a, std::string_view b) {
  const std::size_t n = b.size();
  std::vector<int> before(n + 1), previous(n + 1), current(n + 1);
  for (std::size_t j = 0; j <= n; ++j) previous[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= n; ++j) {
      const int change = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) &&
          folded(a[i - 2]) == folded(b[j - 1]))
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[n];
}

std::string nearest_word(std::string_view word, const std::vector<std::string>& candidates) {
  // Leading dashes and plus signs do not count as letters of the word.
  const auto letters = [](std::string_view w) {
    return w.substr(std::min(w.find_first_not_of("-+"), w.size()));
  };
  const int allowed = letters(word).size() <= 4 ? 1 : 2;
  int best = allowed + 1;
  const std::string* found = nullptr;
  bool tie = false;
  for (const std::string& c : candidates) {
    if (c == word) continue;
    const int d = edit_distance(word, c);
    if (d < best) {
      best = d;
      found = &c;
      tie = false;
    } else if (d == best && found && *found != c) {
      tie = true;
    }
  }
  return found && !tie ? *found : std::string();
}

}  // namespace orbvis
