// Texts from the font and their blending into rows: ink measured as the
// screen measures it, Latin-1 bytes read as their characters, and rows
// that only change under the stamps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/settings.h"
#include "text/annotate.h"
#include "text/font.h"

namespace orbvis {
namespace {

TEST(Text, InkAndCoverageAgree) {
  TextFont font;
  font.open("");
  const FontHeight h = font.height;
  EXPECT_GE(h.ascent, 10);
  EXPECT_LE(h.ascent, 13);
  EXPECT_GE(h.descent, 2);
  EXPECT_LE(h.descent, 4);

  const TextBitmap t = font.render("Tg");
  EXPECT_EQ(t.width, t.ink.rbearing - t.ink.lbearing);
  EXPECT_EQ(t.height, t.ink.ascent + t.ink.descent);
  EXPECT_GT(t.ink.descent, 0);  // the g hangs below the baseline
  ASSERT_EQ(t.coverage.size(), static_cast<std::size_t>(t.width) * t.height);
  // Anti-aliased: full and partial coverage, and every edge column and row
  // has some ink.
  bool full = false, partial = false;
  for (uint8_t c : t.coverage) full |= c == 255, partial |= c > 0 && c < 255;
  EXPECT_TRUE(full);
  EXPECT_TRUE(partial);
  auto ink_at = [&](int x, int y) { return t.coverage[static_cast<std::size_t>(y) * t.width + x] > 0; };
  bool left = false, right = false, top = false, bottom = false;
  for (int y = 0; y < t.height; ++y) left |= ink_at(0, y), right |= ink_at(t.width - 1, y);
  for (int x = 0; x < t.width; ++x) top |= ink_at(x, 0), bottom |= ink_at(x, t.height - 1);
  EXPECT_TRUE(left && right && top && bottom);

  // Nothing to draw: no ink at all.
  const TextBitmap none = font.render("");
  EXPECT_EQ(none.width, 0);
  EXPECT_TRUE(none.coverage.empty());
}

TEST(Text, Latin1BytesAreTheirCharacters) {
  TextFont font;
  font.open("");
  const TextBitmap utf8 = font.render("S\xc3\xa3o Tom\xc3\xa9");
  const TextBitmap latin1 = font.render("S\xe3o Tom\xe9");
  EXPECT_EQ(utf8.width, latin1.width);
  EXPECT_TRUE(utf8.coverage == latin1.coverage);
  EXPECT_FALSE(utf8.coverage == font.render("Sao Tome").coverage);
}

struct KeepRows {
  std::vector<std::vector<uint8_t>> rows_out;
  void put_row(const uint8_t* row) { rows_out.emplace_back(row, row + 3 * 200); }
};

TEST(Text, LabelBlendsOnlyWhereItStands) {
  Settings settings = default_settings();
  settings.run.output_mode = OutputModePNG;
  settings.wdth = 200;
  settings.hght = 60;
  settings.markers = false;
  KeepRows kept;
  const RowSink keep_row = row_sink_to(kept);
  Annotator annotator;
  // Nothing asked for: the writer gets the rows itself.
  const ViewFrame view = make_view_frame(settings, 0, 0, 0);
  const Positions positions = given_positions(settings);
  EXPECT_EQ(annotate_rows(annotator, settings, view, positions, keep_row), keep_row);

  settings.label = true;
  const RowSink sink = annotate_rows(annotator, settings, view, positions, keep_row);
  ASSERT_NE(sink, keep_row);
  std::vector<std::vector<uint8_t>>& rows_out = kept.rows_out;
  const std::vector<uint8_t> grey(3 * 200, 100);
  for (int y = 0; y < 60; ++y) sink(grey.data());
  ASSERT_EQ(rows_out.size(), 60u);
  // The three lines fill the bottom right corner; the rest stays grey.
  int x0 = 200, y0 = 60, white = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint8_t* p = &rows_out[y][3 * x];
      if (p[0] == 100 && p[1] == 100 && p[2] == 100) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      white += p[0] == 255 && p[1] == 255 && p[2] == 255;
      EXPECT_EQ(p[0], p[1]);  // white over grey, black around: greys only
    }
  EXPECT_GT(x0, 40);
  EXPECT_GT(y0, 0);
  EXPECT_GT(white, 50);
  // The outline: pure black next to the text's ink.
  bool black = false;
  for (const auto& row : rows_out)
    for (int x = 0; x < 200; ++x) black |= row[3 * x] == 0;
  EXPECT_TRUE(black);
  EXPECT_TRUE(rows_out[0] == grey);
}

}  // namespace
}  // namespace orbvis
