#include "render/dither.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/messages.h"

namespace orbvis {

namespace {

// k/16 of e, rounded half away from zero.
inline int share(int k, int e) { return e >= 0 ? (k * e + 8) >> 4 : (k * e + 7) >> 4; }

// Cells are 16 bits and wrap around like the integers they model; the
// sum is formed in int so the wrap happens in the (well-defined)
// narrowing conversion, never as signed overflow.
inline void add_to(int16_t& cell, int amount) { cell = static_cast<int16_t>(cell + amount); }

}  // namespace

// Allocates two rows of `per_cell` int16_t per cell, zeroed, and points
// current and next at their cell 0.
void Dither::make_error_rows(int per_cell, int columns) {
  row_columns = columns;
  row_cells = per_cell;
  // Widened before the sum, so that no width can overflow it.
  std::size_t n = (static_cast<std::size_t>(row_columns) + 2) * static_cast<std::size_t>(per_cell);
  row_a.assign(n, 0);
  current = row_a.data() + per_cell;
  row_b.assign(n, 0);
  next = row_b.data() + per_cell;
}

void Dither::free_error_rows() {
  std::vector<int16_t>().swap(row_a);
  std::vector<int16_t>().swap(row_b);
  current = next = nullptr;
}

// The row just done becomes the errors of the row above the next one;
// its cells 0..row_columns-1 are cleared to collect what the next row
// passes down.
void Dither::end_row(int per_cell) {
  std::swap(current, next);
  std::fill_n(next, static_cast<std::size_t>(row_columns) * per_cell, int16_t{0});
  left_to_right = !left_to_right;
}

void Dither::prepare(int asked, int columns) {
  // Below 2 there would be no room for black and white.
  int n = asked >= 2 ? (asked - 2) / 2 : 0;
  ncolors = 2 * n + 2;

  level_store.assign(static_cast<std::size_t>(ncolors), 0);
  level = level_store.data();
  colormap_store.assign(3 * static_cast<std::size_t>(ncolors), 0);
  colormap = colormap_store.data();

  auto set_entry = [this](int i, uint8_t r, uint8_t g, uint8_t b, uint8_t lvl) {
    colormap[3 * i + 0] = r;
    colormap[3 * i + 1] = g;
    colormap[3 * i + 2] = b;
    level[i] = lvl;
  };
  set_entry(0, 0, 0, 0, 0);
  for (int i = 1; i <= n; i++) {
    uint8_t g = static_cast<uint8_t>((255 * i) / n);
    set_entry(i, 0, g, 0, g);
    set_entry(n + i, 0, 0, g, g);
  }
  set_entry(2 * n + 1, 255, 255, 255, 255);

  for (int k = 0; k < 256; k++) {
    int m = (127 + k * n) / 255;  // nearest level number on the scale k * n / 255
    green_index[k] = static_cast<uint16_t>(m);
    blue_index[k] = static_cast<uint16_t>(m > 0 ? m + n : 0);
  }

  make_error_rows(2, columns);
  left_to_right = true;
}

void Dither::line(const uint8_t* rgb, uint16_t* out) {
  const int dx = left_to_right ? 1 : -1;
  int x = left_to_right ? 0 : row_columns - 1;
  const int white = ncolors - 1;

  for (int left = row_columns; left > 0; left--, x += dx) {
    int G = rgb[3 * x + 1];
    int B = rgb[3 * x + 2];
    // Space and stars: exact colours of the map, and whatever error
    // reached them is dropped rather than smeared into the next pixel.
    if (G == 0 && B == 0) {
      out[x] = 0;
      continue;
    }
    if (G == 255 && B == 255) {
      out[x] = static_cast<uint16_t>(white);
      continue;
    }

    int g = G + current[2 * x];
    int b = B + current[2 * x + 1];
    int i, green_error, blue_error;
    if (g > b) {
      int gc = g < 0 ? 0 : g > 255 ? 255 : g;
      i = green_index[gc];
      green_error = gc - level[i];
      blue_error = b;  // a green entry has no blue: all of b is still owed
    } else {
      int bc = b < 0 ? 0 : b > 255 ? 255 : b;
      i = blue_index[bc];
      blue_error = bc - level[i];
      green_error = g;
    }
    out[x] = static_cast<uint16_t>(i);

    int16_t* below_ahead = &next[2 * (x + dx)];
    int16_t* below = &next[2 * x];
    int16_t* below_behind = &next[2 * (x - dx)];
    int16_t* ahead = &current[2 * (x + dx)];
    add_to(below_ahead[0], share(1, green_error));
    add_to(below_ahead[1], share(1, blue_error));
    add_to(below_behind[0], share(3, green_error));
    add_to(below_behind[1], share(3, blue_error));
    add_to(below[0], share(5, green_error));
    add_to(below[1], share(5, blue_error));
    add_to(ahead[0], share(7, green_error));
    add_to(ahead[1], share(7, blue_error));
  }
  end_row(2);
}

void Dither::set_columns(int columns) {
  if (!current || columns == row_columns) return;
  const bool direction = left_to_right;
  make_error_rows(row_cells, columns);
  left_to_right = direction;
}

void Dither::release() {
  free_error_rows();
  std::vector<uint8_t>().swap(colormap_store);
  colormap = nullptr;
  std::vector<uint8_t>().swap(level_store);
  level = nullptr;
}

void Dither::mono_prepare(int columns) {
  make_error_rows(1, columns);
  // The first row starts from noise in -256..255, so that flat areas do
  // not all begin with the same pattern.
  for (int x = -1; x <= row_columns; x++) current[x] = static_cast<int16_t>((random() & 511) - 256);
  left_to_right = true;
}

void Dither::mono_line(const uint8_t* rgb, uint16_t* out) {
  for (int x = 0; x < row_columns; x++)
    out[x] = static_cast<uint16_t>(2 * rgb[3 * x] + 5 * rgb[3 * x + 1] + rgb[3 * x + 2]);

  const int dx = left_to_right ? 1 : -1;
  int x = left_to_right ? 0 : row_columns - 1;
  for (int left = row_columns; left > 0; left--, x += dx) {
    int v = out[x];
    if (v == 0) continue;  // black, error dropped
    if (v == 2040) {
      out[x] = 1;
      continue;
    }
    v += current[x];
    int e;
    if (v > 1020) {
      out[x] = 1;
      e = v - 2040;
    } else {
      out[x] = 0;
      e = v;
    }
    add_to(next[x + dx], share(1, e));
    add_to(next[x - dx], share(3, e));
    add_to(next[x], share(5, e));
    add_to(current[x + dx], share(7, e));
  }
  end_row(1);
}

void Dither::mono_release() { free_error_rows(); }

}  // namespace orbvis
