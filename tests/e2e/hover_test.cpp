// The highlight under the pointer, seen on the real game's screen. Which
// point belongs to which cell is the in-process tests' (unit/grid_test.cpp,
// unit/render_test.cpp: every edge, gap and the outside of the board); here
// the real pointer, moved through the X server, shows that the game sees it
// where the player put it, to the pixel, on both sides of a cell.
#include "e2e_steps.h"

#include <vector>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

using board_grid::cell_size;

constexpr int watched_cell = cell_index(4, 5);
// Hovered first, so that every case sees the highlight move.
constexpr int start_cell = cell_index(3, 4);

std::vector<int> highlighted_cells(const Image &shot) {
  std::vector<int> lit;
  for (int cell = 0; cell < board_cells; ++cell)
    if (highlighted(shot, cell))
      lit.push_back(cell);
  return lit;
}

std::string cells_text(const std::vector<int> &cells) {
  std::string text = "{";
  for (int c : cells)
    text += " " + std::to_string(c);
  return text + " }";
}

// Hovers `p` and waits until exactly `lit` is highlighted.
bool hover_shows(Game &game, Point p, const std::vector<int> &lit) {
  game.move_pointer(p);
  return !game.wait_for_screen(
                  [&](const Image &s) { return highlighted_cells(s) == lit; })
              .empty();
}

struct HoverCase {
  const char *name;
  Point offset; // from the watched cell's origin
  bool lit;
};

void PrintTo(const HoverCase &c, std::ostream *out) { *out << c.name; }

class PointerOnTheBoard : public testing::TestWithParam<HoverCase> {};

TEST_P(PointerOnTheBoard, highlights_only_the_cell_strictly_under_it) {
  use_simple_drawing();
  Game game;
  open_game(game);
  choose_game(game, Key::digit_3, 3);
  ASSERT_TRUE(hover_shows(game, cell_centre(start_cell), {start_cell}))
      << "the cell under the pointer is not highlighted";

  const HoverCase c = GetParam();
  const Point o = cell_origin(watched_cell);
  const Point p{o.x + c.offset.x, o.y + c.offset.y};
  const std::vector<int> expected =
      c.lit ? std::vector<int>{watched_cell} : std::vector<int>{};
  EXPECT_TRUE(hover_shows(game, p, expected))
      << "pointer at (" << p.x << ", " << p.y << "): expected "
      << cells_text(expected) << ", highlighted "
      << cells_text(highlighted_cells(game.screenshot()));
}

constexpr int half = cell_size / 2;

INSTANTIATE_TEST_SUITE_P(
    Hover, PointerOnTheBoard,
    testing::Values(HoverCase{"centre", {half, half}, true},
                    HoverCase{"just_inside_the_top_left_corner", {1, 1}, true},
                    HoverCase{"just_inside_the_bottom_right_corner",
                              {cell_size - 1, cell_size - 1},
                              true},
                    HoverCase{"left_edge_line", {0, half}, false},
                    HoverCase{"top_edge_line", {half, 0}, false},
                    HoverCase{"right_edge_line", {cell_size, half}, false},
                    HoverCase{"bottom_edge_line", {half, cell_size}, false}),
    by_name);

TEST(Hover, an_emptied_square_stays_black_under_the_pointer) {
  use_simple_drawing();
  Game game;
  open_game(game);
  const Board board = choose_game(game, Key::digit_3, 3);
  const int group = first_cell_of_region(board, true);
  ASSERT_GE(group, 0) << board_text(board);
  const ClickOutcome outcome = predict_click(board, group);
  game.click_cell(group);
  ASSERT_FALSE(wait_for_board(game, outcome.settled).empty());

  int hole = -1;
  int gem = -1;
  for (int cell = 0; cell < board_cells; ++cell)
    (outcome.settled[cell] == 0 ? hole : gem) = cell;
  ASSERT_GE(hole, 0);
  ASSERT_TRUE(hover_shows(game, cell_centre(gem), {gem}));
  ASSERT_TRUE(hover_shows(game, cell_centre(hole), {}))
      << "something is highlighted over an empty square";

  const Image shot = game.screenshot();
  const Point o = cell_origin(hole);
  for (Point p : {cell_centre(hole), Point{o.x + 1, o.y + 1},
                  Point{o.x + half + board_grid::hover_radius - 1, o.y + half}})
    EXPECT_TRUE(shows_colour(shot.at(p), Rgb{0, 0, 0}))
        << "empty square not black at (" << p.x << ", " << p.y << ")";
}

} // namespace
} // namespace e2e
