// The one in-process fixture of the tests: a game on the real library in
// the test's own process, and the file helpers that need the test framework.
#ifndef VESKARO_TESTS_SUPPORT_FIXTURE_H
#define VESKARO_TESTS_SUPPORT_FIXTURE_H

#include "in_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kit {

// The one in-process fixture: a game on the real library, dealt a
// three-kind board from a fixed seed, so that the refill draws from it too.
inline constexpr unsigned fixture_seed = 52813;

class GameFixture : public testing::Test {
protected:
  VESKARO game;

  GameFixture() {
    VeskaroProbe::mode(game) = 3;
    srand(fixture_seed);
    game.RESET();
  }
  void start(int kinds, const Board &board) { set_up_game(game, kinds, board); }
  void start(int kinds, const std::string &rows) {
    start(kinds, parse_board(rows));
  }
};

inline void remove_file(const std::string &name) {
  ASSERT_EQ(std::remove(name.c_str()), 0) << name;
}

} // namespace kit

#endif
