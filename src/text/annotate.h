// The markers and the label in picture files, placed as the screen places
// them: before the rows of a picture are rendered, the dots and texts of
// that picture are laid out as stamps (a coverage shape, a colour, a
// position), and every row is blended with the stamps that cross it on its
// way to the writer. Rows keep streaming: besides the stamps' shapes only
// one row is held.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "astro/positions.h"
#include "core/row_sink.h"
#include "core/settings.h"
#include "markers/markers.h"
#include "scan/view.h"
#include "text/font.h"

namespace orbvis {

// The markers and the label of one picture, laid out as stamps, and the
// row they are being blended into.
struct Annotator {
  // A coverage shape, `width` x `height` values 0..255, top row first.
  struct Shape {
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;
  };
  struct Rgb {
    uint8_t r, g, b;
  };
  // One shape in one colour with its top left pixel at (x, y).
  struct Stamp {
    const Shape* shape;
    Rgb colour;
    int x, y;
  };

  std::vector<std::unique_ptr<Shape>> shapes;
  std::vector<Stamp> stamps;
  // The satellites' thin lines: for every row, the columns they cover,
  // painted white under the stamps.
  std::vector<std::vector<int>> line_columns;
  std::vector<uint8_t> row_copy;
  int next_row = 0;
  RowSink next_sink;
  // The run's marker list, loaded again for each picture (null: one of
  // the annotator's own).
  MarkerList* markers = nullptr;
  MarkerList own_markers;
  // The run's font (null: one of the annotator's own).
  TextFont* font = nullptr;
  TextFont own_font;

  TextFont& text_font() { return font ? *font : own_font; }

  // Blends the stamps into a copy of the row and hands it on.
  void put_row(const uint8_t* row);
};

// Whether the file modes draw anything over the picture: -markers,
// -label or -satellites was given (with PPM or PNG output).
bool annotate_wanted(const Settings& settings);

// Lays out the markers (reloading the marker list) and label of the
// picture of `settings` seen through `view` at `positions` in
// `annotator`, and returns the sink that draws them into each row before
// handing it to `writer`. Returns `writer` itself when nothing is to be
// drawn.
RowSink annotate_rows(Annotator& annotator, const Settings& settings, const ViewFrame& view,
                      const Positions& positions, RowSink writer);
// The same for a screen that shows the rows as they are (a Wayland
// output): the markers and the label whenever they are on, whatever the
// output mode, at settings.overlay_scale.
RowSink annotate_screen_rows(Annotator& annotator, const Settings& settings, const ViewFrame& view,
                             const Positions& positions, RowSink writer);

}  // namespace orbvis
