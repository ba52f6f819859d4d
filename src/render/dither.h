// Error-diffusion dithers (serpentine Floyd-Steinberg on integers) that
// reduce rendered rows to a small colour map (GIF, X11 with a limited
// palette) or to black and white (X11 monochrome). The error rows and the
// direction of travel carry on from row to row and picture to picture.
#pragma once

#include <cstdint>
#include <vector>

namespace orbvis {

// One dither's colour map and error rows. Used by one picture at a time;
// its error rows and direction carry on to the next picture it dithers.
struct Dither {
  // Colour dither.
  int ncolors = 0;             // entries of the map: 2n + 2, n = (asked - 2) / 2
  uint8_t* colormap = nullptr; // ncolors RGB triples
  uint8_t* level = nullptr;    // per entry: its one non-zero channel (0 black, 255 white)
  uint16_t green_index[256];   // green value -> nearest green entry (0 = black)
  uint16_t blue_index[256];    // blue value -> nearest blue entry (0 = black)

  // Builds the map for `asked` colours and zeroed error rows of `columns`
  // cells; the next row runs left to right.
  void prepare(int asked, int columns);
  // rgb: `columns` RGB triples; out: as many map indices.
  void line(const uint8_t* rgb, uint16_t* out);
  void release();

  // Gives the error rows of the dither prepared last (colour or
  // monochrome) `columns` cells, zeroed, when they have another number, so that pictures of
  // several widths can follow one another; rows of that width stay as
  // they are.
  void set_columns(int columns);

  // Monochrome dither: 0 black, 1 white. mono_prepare seeds the first
  // row's errors with noise drawn from random(); mono_line uses `out` as
  // scratch.
  void mono_prepare(int columns);
  void mono_line(const uint8_t* rgb, uint16_t* out);
  void mono_release();

  std::vector<uint8_t> colormap_store;
  std::vector<uint8_t> level_store;
  // Error rows. A colour cell is a (green, blue) pair of int16_t, a
  // monochrome cell a single int16_t. Each row has columns + 2 cells so
  // that cells -1 and columns can soak up the shares that fall off the
  // ends; `current` and `next` point at cell 0 and are swapped after every
  // row.
  std::vector<int16_t> row_a, row_b;
  int16_t* current = nullptr;
  int16_t* next = nullptr;
  int row_columns = 0;  // columns when the rows were made
  int row_cells = 0;    // int16_t per cell of the rows made last: 2 colour, 1 monochrome
  // Set: the next row runs left to right. Shared by both dithers.
  bool left_to_right = true;

 private:
  void make_error_rows(int per_cell, int columns);
  void free_error_rows();
  void end_row(int per_cell);
};

}  // namespace orbvis
