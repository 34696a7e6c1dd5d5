// Plays the real VESKARO program from outside, the way a player does: starts
// it as a child process, finds its window, presses keys and mouse buttons
// through the X server (XTest), reads the window back as a picture, closes it
// with the window manager's WM_DELETE_WINDOW message, and reads the board off
// the screen when the game draws its gems as plain circles.
//
// Meant to run inside tests/harness/run-in-x: the X server (DISPLAY) belongs
// to the test alone, so the one mapped top-level window on it is the game's,
// and the working directory is a scratch copy of the game's files.
//
// Typical use:
//
//   e2e::Game game;                 // nothing runs yet
//   ASSERT_TRUE(game.start());      // the game, in the current folder
//   ASSERT_TRUE(game.wait_until_ready());  // window up, pointer parked
//   game.press_key(e2e::Key::digit_3);
//   e2e::Board board = e2e::read_board(game.screenshot());
//   game.click_cell(40);
//   game.close_window();
//   auto status = game.wait_exit();  // std::nullopt on a timeout
//
// Every wait is bounded; the destructor kills a game that is still running.
#ifndef VESKARO_TESTS_E2E_DRIVER_H
#define VESKARO_TESTS_E2E_DRIVER_H

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace e2e {

using std::chrono::milliseconds;

// ---------------------------------------------------------------------------
// The board as the player sees it on the 800 x 600 window.

constexpr int window_width = 800;
constexpr int window_height = 600;
constexpr int board_rows = 9;
constexpr int board_columns = 12;
constexpr int board_cells = board_rows * board_columns;
constexpr int cell_size = 60;  // a cell's square spans origin .. origin + 60
constexpr int cell_pitch = 67; // origin to origin of neighbouring cells
constexpr int board_left = 1;  // origin of cell 0
constexpr int board_top = 2;
constexpr int gem_radius = 20;
constexpr int hover_radius = 30;
constexpr int max_gem_kinds = 9;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point &o) const { return x == o.x && y == o.y; }
  bool operator!=(const Point &o) const { return !(*this == o); }
};

// Where the pointer rests when it must highlight nothing: inside the window
// (so the window keeps the keyboard), outside every cell.
constexpr Point parking_spot{799, 599};
constexpr Point window_centre{window_width / 2, window_height / 2};

// Cells are numbered row * 12 + column, rows from the top.
constexpr int cell_index(int row, int column) {
  return row * board_columns + column;
}
Point cell_origin(int cell);
Point cell_centre(int cell);

// ---------------------------------------------------------------------------
// Pictures.

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb &o) const {
    return r == o.r && g == o.g && b == o.b;
  }
  bool operator!=(const Rgb &o) const { return !(*this == o); }
};

// The game draws in 16-bit colour (5 bits red and blue, 6 bits green); this
// is how a colour comes back from the 24-bit X server after that.
Rgb as_16_bit(Rgb colour);

// Per-channel tolerance for screen reads, beyond the 16-bit rounding.
constexpr int colour_tolerance = 3;

// True when the screen pixel `seen` shows `drawn`, exactly or after the
// 16-bit rounding.
bool shows_colour(Rgb seen, Rgb drawn, int tolerance = colour_tolerance);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels; // row by row, top-left first

  bool empty() const { return pixels.empty(); }
  Rgb at(int x, int y) const { return pixels[y * width + x]; }
  Rgb at(Point p) const { return at(p.x, p.y); }
  // Writes a binary PPM, for looking at a failure.
  bool save_ppm(const std::string &path) const;
};

// Loads a BMP as the game would (through the library's own reader, with no
// display); an empty image when it cannot be read.
Image load_picture(const std::string &path);

// The mask colour of the game-over picture: its pixels leave the board seen.
constexpr Rgb mask_colour{255, 0, 255};

// Share (0..1) of the pixels of `picture` that `shot` shows, leaving out the
// pixels of `picture` that hold `skip` when it is given.
double share_shown(const Image &shot, const Image &picture,
                   std::optional<Rgb> skip = std::nullopt);

// ---------------------------------------------------------------------------
// Reading the board in simple drawing (one tile missing from the folder):
// each cell's gem from the colour at its centre (a few points around it vote,
// since the library's own pointer may cover the centre itself).

constexpr int unknown_gem = -1;
using Board = std::array<int, board_cells>; // 0 empty, 1..9 a gem kind

// The colour simple drawing paints gem kind 1..9 with.
Rgb gem_colour(int gem);
// 0 for black, 1..9 for a gem colour, unknown_gem for anything else.
int gem_at(const Image &shot, int cell);
Board read_board(const Image &shot);
// The cell shows the hover circle (radius 30) rather than the plain one.
bool highlighted(const Image &shot, int cell);
// Nine lines of twelve digits ('?' for an unknown colour).
std::string board_text(const Board &board);

// ---------------------------------------------------------------------------
// Waiting.

// Polls `ready` until it holds or `timeout` passes; true when it held.
bool wait_until(const std::function<bool()> &ready, milliseconds timeout,
                milliseconds poll = milliseconds(10));
void pause_for(milliseconds duration);

// ---------------------------------------------------------------------------
// The game.

constexpr milliseconds hold_time(80); // longer than one poll of the game
constexpr milliseconds start_timeout(10000);
constexpr milliseconds exit_timeout(5000);
// The library warps the pointer to the window centre about 0.3 s after the
// window opens.
constexpr milliseconds warp_wait(3000);

enum class Key { digit_3, digit_9, space, escape };

struct ExitStatus {
  bool exited = false; // false: ended by a signal
  int code = 0;        // exit code, or the signal number
  std::string describe() const;
};

struct GameOptions {
  // The program and its arguments; empty means the game under test
  // (VESKARO_GAME_BINARY). A tool may go first, e.g. {"valgrind", ..., path}.
  std::vector<std::string> command;
  // Set in the child's environment, on top of this process's.
  std::vector<std::pair<std::string, std::string>> environment;
  // Removed from the child's environment (e.g. "DISPLAY").
  std::vector<std::string> unset_environment;
  // The child's standard output and error go here (relative to the cwd).
  std::string output_file = ".game.out";
};

// Path of the game under test, from the build.
std::string game_binary();

class Game {
public:
  explicit Game(GameOptions options = {});
  ~Game();
  Game(const Game &) = delete;
  Game &operator=(const Game &) = delete;

  // --- the process -------------------------------------------------------
  // Starts the program in the current folder; false if it could not.
  bool start();
  pid_t pid() const { return pid_; }
  bool running();
  // The exit status once the program ended, std::nullopt on a timeout.
  std::optional<ExitStatus> wait_exit(milliseconds timeout = exit_timeout);
  // Everything the program wrote on its standard output and error so far.
  std::string output() const;

  // --- the window --------------------------------------------------------
  // Connects to the X server and waits for the game's window to be mapped.
  bool wait_for_window(milliseconds timeout = start_timeout);
  // wait_for_window, then lets the library's start-up pointer warp to the
  // window centre happen (waiting up to `warp_timeout` for it; a slow start,
  // e.g. under valgrind, needs longer) and parks the pointer after it.
  bool wait_until_ready(milliseconds timeout = start_timeout,
                        milliseconds warp_timeout = warp_wait);
  // The window as X sees it: id 0 before it is found.
  unsigned long window() const { return window_; }
  bool window_exists();
  std::string window_title();
  Point window_size();
  // A WM_DELETE_WINDOW message, as a window manager sends for its close
  // button.
  void close_window();
  // The window's contents; empty when the window is gone.
  Image screenshot();
  // Screenshots until `seen` accepts one; that one, or an empty image.
  Image wait_for_screen(const std::function<bool(const Image &)> &seen,
                        milliseconds timeout = start_timeout);

  // --- input, held long enough for the game's polling to see it ---------
  void press_key(Key key, milliseconds hold = hold_time);
  void key_down(Key key);
  void key_up(Key key);
  // Any key by its X name ("a", "Return", "F1").
  void press_key_named(const std::string &keysym_name,
                       milliseconds hold = hold_time);
  // Window coordinates.
  void move_pointer(Point p);
  Point pointer();
  void button_down(int button = 1);
  void button_up(int button = 1);
  void click(Point p, int button = 1, milliseconds hold = hold_time);
  // A left click at the cell's centre, then the pointer parked.
  void click_cell(int cell);
  void park_pointer() { move_pointer(parking_spot); }

private:
  bool connect();
  void fake_key(unsigned long keysym, bool down);
  void flush();

  GameOptions options_;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  void *display_ = nullptr; // Display*, kept out of this header
  unsigned long window_ = 0;
};

} // namespace e2e

#endif
