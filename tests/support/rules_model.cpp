// The rules of a move, from the player's side; see rules_model.h.
#include "rules_model.h"

#include <algorithm>

namespace kit::model {

namespace {

// A flood fill that allocates nothing, so that the benchmarks can use it as
// the plain answer to the walk's question.
struct Fill {
  // A cell is marked when it is queued, not when it is visited, so it enters `found` at most once
  // and the fixed array cannot overflow.
  std::array<bool, board_cells> seen{};
  std::array<int, board_cells> found{};
  int size = 0;

  // `found` is both the queue and the result: `next` walks it while `size` grows behind, until no
  // cell adds a neighbour. An empty start leaves size at 0.
  Fill(const Board &board, int start) {
    const int gem = board[start];
    if (gem <= 0)
      return;
    seen[start] = true;
    found[size++] = start;
    for (int next = 0; next < size; ++next) {
      const int i = found[next];
      const int r = row_of(i);
      const int c = column_of(i);
      // -1 stands for a neighbour off the board. The column tests matter most: without them i + 1
      // at the end of a row would join the first cell of the next row.
      const int around[] = {r > 0 ? i - board_columns : -1,
                            r < board_rows - 1 ? i + board_columns : -1,
                            c > 0 ? i - 1 : -1,
                            c < board_columns - 1 ? i + 1 : -1};
      for (int n : around) {
        if (n >= 0 && !seen[n] && board[n] == gem) {
          seen[n] = true;
          found[size++] = n;
        }
      }
    }
  }
};

} // namespace

Cells region_of(const Board &board, int cell) {
  const Fill fill(board, cell);
  Cells region(fill.found.begin(), fill.found.begin() + fill.size);
  // The fill finds cells by distance from the start; sorting makes the list the same whichever
  // cell of the region was asked for.
  std::sort(region.begin(), region.end());
  return region;
}

int region_size(const Board &board, int cell) { return Fill(board, cell).size; }

std::vector<Cells> regions(const Board &board) {
  std::vector<Cells> all;
  std::array<bool, board_cells> taken{};
  for (int cell = 0; cell < board_cells; ++cell) {
    if (taken[cell] || board[cell] <= 0)
      continue;
    // Cells are scanned upwards, so the first one not yet taken is the lowest of its region, which
    // gives the order of the list.
    all.push_back(region_of(board, cell));
    for (int c : all.back())
      taken[c] = true;
  }
  return all;
}

std::vector<Cells> removable_regions(const Board &board) {
  std::vector<Cells> groups;
  for (Cells &region : regions(board))
    if (region.size() >= 2)
      groups.push_back(std::move(region));
  return groups;
}

bool has_move(const Board &board) {
  for (int i = 0; i < board_cells; ++i) {
    if (board[i] <= 0)
      continue;
    // Looking right and down is enough: any joined pair is met from its left or upper cell.
    if (column_of(i) < board_columns - 1 && board[i + 1] == board[i])
      return true;
    if (row_of(i) < board_rows - 1 && board[i + board_columns] == board[i])
      return true;
  }
  return false;
}

Board without(Board board, const Cells &region) {
  for (int cell : region)
    board[cell] = 0;
  return board;
}

bool is_settled(const Board &board) {
  // Checking direct neighbours is enough: if a gem has a hole anywhere below it, some gem in that
  // column sits right on top of one.
  for (int i = 0; i + board_columns < board_cells; ++i)
    if (board[i] != 0 && board[i + board_columns] == 0)
      return false;
  return true;
}

Board fallen(const Board &board) {
  Board result{};
  for (int c = 0; c < board_columns; ++c) {
    // `to` is the lowest free row and moves up only when a gem is placed. A column 3, 0, 5, 0 from
    // the top puts 5 in the last row and 3 above it.
    int to = board_rows - 1;
    for (int r = board_rows - 1; r >= 0; --r)
      if (board[cell_index(r, c)] != 0)
        result[cell_index(to--, c)] = board[cell_index(r, c)];
  }
  return result;
}

bool fall_one_pass(Board &board) {
  bool moved = false;
  // Reads go to this copy so that a gem moved in this pass cannot open the way for the one above
  // it. A column 2, 3, 0, 0 becomes 2, 0, 0, 3, then 0, 0, 2, 3, and the third call returns false.
  const Board before = board;
  for (int column = 0; column < board_columns; ++column) {
    const auto at = [&](int row) { return before[cell_index(row, column)]; };
    for (int row = 0; row < board_rows - 1; ++row) {
      if (at(row) == 0 || at(row + 1) != 0)
        continue;
      int landing = row + 1;
      while (landing + 1 < board_rows && at(landing + 1) == 0)
        ++landing;
      board[cell_index(landing, column)] = at(row);
      board[cell_index(row, column)] = 0;
      moved = true;
    }
  }
  return moved;
}

ClickOutcome predict_click(const Board &board, int cell) {
  ClickOutcome outcome;
  // Set before the test so that a click that removes nothing still reports the board unchanged.
  outcome.settled = board;
  const Cells region = region_of(board, cell);
  if (region.size() < 2)
    return outcome;
  outcome.removed = true;
  Board falling = without(board, region);
  outcome.frames.push_back(falling);
  // The pass that moves nothing adds no frame, so the last frame equals `settled`; if no gem hangs
  // over the holes there is just one frame.
  while (fall_one_pass(falling))
    outcome.frames.push_back(falling);
  outcome.settled = falling;
  return outcome;
}

bool refilled_from(const Board &settled, const Board &after, int kinds) {
  for (int i = 0; i < board_cells; ++i) {
    if (settled[i] == 0 ? after[i] < 1 || after[i] > kinds
                        : after[i] != settled[i])
      return false;
  }
  return true;
}

bool dealt(const Board &board, int kinds) {
  return std::all_of(board.begin(), board.end(),
                     [kinds](int gem) { return gem >= 1 && gem <= kinds; });
}

} // namespace kit::model
