// The board as the tests write, print and compare it: 108 cells, row by row
// from the top, 0 an empty cell, 1..9 a gem kind, and where each cell sits
// in the window. Every suite and the benchmarks take this one type.
#ifndef VESKARO_TESTS_SUPPORT_BOARD_H
#define VESKARO_TESTS_SUPPORT_BOARD_H

#include "game_constants.h"

#include <array>
#include <random>
#include <string>
#include <vector>

namespace kit {

inline constexpr int board_rows = board_grid::rows;
inline constexpr int board_columns = board_grid::columns;
inline constexpr int board_cells = board_grid::cells;

// A cell whose picture a reader could not tell.
inline constexpr int unknown_gem = -1;

using Board = std::array<int, board_cells>;
using Cells = std::vector<int>; // cell indices in increasing order

constexpr int cell_index(int row, int column) {
  return row * board_columns + column;
}
constexpr int row_of(int cell) { return cell / board_columns; }
constexpr int column_of(int cell) { return cell % board_columns; }

// A board written as rows of digits; white space is ignored, anything else
// or a count other than 108 digits throws std::invalid_argument.
Board parse_board(const std::string &rows);
// Nine lines of twelve digits, '?' for an unknown cell: the form failure
// messages show and parse_board reads.
std::string board_text(const Board &board);
// A board of `kinds` random kinds from `rng`'s numbers.
template <class Rng> Board random_board(Rng &rng, int kinds);

// ---------------------------------------------------------------------------
// Where the cells sit in the 800 x 600 window.

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point &o) const { return x == o.x && y == o.y; }
  bool operator!=(const Point &o) const { return !(*this == o); }
};

inline constexpr Point window_centre{sx_size / 2, sy_size / 2};

constexpr Point cell_origin(int cell) {
  return {board_grid::cell_x(cell), board_grid::cell_y(cell)};
}
constexpr Point cell_centre(int cell) {
  return {cell_origin(cell).x + board_grid::cell_size / 2,
          cell_origin(cell).y + board_grid::cell_size / 2};
}

template <class Rng> Board random_board(Rng &rng, int kinds) {
  std::uniform_int_distribution<int> kind(1, kinds);
  Board board{};
  for (int &cell : board)
    cell = kind(rng);
  return board;
}

} // namespace kit

#endif
