// The real VESKARO program played from outside, the way a player does: the
// one way the tests start the game out of process. It starts the program as
// a child (the built game, an installed command, or anything behind a
// launcher such as valgrind or wine), finds its window, presses keys and
// mouse buttons through the X server, reads the window back as a picture,
// closes it with the window manager's WM_DELETE_WINDOW message and reads the
// program's exit status.
//
// Meant to run inside tests/harness/run-in-x: the X server is the test's
// alone, so the one mapped top-level window on it is the game's, and the
// working directory is a scratch copy of the game's files.
//
//   e2e::Game game;                        // nothing runs yet
//   ASSERT_TRUE(game.start());             // the game, in the current folder
//   ASSERT_TRUE(game.wait_until_ready());  // window up, pointer parked
//   game.press_key(Key::digit_3);
//   Board board = read_board(game.screenshot());
//   game.click_cell(40);
//   game.close_window();
//   auto status = game.wait_exit();        // std::nullopt on a timeout
//
// Every wait is bounded; the destructor kills a game that is still running.
#ifndef VESKARO_TESTS_SUPPORT_E2E_GAME_H
#define VESKARO_TESTS_SUPPORT_E2E_GAME_H

#include "x_window.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace e2e {

// Processor time a running process has used so far, in seconds, and the
// memory it holds now (resident) and has held at the most, in KiB; from
// /proc, -1 for memory unknown.
double cpu_seconds(pid_t pid);
long resident_kib(pid_t pid);
long peak_resident_kib(pid_t pid);

// Bounds against hangs, generous for Wine on a busy machine.
inline constexpr kit::milliseconds start_timeout{30000};
inline constexpr kit::milliseconds exit_timeout{20000};

struct ExitStatus {
  bool exited = false; // false: ended by a signal
  int code = 0;        // exit code, or the signal number
  // What the run cost, from its start to its end: the most memory it held
  // at once (resident, with the programs it ran and waited for), its
  // processor time and the time on the clock.
  long peak_memory_kib = 0;
  double cpu_seconds = 0;
  double seconds = 0;
  bool exited_with(int status) const { return exited && code == status; }
  std::string describe() const;
};

struct GameOptions {
  // The program and its arguments; empty means the game under test
  // (game_binary()), through game_launcher() when there is one. A name
  // without a slash is looked up in PATH.
  std::vector<std::string> command;
  // Put before the command: a tool that runs it, e.g. {"valgrind", ...} or
  // one that runs the Windows build under Wine.
  std::vector<std::string> launcher;
  // Set in the child's environment, on top of this process's.
  std::vector<std::pair<std::string, std::string>> environment;
  // Removed from the child's environment (e.g. "DISPLAY").
  std::vector<std::string> unset_environment;
  // The folder the program starts in; empty: the current one.
  std::string working_dir;
  // The child's standard output and error go here (relative to the
  // current folder).
  std::string output_file = ".game.out";
};

// Path of the game under test: VESKARO_GAME when set (e.g. the Windows
// build), else the game of this build.
std::string game_binary();
// The program the game under test runs through, from VESKARO_GAME_LAUNCHER
// (e.g. one that runs the Windows build under Wine); empty when the game is
// run directly.
std::string game_launcher();

// The first picture `take` gives that `seen` accepts within `timeout`; an
// empty image when none did.
kit::Image wait_for_picture(const std::function<kit::Image()> &take,
                            const std::function<bool(const kit::Image &)> &seen,
                            kit::milliseconds timeout);

class Game {
public:
  explicit Game(GameOptions options = {});
  ~Game();
  Game(const Game &) = delete;
  Game &operator=(const Game &) = delete;

  // --- the process -------------------------------------------------------
  // Starts the program; false if it could not.
  bool start();
  pid_t pid() const { return pid_; }
  bool running();
  // The exit status once the program ended, std::nullopt on a timeout.
  std::optional<ExitStatus> wait_exit(kit::milliseconds timeout = exit_timeout);
  // Everything the program wrote on its standard output and error so far.
  std::string output() const;

  // --- the window --------------------------------------------------------
  // Waits for the game's window to be mapped.
  bool wait_for_window(kit::milliseconds timeout = start_timeout);
  // wait_for_window, then lets the library's start-up pointer warp to the
  // window centre happen (waiting up to `warp_timeout` for it; a slow start,
  // e.g. under valgrind, needs longer) and parks the pointer after it.
  bool wait_until_ready(kit::milliseconds timeout = start_timeout,
                        kit::milliseconds warp_timeout = kit::warp_wait);
  kit::XWindow &window();
  bool window_exists() { return window().exists(); }
  std::string window_title() { return window().caption(); }
  kit::Point window_size() { return window().size(); }
  void close_window() { window().close(); }
  // The X server drops the game's connection (`xdotool windowkill`).
  void kill_window_client() { window().kill_client(); }
  // The test's own X server (from run-in-x) dies. The test lets go of it
  // first, or Xlib would end the test program too; nothing on the display
  // can be seen or pressed after this.
  bool kill_x_server();
  kit::Image screenshot() { return window().capture(); }
  // Screenshots until `seen` accepts one; that one, or an empty image.
  kit::Image
  wait_for_screen(const std::function<bool(const kit::Image &)> &seen,
                  kit::milliseconds timeout = start_timeout);

  // --- input, held long enough for the game's polling to see it ---------
  void press_key(kit::Key key, kit::milliseconds hold = kit::hold_time);
  void key_down(kit::Key key) { window().key(key, true); }
  void key_up(kit::Key key) { window().key(key, false); }
  // Any key by its X name ("a", "Return", "F1").
  void press_key_named(const std::string &keysym_name,
                       kit::milliseconds hold = kit::hold_time);
  // Window coordinates.
  void move_pointer(kit::Point p) { window().move_pointer(p); }
  kit::Point pointer() { return window().pointer(); }
  void button_down(int button = 1) { window().button(button, true); }
  void button_up(int button = 1) { window().button(button, false); }
  void click(kit::Point p, int button = 1,
             kit::milliseconds hold = kit::hold_time);
  // A left click at the cell's centre, then the pointer parked.
  void click_cell(int cell);
  void park_pointer() { move_pointer(kit::parking_spot); }

private:
  GameOptions options_;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
  int pidfd_ = -1;
  std::optional<ExitStatus> status_;
  std::unique_ptr<kit::XWindow> window_;
};

} // namespace e2e

#endif
