// What the tests of a move share: boards as arrays, a flood fill of our own to
// check the game's walk against, a record of the fall taken at each of its
// pauses, the library's voices, the player's keys in the game-over wait, and
// the screen read back.
#ifndef VESKARO_TESTS_RULES_SUPPORT_H
#define VESKARO_TESTS_RULES_SUPPORT_H

#include "game_probe.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <thread>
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

using Board = std::array<int, board_cells>;
using Cells = std::vector<int>; // cell indices in increasing order

// The pause the game makes before each pass of the fall.
constexpr unsigned fall_pause_ms = 100;

// A game on the real library, in the three-kind game with every mark clear;
// the refill draws from a fixed seed.
class RulesGame : public testing::Test {
protected:
  VESKARO game;

  RulesGame();
  void start(int kinds, const std::string &rows);
  void start(int kinds, const Board &board);
};

Board board_of(VESKARO &game);
Board parse_board(const std::string &rows);
std::string text_of(const Board &board);
Board random_board(std::mt19937 &rng, int kinds);

Cells marked_cells(VESKARO &game);
bool marks_clear(VESKARO &game);
void clear_marks(VESKARO &game);

// Walks from `start` the way the game's callers do; returns the number of
// walk procedure activations it took.
std::size_t walk(VESKARO &game, int start);

// Our own flood fill: the cells of `start`'s kind joined to it through
// sides, `start` included.
Cells flood_region(const Board &board, int start);
// Every region of two gems or more.
std::vector<Cells> removable_regions(const Board &board);

// The board each pass of a fall starts from, taken at the pass's pause, and
// (when pictures are read) the board the buffer showed when that pass ended.
// The voices are counted at the first pause, while a short sound still plays.
struct Fall {
  std::vector<Board> passes;
  std::vector<Board> drawn;
  int other_pauses = 0;
  int removal_voices = 0;
  int refusal_voices = 0;
};

// Marks the region of `cell` and removes it, recording the fall.
Fall remove_region_at(VESKARO &game, int cell, bool read_pictures = false);

// The board the buffer shows, cell by cell: the kind whose picture a cell
// holds, 0 for a black square, -1 for anything else.
Board drawn_board(VESKARO &game);

// Voices of the library's mixer playing `sample` now.
int voices_playing(SAMPLE *sample);

// Pixels of the screen read back against the last presented frame (the
// buffer) and the game-over picture laid over it.
struct ScreenReadBack {
  long panel = 0;       // overlay pixels that are not the mask colour
  long mask = 0;        // overlay pixels in the mask colour
  long panel_wrong = 0; // panel pixels where the screen is not the overlay
  long mask_wrong = 0;  // mask pixels where the screen is not the board
  long board_wrong = 0; // pixels where the screen is not the board
  long panel_unlike_board = 0; // panel pixels the board shows differently
};
ScreenReadBack read_screen(VESKARO &game);

// The player's part in the game-over wait, played from a second thread the
// way the library's input thread writes key[]: after a short pause
// `looking` runs (the player looks at the screen), then `input` is held and
// released. A wait that has not ended a while later is ended with the close
// flag and ESC, and counts as stuck.
class WaitPlayer {
public:
  enum Input { nothing, esc, space, close_button };

  explicit WaitPlayer(Input input, std::function<void()> looking = {});
  ~WaitPlayer();
  WaitPlayer(const WaitPlayer &) = delete;
  WaitPlayer &operator=(const WaitPlayer &) = delete;

  // Called once the game's wait has returned.
  void wait_ended();
  // The wait returned only after the input was given.
  bool waited_for_input() const { return pressed_at_end; }
  bool stuck() const { return was_stuck; }

private:
  void play(Input input, const std::function<void()> &looking);

  std::atomic<bool> ended{false};
  std::atomic<bool> pressed{false};
  std::atomic<bool> was_stuck{false};
  bool pressed_at_end = false;
  std::thread thread;
};

// How check_board ended with the player giving `input`: `waited` when it
// returned only after the input (no move left), `stuck` when it did not
// return on it at all.
struct WaitOutcome {
  bool waited = false;
  bool stuck = false;
};
WaitOutcome check_board_with(VESKARO &game, WaitPlayer::Input input,
                             std::function<void()> looking = {});

} // namespace rules

#endif
