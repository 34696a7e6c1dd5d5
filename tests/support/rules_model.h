// The rules of a move, written again without the game's code, for every test
// to check the game against: the region a click takes (the walk's result),
// the fall pass by pass as the game shows it, the refill of the nine-kind
// game and the test for a move left.
#ifndef VESKARO_TESTS_SUPPORT_RULES_MODEL_H
#define VESKARO_TESTS_SUPPORT_RULES_MODEL_H

#include "board.h"

#include <vector>

namespace kit::model {

// The cells holding the same gem as `cell` and joined to it through sides,
// `cell` included, in increasing order; empty for an empty cell.
Cells region_of(const Board &board, int cell);
// How many cells region_of(board, cell) holds, without making the list.
int region_size(const Board &board, int cell);
// Every region of the board, each once, in the order of their first cell.
std::vector<Cells> regions(const Board &board);
// Every region of two gems or more.
std::vector<Cells> removable_regions(const Board &board);
// Some region holds two gems or more.
bool has_move(const Board &board);

// The board with `region`'s cells emptied.
Board without(Board board, const Cells &region);
// No gem has a hole below it.
bool is_settled(const Board &board);
// Every column's gems, in their order, dropped to the bottom.
Board fallen(const Board &board);
// One pass of the fall: in every column, the lowest gem of each stack over a
// hole drops as far as the column was free when the pass began; the rest of
// the stack waits for a later pass. False when nothing fell.
bool fall_one_pass(Board &board);

// What a click on `cell` does.
struct ClickOutcome {
  bool removed = false; // a region of two or more went
  // The boards the game shows at each pass of the fall: the holes first,
  // the settled board last. Empty when nothing was removed.
  std::vector<Board> frames;
  // The board after the click, before any refill.
  Board settled{};
};
ClickOutcome predict_click(const Board &board, int cell);

// `after` is `settled` with every hole refilled with a gem 1..kinds and
// every other cell kept.
bool refilled_from(const Board &settled, const Board &after, int kinds);
// Every cell holds a gem 1..kinds.
bool dealt(const Board &board, int kinds);

} // namespace kit::model

#endif
