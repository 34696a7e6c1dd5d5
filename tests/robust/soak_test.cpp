// Tens of thousands of random clicks on random boards, played in this
// process on the real library and window through the same chain a click
// takes in the play loop; every move is checked against the kit's rules
// model, which is written without the game's code. The fall's pauses come
// through the kit's PauseRecorder (the test links with -Wl,--wrap=rest), so
// a pass costs no real time and each pass is seen as the board stands when
// the game pauses.
#include "fixture.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kit;
using namespace kit::model;

struct Pause {
  unsigned ms;
  Board board;
};

constexpr int clicks_per_mode = 20000;
constexpr std::uint32_t soak_seed = 75319;
// A move takes milliseconds; one that has not ended by then is stuck.
constexpr std::chrono::seconds stuck_move(20);

// Most clicks land inside an occupied cell, anywhere in it; the rest fall
// anywhere in the window (gaps, edges, empty squares), as a player's do.
constexpr int one_in_n_anywhere = 4;

std::pair<int, int> click_point(VESKARO &game, const Board &b,
                                std::mt19937 &pick) {
  std::uniform_int_distribution<int> any_x(0, sx_size - 1),
      any_y(0, sy_size - 1), any_cell(0, board_cells - 1),
      inside(1, CELL::cell_size - 1), one_in(1, one_in_n_anywhere);
  std::vector<int> occupied;
  for (int i = 0; i < board_cells; ++i)
    if (b[i] != 0)
      occupied.push_back(i);
  if (occupied.empty() || one_in(pick) == 1)
    return {any_x(pick), any_y(pick)};
  const int cell = occupied[std::uniform_int_distribution<std::size_t>(
      0, occupied.size() - 1)(pick)];
  return {game.get_cx(cell) + inside(pick), game.get_cy(cell) + inside(pick)};
}

struct Tally {
  int removals = 0, lone_gems = 0, misses = 0, game_overs = 0;
};

struct Mode {
  const char *name;
  int kinds;
};

void PrintTo(const Mode &m, std::ostream *out) { *out << m.name; }

class Soak : public GameFixture, public testing::WithParamInterface<Mode> {};

TEST_P(Soak, random_clicks_keep_every_rule_of_the_board) {
  const int kinds = GetParam().kinds;
  const bool refills = kinds == 9;
  std::vector<Pause> pauses;
  const auto record_pause = [&](unsigned ms) {
    pauses.push_back({ms, board_of(game)});
  };
  const PauseRecorder recorder(record_pause);
  srand(soak_seed);
  std::mt19937 pick(soak_seed + kinds);
  VeskaroProbe::mode(game) = kinds;
  game.RESET();

  // A move that never ends (a game-over wait with a move left, a walk that
  // does not return) would hang the test: report it and stop.
  Watchdog watchdog(stuck_move, "a move");

  Tally tally;
  for (int click = 0; click < clicks_per_mode && !HasFailure(); ++click) {
    watchdog.reset();
    const Board before = board_of(game);
    const auto [x, y] = click_point(game, before, pick);
    pauses.clear();

    int hit = -1;
    for (int i = 0; i < board_cells; ++i)
      if (game.in_cell(i, x, y))
        hit = i;
    const Cells group =
        hit >= 0 && before[hit] > 0 ? region_of(before, hit) : Cells{};
    bool game_over = false;
    Board settled_board{};
    if (!group.empty()) {
      VeskaroProbe::active_gem(game) = before[hit];
      game.c0(hit);
      game.delete_marked_region();
      game.draw();
      settled_board = board_of(game);
      game_over = !has_move(settled_board);
      // SPACE held down, as the player holds it on the game-over picture.
      key[KEY_SPACE] = game_over ? 1 : 0;
      game.check_board();
      key[KEY_SPACE] = 0;
    }
    const Board after = board_of(game);
    const std::string where = "click " + std::to_string(click) + " at (" +
                              std::to_string(x) + ", " + std::to_string(y) +
                              ") on\n" + board_text(before) + "gave\n" +
                              board_text(after);

    // The board's own rules after every move.
    for (int v : after)
      ASSERT_TRUE(v >= (refills ? 1 : 0) && v <= kinds) << where;
    ASSERT_TRUE(is_settled(after)) << where;
    for (int i = 0; i < board_cells; ++i)
      ASSERT_EQ(VeskaroProbe::marks(game)[i], 0)
          << "cell " << i << ", " << where;
    ASSERT_TRUE(game.fp_stack.empty()) << where;

    if (group.size() < 2) {
      // A miss, an empty square or a lone gem: nothing changes, no pause.
      ++(group.empty() ? tally.misses : tally.lone_gems);
      ASSERT_EQ(after, before) << where;
      ASSERT_TRUE(pauses.empty()) << where;
      continue;
    }
    ++tally.removals;
    // The first pause shows exactly the group's holes; every pass but the
    // last moves a gem, and the last shows the gems fallen straight down.
    ASSERT_FALSE(pauses.empty()) << where;
    const Board holes = without(before, group);
    ASSERT_EQ(pauses.front().board, holes) << where;
    for (std::size_t p = 0; p < pauses.size(); ++p) {
      ASSERT_EQ(pauses[p].ms, static_cast<unsigned>(fall_pass_pause_ms))
          << where;
      ASSERT_EQ(is_settled(pauses[p].board), p + 1 == pauses.size())
          << "pass " << p << " of " << pauses.size() << ", " << where;
    }
    const Board landed = fallen(holes);
    ASSERT_EQ(pauses.back().board, landed) << where;

    for (int i = 0; i < board_cells; ++i)
      if (landed[i] != 0 || !refills) {
        ASSERT_EQ(settled_board[i], landed[i]) << "cell " << i << ", " << where;
      }
    if (game_over) {
      // SPACE on the game-over picture deals a whole new board.
      ++tally.game_overs;
      ASSERT_NE(after, settled_board) << where;
      for (int v : after)
        ASSERT_TRUE(v >= 1 && v <= kinds) << where;
    } else {
      ASSERT_EQ(after, settled_board) << "a move is left, " << where;
    }
  }

  std::printf("%s: %d clicks: %d removals, %d lone gems, %d misses or empty "
              "squares, %d game overs\n",
              GetParam().name, clicks_per_mode, tally.removals, tally.lone_gems,
              tally.misses, tally.game_overs);
  EXPECT_GT(tally.removals, 0);
}

INSTANTIATE_TEST_SUITE_P(RobustSoak, Soak,
                         testing::Values(Mode{"three_kinds", 3},
                                         Mode{"nine_kinds", 9}),
                         by_name);

} // namespace
