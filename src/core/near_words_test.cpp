#include "core/near_words.h"

#include <gtest/gtest.h>

namespace orbvis {
namespace {

TEST(EditDistance, CountsEachKindOfEditOnce) {
  const struct {
    const char* a;
    const char* b;
    int distance;
  } cases[] = {
      {"-png", "-png", 0}, {"-PNG", "-png", 0},      {"-pnj", "-png", 1},  {"-pn", "-png", 1},
      {"-pngg", "-png", 1}, {"-pnq", "-ppm", 2},     {"-ptoj", "-proj", 1}, {"", "abc", 3},
      {"-mag", "", 4},      {"-nostras", "-nostars", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " " << c.b;
}

TEST(NearestWord, OneCloseWordOrNone) {
  const std::vector<std::string> words = {"-png", "-ppm", "-gif", "-proj", "-grid1",
                                          "-grid2", "-nostars", "-markerfile"};
  const struct {
    const char* typed;
    const char* hint;
  } cases[] = {
      {"-pnj", "-png"},
      {"-PPM", "-ppm"},              // letter case alone
      {"-prj", "-proj"},
      {"-nostras", "-nostars"},      // two letters swapped
      {"-markrfle", "-markerfile"},  // two edits in a long word
      {"-grid3", ""},                // two equally close
      {"-pxx", ""},                  // two edits in a short word
      {"-bogus", ""},
      {"-png", ""},                  // the word itself is no hint
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_word(c.typed, words), c.hint) << c.typed;
}

}  // namespace
}  // namespace orbvis
