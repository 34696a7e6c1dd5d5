// The rules of a move, written again from the player's side to predict what
// the real game shows after a click: regions of joined gems, removal, the
// fall pass by pass, and whether a move is left.
#ifndef VESKARO_TESTS_E2E_RULES_MODEL_H
#define VESKARO_TESTS_E2E_RULES_MODEL_H

#include "driver.h"

#include <vector>

namespace e2e {

// The cells holding the same gem as `cell` and joined to it through sides,
// `cell` included; empty for an empty cell.
std::vector<int> region_of(const Board &board, int cell);

// Every region of the board, each listed once, in the order of their first
// cell.
std::vector<std::vector<int>> regions(const Board &board);

// Some region holds two gems or more.
bool has_move(const Board &board);

// What a click on `cell` does.
struct ClickOutcome {
  bool removed = false; // a region of two or more went
  // The boards drawn one after another while the gems fall: the holes first,
  // the settled board last. Empty when nothing was removed.
  std::vector<Board> frames;
  // The board after the click, before any refill.
  Board settled{};
};
ClickOutcome predict_click(const Board &board, int cell);

} // namespace e2e

#endif
