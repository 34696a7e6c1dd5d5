// The board's grid: which cell a point of the screen belongs to. Where the
// squares are drawn, and that the pointer lights each up where it is seen,
// is render_test.cpp's.
#include "fixture.h"

#include <vector>

namespace {

using namespace kit;

class Grid : public GameFixture {};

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
