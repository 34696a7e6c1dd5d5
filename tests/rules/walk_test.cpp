// The walk that marks the region of a clicked gem: which cells it marks, that
// it hands control back until its stack is empty, and what it costs.
#include "cases.h"
#include "rules_support.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace rules {
namespace {

using namespace kit;
using model::region_of;

// Kind 4 only in cells 0 and 12, one below the other.
const char *const column_pair = "4 1 2 3 1 2 3 1 2 3 1 2\n"
                                "4 3 1 2 3 1 2 3 1 2 3 1\n"
                                "2 3 1 2 3 1 2 3 1 2 3 1\n"
                                "1 2 3 1 2 3 1 2 3 1 2 3\n"
                                "3 1 2 3 1 2 3 1 2 3 1 2\n"
                                "2 3 1 2 3 1 2 3 1 2 3 1\n"
                                "1 2 3 1 2 3 1 2 3 1 2 3\n"
                                "3 1 2 3 1 2 3 1 2 3 1 2\n"
                                "2 3 1 2 3 1 2 3 1 2 3 1\n";

// The first and the last column are all 1s: each row's end touches the next
// row's start in index order, never on the board.
const char *const edge_columns = "1 3 2 3 2 3 2 3 2 3 2 1\n"
                                 "1 2 3 2 3 2 3 2 3 2 3 1\n"
                                 "1 3 2 3 2 3 2 3 2 3 2 1\n"
                                 "1 2 3 2 3 2 3 2 3 2 3 1\n"
                                 "1 3 2 3 2 3 2 3 2 3 2 1\n"
                                 "1 2 3 2 3 2 3 2 3 2 3 1\n"
                                 "1 3 2 3 2 3 2 3 2 3 2 1\n"
                                 "1 2 3 2 3 2 3 2 3 2 3 1\n"
                                 "1 3 2 3 2 3 2 3 2 3 2 1\n";

// The largest region a board can hold. All 108 cells join, so a walk from anywhere has to mark
// every one of them, and its bound is 2 * 108 - 1 = 215 activations.
const char *const one_kind = "5 5 5 5 5 5 5 5 5 5 5 5\n"
                             "5 5 5 5 5 5 5 5 5 5 5 5\n"
                             "5 5 5 5 5 5 5 5 5 5 5 5\n"
                             "5 5 5 5 5 5 5 5 5 5 5 5\n"
                             "5 5 5 5 5 5 5 5 5 5 5 5\n"
                             "5 5 5 5 5 5 5 5 5 5 5 5\n"
                             "5 5 5 5 5 5 5 5 5 5 5 5\n"
                             "5 5 5 5 5 5 5 5 5 5 5 5\n"
                             "5 5 5 5 5 5 5 5 5 5 5 5\n";

// The shapes below are the 1s; the 2s and 3s around them never join them.
const char *const u_shape = "2 3 2 3 2 3 2 3 2 3 2 3\n"
                            "3 2 1 2 3 2 3 2 1 2 3 2\n"
                            "2 3 1 3 2 3 2 3 1 3 2 3\n"
                            "3 2 1 2 3 2 3 2 1 2 3 2\n"
                            "2 3 1 1 1 1 1 1 1 3 2 3\n"
                            "3 2 3 2 3 2 3 2 3 2 3 2\n"
                            "2 3 2 3 2 3 2 3 2 3 2 3\n"
                            "3 2 3 2 3 2 3 2 3 2 3 2\n"
                            "2 3 2 3 2 3 2 3 2 3 2 3\n";

// One path of 38 cells, a single cell wide with seven turns, from 65 in the middle to 73 on the
// outside. Its arms lie one cell apart, and from either end the walk has to step in all four
// directions to follow it.
const char *const spiral = "2 3 2 3 2 3 2 3 2 3 2 3\n"
                           "3 1 1 1 1 1 1 1 1 1 3 2\n"
                           "2 1 2 3 2 3 2 3 2 1 2 3\n"
                           "3 1 3 1 1 1 1 1 3 1 3 2\n"
                           "2 1 2 1 2 3 2 1 2 1 2 3\n"
                           "3 1 3 1 3 1 1 1 3 1 3 2\n"
                           "2 1 2 1 2 3 2 3 2 1 2 3\n"
                           "3 2 3 1 1 1 1 1 1 1 3 2\n"
                           "2 3 2 3 2 3 2 3 2 3 2 3\n";

// A bar with teeth hanging from it, entered from the foot of one tooth.
const char *const comb = "2 3 2 3 2 3 2 3 2 3 2 3\n"
                         "3 1 1 1 1 1 1 1 1 1 1 2\n"
                         "2 1 2 1 2 1 2 1 2 1 2 3\n"
                         "3 1 3 1 3 1 3 1 3 1 3 2\n"
                         "2 1 2 3 2 1 2 3 2 1 2 3\n"
                         "3 2 3 2 3 1 3 2 3 2 3 2\n"
                         "2 3 2 3 2 3 2 3 2 3 2 3\n"
                         "3 2 3 2 3 2 3 2 3 2 3 2\n"
                         "2 3 2 3 2 3 2 3 2 3 2 3\n";

// Scans the whole board, so the result is a region only where all gems of `kind` are joined, as in
// one_kind, u_shape, spiral and comb. For kind 1 of edge_columns it would give both columns, which
// never touch, so those cases use column().
Cells cells_of_kind(const char *rows, int kind) {
  const Board board = parse_board(rows);
  Cells cells;
  for (int i = 0; i < board_cells; ++i)
    if (board[i] == kind)
      cells.push_back(i);
  return cells;
}

// Going down the rows gives the increasing order that Cells needs: column(11) is 11, 23, 35 and so
// on to 107.
Cells column(int c) {
  Cells cells;
  for (int r = 0; r < board_rows; ++r)
    cells.push_back(r * board_columns + c);
  return cells;
}

// A region of n cells allows one activation for the start, n - 1 steps into further cells and n -
// 1 steps back: 1 for a lone gem, 3 for a pair. The region must hold at least its start cell,
// since a size of 0 would wrap round to the largest std::size_t and let any count pass.
std::size_t activation_bound(std::size_t region_size) {
  return 2 * region_size - 1;
}

class RegionWalk : public GameFixture {};

TEST_F(RegionWalk, two_gems_one_below_the_other_are_marked_in_three_steps) {
  start(9, column_pair);
  for (int cell : {0, 12}) {
    SCOPED_TRACE(cell);
    // From the top: down into 12, back up to 0 again; from the bottom: up
    // into 0, back down to 12 again.
    EXPECT_EQ(walk(game, cell), 3u);
    EXPECT_EQ(marked_cells(game), (Cells{0, 12}));
    EXPECT_TRUE(game.fp_stack.empty());
    EXPECT_EQ(board_of(game), parse_board(column_pair));
    // Both walks run in the one started game, so marks left from cell 0 would blur what the walk
    // from cell 12 did.
    clear_marks(game);
  }
}

struct WalkCase {
  const char *name;
  const char *board;
  int start;
  // In increasing order, because the test compares it element by element with the marked cells.
  Cells region;
};

// GoogleTest prints a failing case through this operator; without it the message would show the
// bytes of the struct.
std::ostream &operator<<(std::ostream &out, const WalkCase &c) {
  return out << c.name << " from cell " << c.start;
}

class RegionShapes : public GameFixture,
                     public testing::WithParamInterface<WalkCase> {};

TEST_P(RegionShapes, marks_exactly_the_joined_gems_and_empties_its_stack) {
  const WalkCase &c = GetParam();
  start(9, c.board);
  const std::size_t activations = walk(game, c.start);
  EXPECT_EQ(marked_cells(game), c.region) << board_text(parse_board(c.board));
  EXPECT_TRUE(game.fp_stack.empty());
  EXPECT_LE(activations, activation_bound(c.region.size()));
  EXPECT_EQ(board_of(game), parse_board(c.board));
}

// Cells 11 and 12 of edge_columns are both 1s and neighbours by index alone, as are 23 and 24, or
// 95 and 96. A walk that stepped by index without minding the row's end would join the two
// columns. Cells 0 and 107 also have an index beyond the board beside them.
INSTANTIATE_TEST_SUITE_P(
    Boards, RegionShapes,
    testing::Values(
        WalkCase{"a lone gem", no_pair, 50, {50}},
        WalkCase{"a lone gem in the corner", no_pair, 0, {0}},
        WalkCase{"a lone gem at the end of the last row", no_pair, 107, {107}},
        WalkCase{"the first column", edge_columns, 0, column(0)},
        WalkCase{"the first column", edge_columns, 12, column(0)},
        WalkCase{"the first column", edge_columns, 96, column(0)},
        WalkCase{"the last column", edge_columns, 11, column(11)},
        WalkCase{"the last column", edge_columns, 23, column(11)},
        WalkCase{"the last column", edge_columns, 107, column(11)},
        WalkCase{"a board of one kind", one_kind, 0,
                 cells_of_kind(one_kind, 5)},
        WalkCase{"a board of one kind", one_kind, 53,
                 cells_of_kind(one_kind, 5)},
        WalkCase{"a board of one kind", one_kind, 107,
                 cells_of_kind(one_kind, 5)},
        WalkCase{"a U from the middle of its bottom row", u_shape, 53,
                 cells_of_kind(u_shape, 1)},
        WalkCase{"a U from its bottom left corner", u_shape, 50,
                 cells_of_kind(u_shape, 1)},
        WalkCase{"a U from its bottom right corner", u_shape, 56,
                 cells_of_kind(u_shape, 1)},
        WalkCase{"a spiral from its inner end", spiral, 65,
                 cells_of_kind(spiral, 1)},
        WalkCase{"a spiral from its outer end", spiral, 73,
                 cells_of_kind(spiral, 1)},
        WalkCase{"a comb from the foot of a tooth", comb, 65,
                 cells_of_kind(comb, 1)}),
    [](const testing::TestParamInfo<WalkCase> &walk) {
      // GoogleTest needs names that are unique and free of spaces. Several cases share their
      // words, so the start cell tells them apart, as in the_first_column_from_cell_12.
      return kit::test_name(walk.param.name) + "_from_cell_" +
             std::to_string(walk.param.start);
    });

TEST_F(RegionWalk, a_board_wide_region_takes_at_most_two_activations_a_cell) {
  start(3, one_kind);
  // An exact count, 215, where the other shapes only have an upper limit, so a change that makes
  // this walk cheaper fails here too.
  EXPECT_EQ(walk(game, 0), activation_bound(board_cells));
  EXPECT_TRUE(game.fp_stack.empty());
}

// Random boards against our own flood fill, from every cell.
class RandomBoards : public GameFixture,
                     public testing::WithParamInterface<int> {};

// The number of kinds is added, giving seeds 1237 and 1243, so each run draws the same boards with
// the same standard library.
constexpr unsigned walk_seed = 1234;
// With a walk from each of the 108 cells this makes 21600 walks for each number of kinds.
constexpr int random_boards_per_kind = 200;

TEST_P(RandomBoards, every_walk_marks_the_region_our_flood_fill_finds) {
  const int kinds = GetParam();
  std::mt19937 rng(walk_seed + kinds);
  std::size_t largest = 0;
  for (int b = 0; b < random_boards_per_kind; ++b) {
    const Board board = random_board(rng, kinds);
    start(kinds, board);
    for (int cell = 0; cell < board_cells; ++cell) {
      const Cells region = region_of(board, cell);
      const std::size_t activations = walk(game, cell);
      // ASSERT ends the test at the first wrong walk, so one fault prints one board instead of
      // thousands.
      ASSERT_EQ(marked_cells(game), region) << "from cell " << cell << " of\n"
                                            << board_text(board);
      ASSERT_TRUE(game.fp_stack.empty()) << "from cell " << cell;
      ASSERT_LE(activations, activation_bound(region.size()))
          << "from cell " << cell << " of\n"
          << board_text(board);
      // The game is started once per board, so the next walk relies on this one leaving the gems
      // as they were.
      ASSERT_EQ(board_of(game), board);
      largest = std::max(largest, region.size());
      clear_marks(game);
    }
  }
  // Goes into the test report and is not checked; it tells how large the regions met by the walks
  // became.
  RecordProperty("largest_region", static_cast<int>(largest));
}

// Two neighbours match one time in three with 3 kinds and one time in nine with 9, so the first
// gives larger regions and the second mostly tiny ones.
INSTANTIATE_TEST_SUITE_P(Kinds, RandomBoards, testing::Values(3, 9));

} // namespace
} // namespace rules
