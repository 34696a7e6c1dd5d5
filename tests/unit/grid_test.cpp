// The board's grid: where each of the 9 x 12 cells sits on the screen, and
// which cell a point of the screen belongs to.
#include "fixture.h"

#include <vector>

namespace {

using namespace kit;

class Grid : public GameFixture {};

struct Origin {
  int cell;
  int x;
  int y;
};

TEST_F(Grid, cells_sit_in_rows_of_twelve_from_the_top_left_corner) {
  const Origin origins[] = {
      {0, 1, 2},    {1, 68, 2},   {11, 738, 2},    {12, 1, 69},
      {13, 68, 69}, {96, 1, 538}, {107, 738, 538},
  };
  for (const Origin &o : origins) {
    SCOPED_TRACE(o.cell);
    EXPECT_EQ(game.get_cx(o.cell), o.x);
    EXPECT_EQ(game.get_cy(o.cell), o.y);
  }
}

TEST_F(Grid, the_drawn_board_stays_inside_the_screen) {
  for (int i = 0; i < board_cells; ++i) {
    EXPECT_GE(game.get_cx(i), 0);
    EXPECT_GE(game.get_cy(i), 0);
    EXPECT_LT(game.get_cx(i) + CELL::cell_size, SCREEN_W);
    EXPECT_LT(game.get_cy(i) + CELL::cell_size, SCREEN_H);
  }
}

// A point belongs to a cell only strictly inside its 60-pixel square; the
// square's edge lines and the gaps between squares belong to none.
struct Hit {
  int x;
  int y;
  int cell; // -1: no cell
};

TEST_F(Grid, a_point_hits_only_the_cell_it_lies_strictly_inside) {
  const Hit hits[] = {
      {1, 2, -1},      // cell 0's corner
      {2, 3, 0},       // just inside cell 0
      {60, 30, 0},     // cell 0's last column inside
      {61, 30, -1},    // cell 0's right edge line
      {64, 30, -1},    // the gap between cells 0 and 1
      {68, 30, -1},    // cell 1's left edge line
      {69, 30, 1},     // just inside cell 1
      {30, 62, -1},    // cell 0's bottom edge line
      {30, 70, 12},    // the second row starts again at the left
      {797, 597, 107}, // just inside the last cell
      {798, 598, -1},  // the last cell's corner
      {0, 300, -1},    // left of the board
      {799, 300, -1},  // right of the board
      {400, 599, -1},  // below the board
  };
  for (const Hit &h : hits) {
    SCOPED_TRACE(testing::Message() << "(" << h.x << ", " << h.y << ")");
    std::vector<int> cells;
    for (int i = 0; i < board_cells; ++i)
      if (game.in_cell(i, h.x, h.y))
        cells.push_back(i);
    const std::vector<int> expected =
        h.cell < 0 ? std::vector<int>{} : std::vector<int>{h.cell};
    EXPECT_EQ(cells, expected);
  }
}

} // namespace
