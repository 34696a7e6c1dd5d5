// The one in-process fixture of the tests: a game on the real library in
// the test's own process, and the file helpers that need the test framework.
#ifndef VESKARO_TESTS_SUPPORT_FIXTURE_H
#define VESKARO_TESTS_SUPPORT_FIXTURE_H

#include "cases.h"
#include "in_process.h"
#include "x_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace kit {

// The fixture's game is dealt a three-kind board from a fixed seed, so that
// the refill draws from it too.
inline constexpr unsigned fixture_seed = 52813;

// Every in-process test starts its game here: the library, its window and
// the files in the test's copy, as the game starts them. A suite whose game
// needs other files than the shipped ones (a tile removed, a picture
// written) says what to do to them before the game starts.
class GameFixture : public testing::Test {
protected:
  explicit GameFixture(const std::function<void()> &prepare_files = {})
      : game(start_game(prepare_files)) {
    VeskaroProbe::mode(game) = 3;
    srand(fixture_seed);
    game.RESET();
  }

  void start(int kinds, const Board &board) { set_up_game(game, kinds, board); }
  void start(int kinds, const std::string &rows) {
    start(kinds, parse_board(rows));
  }

  // Ends the game as the program does: the library shut down, the window
  // gone. The test uses `game` no more.
  void end_game() { running.reset(); }

  // Waits for the library's start-up warp of the pointer to the window's
  // centre, after which nothing moves it unless a test does.
  static void wait_for_pointer_warp() {
    XWindow window;
    if (window.find(window_timeout))
      window.wait_for_pointer_warp(window_timeout);
  }

private:
  VESKARO &start_game(const std::function<void()> &prepare_files) {
    if (prepare_files)
      prepare_files();
    return running.emplace();
  }

  std::optional<VESKARO> running; // made before `game` refers to it

protected:
  VESKARO &game;
};

inline void remove_file(const std::string &name) {
  ASSERT_EQ(std::remove(name.c_str()), 0) << name;
}

} // namespace kit

#endif
