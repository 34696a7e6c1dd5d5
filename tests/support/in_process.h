// The game run inside the test's own process, on the real library and its
// real window: the one in-process fixture (a game, its board, the probe into
// its private state), the player of this level, who writes the library's
// input state from a second thread the way the library's input thread does,
// and what the game's buffer, voices and pauses show.
#ifndef VESKARO_TESTS_SUPPORT_IN_PROCESS_H
#define VESKARO_TESTS_SUPPORT_IN_PROCESS_H

#include "board.h"
#include "files.h"
#include "picture.h"
#include "rules_model.h"
#include "wait.h"

#include "veskaro.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

// Reads and sets what the game keeps to itself (a friend of VESKARO).
struct VeskaroProbe {
  static int *marks(VESKARO &game) { return game.T; }
  static int &mode(VESKARO &game) { return game.GAME_MODE; }
  static int &active_gem(VESKARO &game) { return game.active_gem; }
};

namespace kit {

// A loop of the game that has not returned by then never will.
inline constexpr std::chrono::seconds loop_timeout{60};
// Long enough for the window to open and show its first frames.
inline constexpr milliseconds window_timeout{5000};

inline constexpr int left_button = 1;
inline constexpr int right_button = 2;

Board board_of(const VESKARO &game);
void set_board(VESKARO &game, const Board &board);
Cells marked_cells(VESKARO &game);
bool marks_clear(VESKARO &game);
void clear_marks(VESKARO &game);
// A game ready to play: the mode chosen, the board dealt, no marks, no walk
// made yet.
void set_up_game(VESKARO &game, int kinds, const Board &board);
// Walks from `start` the way the game's callers do; returns the number of
// walk procedure activations it took.
std::size_t walk(VESKARO &game, int start);

// ---------------------------------------------------------------------------
// The player of this level: key[], mouse_x, mouse_y and mouse_b written from
// a second thread while a loop of the game runs on the test's.

class Player {
public:
  // Runs `loop` (a loop of the game) on this thread and `moves` on the
  // player's. After the moves ESC is held until the loop has returned, so
  // every run ends; a loop that does not return ends the program.
  void play(const std::function<void()> &loop,
            const std::function<void()> &moves);

  bool wait_for_return(milliseconds timeout);
  bool loop_returned() const { return returned; }

  static void hold_key(int scancode, milliseconds hold = hold_time);
  static void point_at(int x, int y);
  static void point_at(Point p) { point_at(p.x, p.y); }
  static void set_buttons(int buttons);
  // A press held long enough to be seen, then the release.
  static void click(int buttons);

private:
  std::atomic<bool> returned{false};
};

// The game-over wait (check_board) with the player giving `input` a moment
// after it started, once `looking` (the player looks at the screen) is done.
// `waited`: it returned only after the input, so there was no move left;
// `stuck`: it did not return on the input at all and was ended with the
// close flag and ESC.
enum class WaitInput { nothing, esc, space, close_button };
struct WaitOutcome {
  bool waited = false;
  bool stuck = false;
};
WaitOutcome check_board_with(VESKARO &game, WaitInput input,
                             const std::function<void()> &looking = {});

// ---------------------------------------------------------------------------
// What the game shows and plays.

// A picture of the game's (the buffer, a loaded picture) as the tests'
// image, in the colours it shows.
Image image_of(BITMAP *bitmap);

// The board the buffer shows, cell by cell: the kind whose tile or circle a
// cell holds, 0 for a black square, unknown_gem for anything else.
Board drawn_board(VESKARO &game);

// Voices of the library's mixer playing `sample` now.
int voices_playing(const SAMPLE *sample);
// Any voice playing `sample` (any sample when null) within `time`.
bool sample_plays_within(milliseconds time, const SAMPLE *sample = nullptr);

// The box of the screen where the library draws its own pointer now.
struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool contains(int x, int y) const {
    return left <= x && x < left + width && top <= y && y < top + height;
  }
};
Box pointer_box();

// While one is alive, every pause the game makes (rest) is handed to
// `on_pause`, and the fall's pauses take no time, so a test reads the board
// at each pass of the fall. Only in programs linked with -Wl,--wrap=rest.
class PauseRecorder {
public:
  explicit PauseRecorder(std::function<void(unsigned ms)> on_pause);
  ~PauseRecorder();
  PauseRecorder(const PauseRecorder &) = delete;
  PauseRecorder &operator=(const PauseRecorder &) = delete;

  std::function<void(unsigned ms)> on_pause;
};

// ---------------------------------------------------------------------------
// The game's files, in the test's own copy of them (the working directory).

// Writes a one-colour picture before the game starts; the library is
// started without a display for it and shut down again. False when it
// could not be written.
bool write_picture(const std::string &name, int w, int h, Rgb colour);

// `colour` in the game's screen format, as makecol gives it.
inline int screen_colour(Rgb colour) {
  return makecol(colour.r, colour.g, colour.b);
}

// What `write` prints on standard output.
std::string capture_stdout(const std::function<void()> &write);

} // namespace kit

#endif
