// The one known word a mistyped word most likely stands for: the hints of
// "unknown option -pnj (did you mean -png?)" and of the unknown resources.
// Words are compared by their edit distance (a letter put in, left out,
// changed, or two neighbours swapped), with letter case ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orbvis {

// Edits that turn `a` into `b`, letter case ignored.
int edit_distance(std::string_view a, std::string_view b);

// The candidate closest to `word`, or empty when none is close (at most one
// edit for a word of up to four letters, two for a longer one) or when two
// candidates are equally close: a hint must point one way.
std::string nearest_word(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace orbvis
