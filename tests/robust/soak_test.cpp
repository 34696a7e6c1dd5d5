// Tens of thousands of random clicks on random boards, played in this
// process on the real library and window through the same chain a click
// takes in the play loop; every move is checked against the rules, computed
// here without the game's code. The fall's pauses come through the wrapper
// below (the test links with -Wl,--wrap=rest), so a pass costs no real time
// and each pass is seen as the board stands when the game pauses.
#include "game_probe.h"

#include "x_keyboard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Cells = std::array<int, board_cells>;

struct Pause {
  unsigned ms;
  Cells board;
};

VESKARO *soaked_game = nullptr;
std::vector<Pause> pauses;

Cells cells_of(VESKARO &game) {
  Cells c{};
  for (int i = 0; i < board_cells; ++i)
    c[i] = game.get_value(i);
  return c;
}

} // namespace

extern "C" void __wrap_rest(unsigned int ms) {
  if (soaked_game)
    pauses.push_back({ms, cells_of(*soaked_game)});
}

namespace {

constexpr int clicks_per_mode = 20000;
constexpr unsigned fall_pause_ms = 100;
constexpr std::uint32_t soak_seed = 75319;
// A move takes milliseconds; one that has not ended by then is stuck.
constexpr std::chrono::seconds stuck_move(20);
constexpr std::chrono::milliseconds watch_step(100);
constexpr std::chrono::milliseconds key_poll(1);
constexpr std::chrono::seconds key_timeout(5);

int column_of(int i) { return i % board_columns; }
int row_of(int i) { return i / board_columns; }

// The cells joined to `start` through equal neighbours, found here by a
// plain flood fill.
std::vector<int> region(const Cells &b, int start) {
  std::vector<int> found{start};
  std::vector<bool> seen(board_cells, false);
  seen[start] = true;
  for (std::size_t k = 0; k < found.size(); ++k) {
    const int i = found[k];
    const int r = row_of(i), c = column_of(i);
    const int next[] = {r > 0 ? i - board_columns : -1,
                        r < board_rows - 1 ? i + board_columns : -1,
                        c > 0 ? i - 1 : -1, c < board_columns - 1 ? i + 1 : -1};
    for (int n : next)
      if (n >= 0 && !seen[n] && b[n] == b[start]) {
        seen[n] = true;
        found.push_back(n);
      }
  }
  return found;
}

bool has_move(const Cells &b) {
  for (int i = 0; i < board_cells; ++i) {
    if (b[i] == 0)
      continue;
    if (column_of(i) < board_columns - 1 && b[i + 1] == b[i])
      return true;
    if (row_of(i) < board_rows - 1 && b[i + board_columns] == b[i])
      return true;
  }
  return false;
}

// No gem has a hole below it.
bool settled(const Cells &b) {
  for (int i = 0; i + board_columns < board_cells; ++i)
    if (b[i] != 0 && b[i + board_columns] == 0)
      return false;
  return true;
}

// Every column's gems, in their order, dropped to the bottom.
Cells fallen(const Cells &b) {
  Cells out{};
  for (int c = 0; c < board_columns; ++c) {
    int to = board_rows - 1;
    for (int r = board_rows - 1; r >= 0; --r)
      if (b[r * board_columns + c] != 0)
        out[to-- * board_columns + c] = b[r * board_columns + c];
  }
  return out;
}

std::string text(const Cells &b) {
  std::string t;
  for (int i = 0; i < board_cells; ++i) {
    t += static_cast<char>('0' + b[i]);
    t += column_of(i) == board_columns - 1 ? '\n' : ' ';
  }
  return t;
}

// Waits until the library's keyboard state shows SPACE as `down`.
bool space_seen(bool down) {
  const auto end = std::chrono::steady_clock::now() + key_timeout;
  while ((key[KEY_SPACE] != 0) != down) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(key_poll);
  }
  return true;
}

// Most clicks land inside an occupied cell, anywhere in it; the rest fall
// anywhere in the window (gaps, edges, empty squares), as a player's do.
constexpr int one_in_n_anywhere = 4;

std::pair<int, int> click_point(VESKARO &game, const Cells &b,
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

class Soak : public testing::TestWithParam<Mode> {};

TEST_P(Soak, random_clicks_keep_every_rule_of_the_board) {
  const int kinds = GetParam().kinds;
  const bool refills = kinds == 9;
  VESKARO game;
  XKeyboard keyboard;
  ASSERT_TRUE(keyboard.ready());
  soaked_game = &game;
  srand(soak_seed);
  std::mt19937 pick(soak_seed + kinds);
  VeskaroProbe::mode(game) = kinds;
  game.RESET();

  // A move that never ends (a game-over wait with a move left, a walk that
  // does not return) would hang the test: report it and stop.
  std::atomic<int> move_number{0};
  std::atomic<bool> soaking{true};
  std::thread watchdog([&] {
    int last = -1;
    auto since = std::chrono::steady_clock::now();
    while (soaking) {
      std::this_thread::sleep_for(watch_step);
      const auto now = std::chrono::steady_clock::now();
      if (move_number != last) {
        last = move_number;
        since = now;
      } else if (now - since > stuck_move) {
        std::fprintf(stderr, "move %d never ended\n", last);
        std::_Exit(EXIT_FAILURE);
      }
    }
  });

  Tally tally;
  for (int click = 0; click < clicks_per_mode && !HasFailure(); ++click) {
    move_number = click;
    const Cells before = cells_of(game);
    const auto [x, y] = click_point(game, before, pick);
    pauses.clear();

    int hit = -1;
    for (int i = 0; i < board_cells; ++i)
      if (game.in_cell(i, x, y))
        hit = i;
    const std::vector<int> group =
        hit >= 0 && before[hit] > 0 ? region(before, hit) : std::vector<int>{};
    bool game_over = false;
    Cells settled_board{};
    if (!group.empty()) {
      VeskaroProbe::active_gem(game) = before[hit];
      game.c0(hit);
      game.delete_marked_region();
      game.draw();
      settled_board = cells_of(game);
      game_over = !has_move(settled_board);
      if (game_over)
        keyboard.space(true);
      game.check_board();
      if (game_over) {
        keyboard.space(false);
        ASSERT_TRUE(space_seen(false));
      }
    }
    const Cells after = cells_of(game);
    const std::string where = "click " + std::to_string(click) + " at (" +
                              std::to_string(x) + ", " + std::to_string(y) +
                              ") on\n" + text(before) + "gave\n" + text(after);

    // The board's own rules after every move.
    for (int v : after)
      ASSERT_TRUE(v >= (refills ? 1 : 0) && v <= kinds) << where;
    ASSERT_TRUE(settled(after)) << where;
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
    Cells holes = before;
    for (int i : group)
      holes[i] = 0;
    ASSERT_EQ(pauses.front().board, holes) << where;
    for (std::size_t p = 0; p < pauses.size(); ++p) {
      ASSERT_EQ(pauses[p].ms, fall_pause_ms) << where;
      ASSERT_EQ(settled(pauses[p].board), p + 1 == pauses.size())
          << "pass " << p << " of " << pauses.size() << ", " << where;
    }
    const Cells landed = fallen(holes);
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
  soaking = false;
  watchdog.join();
  soaked_game = nullptr;

  std::printf("%s: %d clicks: %d removals, %d lone gems, %d misses or empty "
              "squares, %d game overs\n",
              GetParam().name, clicks_per_mode, tally.removals, tally.lone_gems,
              tally.misses, tally.game_overs);
  EXPECT_GT(tally.removals, 0);
}

INSTANTIATE_TEST_SUITE_P(RobustSoak, Soak,
                         testing::Values(Mode{"three_kinds", 3},
                                         Mode{"nine_kinds", 9}),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

} // namespace
