// A click on a region: a lone gem is refused with its own sound, a group goes
// with the other one, the gems above fall pass by pass with the board shown
// before each pass, and only the nine-kind game fills the holes.
#include "rules_support.h"

#include <string>

namespace rules {
namespace {

using namespace kit;
using model::region_of;
using model::removable_regions;

using model::fallen;
using model::without;

std::string column_text(const Board &board, int column) {
  std::string text;
  for (int r = 0; r < board_rows; ++r)
    text += static_cast<char>('0' + board[r * board_columns + column]);
  return text;
}

std::string passes_text(const std::vector<Board> &passes) {
  std::string text;
  for (std::size_t k = 0; k < passes.size(); ++k)
    text += "pass " + std::to_string(k + 1) + ":\n" + board_text(passes[k]);
  return text;
}

// The 3s wind through the first two columns, over holes; the second column
// is empty for good.
const char *const winding_threes = "0 0 3 1 2 3 1 2 3 1 2 3\n"
                                   "0 0 2 3 1 2 3 1 2 3 1 2\n"
                                   "0 0 1 2 3 1 2 3 1 2 3 1\n"
                                   "0 0 3 1 2 3 1 2 3 1 2 3\n"
                                   "1 0 2 3 1 2 3 1 2 3 1 2\n"
                                   "3 3 1 2 3 1 2 3 1 2 3 1\n"
                                   "2 3 2 1 2 3 1 2 3 1 2 3\n"
                                   "3 3 1 3 1 2 3 1 2 3 1 2\n"
                                   "3 3 2 2 3 1 2 3 1 2 3 1\n";

// ---------------------------------------------------------------------------
// The fall, pass by pass, in one column of a small fixture.

struct FallCase {
  const char *name;
  const char *board;
  int click;
  int column;
  // The watched column, top to bottom, at the start of each pass.
  std::vector<std::string> passes;
};

std::ostream &operator<<(std::ostream &out, const FallCase &c) {
  return out << c.name;
}

class FallPasses : public GameFixture,
                   public testing::WithParamInterface<FallCase> {};

TEST_P(FallPasses, each_pass_shows_the_board_before_its_moves) {
  const FallCase &c = GetParam();
  start(3, c.board);
  const Board before = board_of(game);
  const Fall fall = remove_region_at(game, c.click, true);
  ASSERT_FALSE(fall.passes.empty());

  std::vector<std::string> watched;
  watched.reserve(fall.passes.size());
  for (const Board &pass : fall.passes)
    watched.push_back(column_text(pass, c.column));
  EXPECT_EQ(watched, c.passes) << passes_text(fall.passes);
  EXPECT_EQ(fall.passes.front(), without(before, region_of(before, c.click)))
      << "the first pass shows the holes\n"
      << board_text(fall.passes.front());
  for (const Board &pass : fall.passes) {
    for (int col = 0; col < board_columns; ++col) {
      if (col != c.column) {
        EXPECT_EQ(column_text(pass, col), column_text(fall.passes[0], col))
            << "column " << col << " moved";
      }
    }
  }

  // What the player saw at the end of each pass, read from the buffer.
  ASSERT_EQ(fall.drawn.size(), fall.passes.size());
  for (std::size_t k = 0; k < fall.passes.size(); ++k)
    EXPECT_EQ(fall.drawn[k], fall.passes[k]) << "pass " << k + 1 << " drew\n"
                                             << board_text(fall.drawn[k]);

  EXPECT_EQ(board_of(game), fall.passes.back()) << "the last pass moved";
  EXPECT_TRUE(marks_clear(game));
  EXPECT_EQ(fall.other_pauses, 0);
  EXPECT_EQ(fall.removal_voices, 1);
  EXPECT_EQ(fall.refusal_voices, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, FallPasses,
    testing::Values(
        // The pair under A and B goes; B falls to the bottom, then A onto it.
        FallCase{"two_gems_over_two_holes_come_down_one_a_pass",
                 "0 2 3 1 2 3 1 2 3 1 2 3\n"
                 "0 1 2 3 1 2 3 1 2 3 1 2\n"
                 "0 3 1 2 3 1 2 3 1 2 3 1\n"
                 "0 2 3 1 2 3 1 2 3 1 2 3\n"
                 "0 1 2 3 1 2 3 1 2 3 1 2\n"
                 "2 3 1 2 3 1 2 3 1 2 3 1\n"
                 "1 2 3 1 2 3 1 2 3 1 2 3\n"
                 "2 1 2 3 1 2 3 1 2 3 1 2\n"
                 "2 3 1 2 3 1 2 3 1 2 3 1\n",
                 96,
                 0,
                 {"000002100", "000002001", "000000021"}},
        // The 3s wind through the first two columns; the second one empties
        // for good and nothing slides into it.
        FallCase{"gems_between_holes_fall_in_turn_and_an_emptied_column_stays",
                 winding_threes,
                 96,
                 0,
                 {"000010200", "000001002", "000000012"}},
        FallCase{"a_pair_in_the_top_row_leaves_holes_and_nothing_falls",
                 "1 2 3 2 2 3 1 2 3 1 2 3\n"
                 "3 1 2 3 1 2 3 1 2 3 1 2\n"
                 "2 3 1 2 3 1 2 3 1 2 3 1\n"
                 "1 2 3 1 2 3 1 2 3 1 2 3\n"
                 "3 1 2 3 1 2 3 1 2 3 1 2\n"
                 "2 3 1 2 3 1 2 3 1 2 3 1\n"
                 "1 2 3 1 2 3 1 2 3 1 2 3\n"
                 "3 1 2 3 1 2 3 1 2 3 1 2\n"
                 "2 3 1 2 3 1 2 3 1 2 3 1\n",
                 4,
                 3,
                 {"032132132"}}),
    by_name);

// ---------------------------------------------------------------------------
// A lone gem.

struct LoneCase {
  const char *name;
  int kinds;
  const char *board;
  int click;
};

std::ostream &operator<<(std::ostream &out, const LoneCase &c) {
  return out << c.name;
}

class LoneGem : public GameFixture,
                public testing::WithParamInterface<LoneCase> {
protected:
  // Paints the buffer so that any drawing shows.
  void paint_buffer() { clear_to_color(game.screen_buffer, paint()); }
  bool buffer_untouched() {
    BITMAP *buffer = game.screen_buffer;
    for (int y = 0; y < buffer->h; ++y)
      for (int x = 0; x < buffer->w; ++x)
        if (getpixel(buffer, x, y) != paint())
          return false;
    return true;
  }

private:
  static int paint() { return makecol(40, 80, 120); }
};

TEST_P(LoneGem, is_refused_with_its_sound_and_the_board_is_unchanged) {
  const LoneCase &c = GetParam();
  start(c.kinds, c.board);
  ASSERT_NE(digi_driver->id, DIGI_NONE) << "no sound driver";
  const Board before = board_of(game);
  paint_buffer();
  const Fall fall = remove_region_at(game, c.click);
  EXPECT_EQ(board_of(game), before) << board_text(board_of(game));
  EXPECT_TRUE(marks_clear(game));
  EXPECT_TRUE(fall.passes.empty()) << "a pass of the fall ran";
  EXPECT_EQ(fall.other_pauses, 0);
  EXPECT_TRUE(buffer_untouched()) << "the board was drawn";
  EXPECT_EQ(voices_playing(game.sample_sound_02), 1);
  EXPECT_EQ(voices_playing(game.sample_sound_01), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, LoneGem,
    testing::Values(LoneCase{"in_the_three_kind_game", 3, no_pair, 50},
                    // Empty cells around it are no gems of its kind.
                    LoneCase{"under_an_emptied_column", 3, winding_threes, 48},
                    LoneCase{"in_the_corner_of_the_nine_kind_game", 9,
                             "9 2 3 1 2 3 1 2 3 1 2 3\n"
                             "3 1 2 3 1 2 3 1 2 3 1 2\n"
                             "2 3 1 2 3 1 2 3 1 2 3 1\n"
                             "1 2 3 1 2 3 1 2 3 1 2 3\n"
                             "3 1 2 3 4 4 3 1 2 3 1 2\n"
                             "2 3 1 2 3 1 2 3 1 2 3 1\n"
                             "1 2 3 1 2 3 1 2 3 1 2 3\n"
                             "3 1 2 3 1 2 3 1 2 3 1 2\n"
                             "2 3 1 2 3 1 2 3 1 2 3 1\n",
                             0}),
    by_name);

// ---------------------------------------------------------------------------
// Whole games on random boards: every removal against our own model of the
// fall, and the move test against our own search for a pair.

constexpr unsigned removal_seed = 4321;
constexpr int games_per_kind = 40;
// The nine-kind game may never end; the three-kind one always does, since
// every removal takes at least two gems for good.
constexpr int nine_kind_moves_per_game = 15;
constexpr int three_kind_moves_most = board_cells / 2;
constexpr int refilled_kinds = 9;

class RandomGames : public GameFixture,
                    public testing::WithParamInterface<int> {};

TEST_P(RandomGames,
       every_removal_settles_the_board_and_the_game_ends_when_stuck) {
  const int kinds = GetParam();
  std::mt19937 rng(removal_seed + kinds);
  int removals = 0;
  int passes = 0;
  int games_ended = 0;
  for (int g = 0; g < games_per_kind; ++g) {
    start(kinds, random_board(rng, kinds));
    const int moves = kinds == refilled_kinds ? nine_kind_moves_per_game
                                              : three_kind_moves_most;
    for (int move = 0; move < moves; ++move) {
      const Board before = board_of(game);
      const std::vector<Cells> regions = removable_regions(before);
      ASSERT_FALSE(regions.empty()) << board_text(before);
      const Cells &region = regions[rng() % regions.size()];
      const int click = region[rng() % region.size()];
      const Fall fall = remove_region_at(game, click);
      ++removals;
      passes += static_cast<int>(fall.passes.size());
      SCOPED_TRACE("click on cell " + std::to_string(click) + " of\n" +
                   board_text(before));

      const Board holes = without(before, region);
      const Board settled = fallen(holes);
      ASSERT_FALSE(fall.passes.empty());
      EXPECT_EQ(fall.passes.front(), holes);
      EXPECT_EQ(fall.passes.back(), settled) << passes_text(fall.passes);
      for (std::size_t k = 0; k + 1 < fall.passes.size(); ++k)
        EXPECT_NE(fall.passes[k], fall.passes[k + 1])
            << "pass " << k + 1 << " moved nothing and another one ran";
      // Pass by pass, the fall the player sees follows the rules.
      EXPECT_EQ(fall.passes, model::predict_click(before, click).frames)
          << passes_text(fall.passes);
      EXPECT_EQ(fall.other_pauses, 0);
      EXPECT_TRUE(marks_clear(game));

      const Board after = board_of(game);
      for (int i = 0; i < board_cells; ++i) {
        if (kinds == refilled_kinds && settled[i] == 0) {
          EXPECT_GE(after[i], 1) << "cell " << i << " not refilled";
          EXPECT_LE(after[i], kinds) << "cell " << i;
        } else {
          EXPECT_EQ(after[i], settled[i]) << "cell " << i << " changed";
        }
      }
      if (HasFailure())
        return;

      const bool move_left = !removable_regions(after).empty();
      const WaitOutcome wait = check_board_with(
          game, move_left ? WaitInput::nothing : WaitInput::esc);
      EXPECT_FALSE(wait.stuck) << board_text(after);
      EXPECT_EQ(wait.waited, !move_left) << board_text(after);
      EXPECT_TRUE(marks_clear(game));
      if (!move_left) {
        ++games_ended;
        break;
      }
    }
  }
  if (kinds != refilled_kinds) {
    EXPECT_EQ(games_ended, games_per_kind);
  }
  RecordProperty("removals", removals);
  RecordProperty("passes", passes);
  RecordProperty("games_ended", games_ended);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RandomGames, testing::Values(3, 9));

} // namespace
} // namespace rules
