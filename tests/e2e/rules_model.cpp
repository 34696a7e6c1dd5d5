// The rules of a move as a player learns them by watching (see rules_model.h).
#include "rules_model.h"

#include <algorithm>

namespace e2e {

namespace {

std::vector<int> side_neighbours(int cell) {
  const int row = cell / board_columns;
  const int column = cell % board_columns;
  std::vector<int> out;
  if (row > 0)
    out.push_back(cell - board_columns);
  if (row < board_rows - 1)
    out.push_back(cell + board_columns);
  if (column > 0)
    out.push_back(cell - 1);
  if (column < board_columns - 1)
    out.push_back(cell + 1);
  return out;
}

// One pass of the fall, as it is seen on screen: in every column, each stack
// of gems standing over a hole lets its lowest gem drop as far as the board
// was free at the start of the pass; the rest of the stack waits for a later
// pass. True when something fell.
bool fall_one_pass(Board &board) {
  bool moved = false;
  for (int column = 0; column < board_columns; ++column) {
    const Board before = board;
    auto at = [&](const Board &b, int row) {
      return b[cell_index(row, column)];
    };
    for (int row = 0; row < board_rows - 1; ++row) {
      const bool lowest_of_stack = at(before, row) != 0;
      if (!lowest_of_stack || at(before, row + 1) != 0)
        continue;
      int landing = row + 1;
      while (landing + 1 < board_rows && at(before, landing + 1) == 0)
        ++landing;
      board[cell_index(landing, column)] = at(before, row);
      board[cell_index(row, column)] = 0;
      moved = true;
    }
  }
  return moved;
}

} // namespace

std::vector<int> region_of(const Board &board, int cell) {
  const int gem = board[cell];
  if (gem <= 0)
    return {};
  std::vector<int> found{cell};
  std::vector<bool> seen(board_cells, false);
  seen[cell] = true;
  for (std::size_t next = 0; next < found.size(); ++next) {
    for (int n : side_neighbours(found[next])) {
      if (!seen[n] && board[n] == gem) {
        seen[n] = true;
        found.push_back(n);
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::vector<int>> regions(const Board &board) {
  std::vector<std::vector<int>> all;
  std::vector<bool> taken(board_cells, false);
  for (int cell = 0; cell < board_cells; ++cell) {
    if (taken[cell] || board[cell] <= 0)
      continue;
    all.push_back(region_of(board, cell));
    for (int c : all.back())
      taken[c] = true;
  }
  return all;
}

bool has_move(const Board &board) {
  for (const auto &region : regions(board))
    if (region.size() >= 2)
      return true;
  return false;
}

ClickOutcome predict_click(const Board &board, int cell) {
  ClickOutcome outcome;
  outcome.settled = board;
  const std::vector<int> region = region_of(board, cell);
  if (region.size() < 2)
    return outcome;
  outcome.removed = true;
  Board falling = board;
  for (int c : region)
    falling[c] = 0;
  outcome.frames.push_back(falling);
  while (fall_one_pass(falling))
    outcome.frames.push_back(falling);
  outcome.settled = falling;
  return outcome;
}

} // namespace e2e
