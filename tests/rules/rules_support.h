// What only the tests of a move share, on top of the kit: a board with no
// pair, the fall recorded at each of its pauses, and the screen read back
// during the game-over wait.
#ifndef VESKARO_TESTS_RULES_SUPPORT_H
#define VESKARO_TESTS_RULES_SUPPORT_H

#include "fixture.h"

#include <vector>

namespace rules {

// No two equal gems side by side; in index order each row's last gem equals
// the next row's first.
inline const char *const no_pair = "1 2 3 1 2 3 1 2 3 1 2 3\n"
                                   "3 1 2 3 1 2 3 1 2 3 1 2\n"
                                   "2 3 1 2 3 1 2 3 1 2 3 1\n"
                                   "1 2 3 1 2 3 1 2 3 1 2 3\n"
                                   "3 1 2 3 1 2 3 1 2 3 1 2\n"
                                   "2 3 1 2 3 1 2 3 1 2 3 1\n"
                                   "1 2 3 1 2 3 1 2 3 1 2 3\n"
                                   "3 1 2 3 1 2 3 1 2 3 1 2\n"
                                   "2 3 1 2 3 1 2 3 1 2 3 1\n";

// The board each pass of a fall starts from, taken at the pass's pause, and
// (when pictures are read) the board the buffer showed when that pass ended.
// The voices are counted at the first pause, while a short sound still plays.
struct Fall {
  std::vector<kit::Board> passes;
  std::vector<kit::Board> drawn;
  int other_pauses = 0;
  int removal_voices = 0;
  int refusal_voices = 0;
};

// Marks the region of `cell` and removes it, recording the fall.
Fall remove_region_at(VESKARO &game, int cell, bool read_pictures = false);

// Pixels of the screen read back against the last presented frame (the
// buffer) and the game-over picture laid over it, leaving out the box where
// the library draws its own pointer.
struct ScreenReadBack {
  long panel = 0;       // overlay pixels that are not the mask colour
  long mask = 0;        // overlay pixels in the mask colour
  long panel_wrong = 0; // panel pixels where the screen is not the overlay
  long mask_wrong = 0;  // mask pixels where the screen is not the board
  long board_wrong = 0; // pixels where the screen is not the board
  long panel_unlike_board = 0; // panel pixels the board shows differently
};
ScreenReadBack read_screen(VESKARO &game);

} // namespace rules

#endif
