// After every click: play goes on while some gem has an equal neighbour, and
// otherwise the game-over picture goes over the board until the player deals
// again (SPACE), leaves (ESC) or closes the window.
#include "rules_support.h"

#include <algorithm>
#include <string>

namespace rules {
namespace {

using namespace kit;

// Checks the game's search for a remaining pair on fixed boards, and the game-over wait that
// follows when there is none. Each test sets up a board, draws it and keeps a copy, then runs the
// check with one chosen input and compares what is left. The first suite asks whether a wait
// started and reads the screen in the middle of it; the second starts from a board without a pair
// and asks what each input does to the gems.
struct MoveCase {
  const char *name;
  int kinds;
  // Rows from top to bottom, 12 numbers each; 0 is a hole.
  const char *board;
  bool move_left;
};

// GoogleTest prints a failing case through this, so the name appears instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const MoveCase &c) {
  return out << c.name;
}

class MoveLeft : public GameFixture,
                 public testing::WithParamInterface<MoveCase> {};

TEST_P(MoveLeft, the_game_over_picture_covers_the_board_only_without_a_pair) {
  const MoveCase &c = GetParam();
  start(c.kinds, c.board);
  // The library draws its own pointer into the screen wherever it is; after
  // its start-up warp it stays put, and the read-back leaves its box out.
  wait_for_pointer_warp();
  game.draw();
  const Board before = board_of(game);

  // Filled by the callback below, because the picture has to be read while the wait still runs.
  ScreenReadBack during_wait;
  // Without a pair ESC ends the wait, as it should keep the gems and so lets the board be compared
  // afterwards; with a pair no input is given, since no wait should begin.
  const WaitOutcome wait =
      check_board_with(game, c.move_left ? WaitInput::nothing : WaitInput::esc,
                       [&] { during_wait = read_screen(game); });
  EXPECT_FALSE(wait.stuck);
  EXPECT_EQ(wait.waited, !c.move_left);
  EXPECT_EQ(board_of(game), before);
  EXPECT_TRUE(marks_clear(game));
  EXPECT_TRUE(game.fp_stack.empty());

  // With a pair left, the screen is read after the check and has to match the buffer at each
  // compared pixel.
  if (c.move_left) {
    EXPECT_EQ(read_screen(game).board_wrong, 0) << "the board was covered";
    return;
  }
  // The picture has a panel that differs from the board and a mask around
  // it, or the read-back would prove nothing.
  ASSERT_GT(during_wait.panel, 0);
  ASSERT_GT(during_wait.mask, 0);
  ASSERT_GT(during_wait.panel_unlike_board, 0);
  EXPECT_EQ(during_wait.panel_wrong, 0) << "of " << during_wait.panel;
  EXPECT_EQ(during_wait.mask_wrong, 0) << "of " << during_wait.mask;
}

// The pairs sit where a search could miss them: cells 106 and 107 close the last row, and cells 0
// and 12 join only downwards. In the two boards with holes, neighbouring zeros are equal but count
// as no pair, and the gems in cells 100, 102 and 106 stand apart.
INSTANTIATE_TEST_SUITE_P(
    Boards, MoveLeft,
    testing::Values(MoveCase{"the_only_pair_in_the_last_two_cells_plays_on", 3,
                             "1 2 3 1 2 3 1 2 3 1 2 3\n"
                             "3 1 2 3 1 2 3 1 2 3 1 2\n"
                             "2 3 1 2 3 1 2 3 1 2 3 1\n"
                             "1 2 3 1 2 3 1 2 3 1 2 3\n"
                             "3 1 2 3 1 2 3 1 2 3 1 2\n"
                             "2 3 1 2 3 1 2 3 1 2 3 1\n"
                             "1 2 3 1 2 3 1 2 3 1 2 3\n"
                             "3 1 2 3 1 2 3 1 2 3 1 2\n"
                             "2 3 1 2 3 1 2 3 1 2 3 3\n",
                             true},
                    MoveCase{"the_only_pair_down_the_first_column_plays_on", 9,
                             "7 2 3 1 2 3 1 2 3 1 2 3\n"
                             "7 1 2 3 1 2 3 1 2 3 1 2\n"
                             "2 3 1 2 3 1 2 3 1 2 3 1\n"
                             "1 2 3 1 2 3 1 2 3 1 2 3\n"
                             "3 1 2 3 1 2 3 1 2 3 1 2\n"
                             "2 3 1 2 3 1 2 3 1 2 3 1\n"
                             "1 2 3 1 2 3 1 2 3 1 2 3\n"
                             "3 1 2 3 1 2 3 1 2 3 1 2\n"
                             "2 3 1 2 3 1 2 3 1 2 3 1\n",
                             true},
                    MoveCase{"no_two_equal_gems_side_by_side_is_game_over", 3,
                             no_pair, false},
                    MoveCase{"holes_side_by_side_are_no_move", 3,
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 2 0 1 0 0 0 3 0\n",
                             false},
                    MoveCase{"an_emptied_board_is_game_over", 3,
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n"
                             "0 0 0 0 0 0 0 0 0 0 0 0\n",
                             false}),
    by_name);

// ---------------------------------------------------------------------------
// The ways out of the game-over picture.

struct WayOut {
  const char *name;
  int kinds;
  WaitInput input;
  // Whether the input ends in a new board; if not, every gem has to stay as it was.
  bool deals;
};

std::ostream &operator<<(std::ostream &out, const WayOut &w) {
  return out << w.name;
}

class GameOverWait : public GameFixture,
                     public testing::WithParamInterface<WayOut> {};

TEST_P(GameOverWait, ends_on_the_players_choice) {
  const WayOut &w = GetParam();
  start(w.kinds, no_pair);
  game.draw();
  const Board before = board_of(game);

  const WaitOutcome wait = check_board_with(game, w.input);
  EXPECT_TRUE(wait.waited);
  EXPECT_FALSE(wait.stuck);
  EXPECT_TRUE(marks_clear(game));

  const Board after = board_of(game);
  if (!w.deals) {
    EXPECT_EQ(after, before) << board_text(after);
    return;
  }
  EXPECT_NE(after, before);
  // The starting board stops at 3, so in the nine-kind case a highest gem of 9 can only come from
  // the new deal.
  int highest = 0;
  for (int gem : after) {
    EXPECT_GE(gem, 1);
    EXPECT_LE(gem, w.kinds);
    highest = std::max(highest, gem);
  }
  // 108 gems of nine kinds and none above 3 would be a three-kind deal.
  EXPECT_EQ(highest, w.kinds) << board_text(after);
}

// SPACE runs with both numbers of kinds, because the new deal has to keep the one in play.
INSTANTIATE_TEST_SUITE_P(
    Choices, GameOverWait,
    testing::Values(
        WayOut{"space_deals_a_new_three_kind_board", 3, WaitInput::space, true},
        WayOut{"space_deals_a_new_nine_kind_board", 9, WaitInput::space, true},
        WayOut{"esc_leaves_the_board_as_it_is", 3, WaitInput::esc, false},
        WayOut{"the_close_button_leaves_the_board_as_it_is", 9,
               WaitInput::close_button, false}),
    by_name);

} // namespace
} // namespace rules
