// The board on screen: gems drawn as tiles or, without tiles, as circles in
// the colour of their kind, and the cell under the pointer highlighted.
#include "fixture.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace {

using namespace kit;
using board_grid::hover_radius;
using board_grid::small_radius;

// Has the game draw into its off-screen buffer and reads the pixels back, without running the play
// loop. A test sets or deals a board, usually paints the buffer one known colour, calls draw() or
// cell_hover(), and then measures. That first colour matters: where it survives, the call did not
// paint. Circles are measured from the centre outwards, while tiles are compared with the game's
// bitmaps or with the colours written to their files.
constexpr unsigned fixed_seed = 7;
constexpr int hovered_cell = 50;

int centre_x(int cell) { return cell_centre(cell).x; }
int centre_y(int cell) { return cell_centre(cell).y; }

constexpr Rgb white{255, 255, 255};

int colour(Rgb c) { return screen_colour(c); }

void fill(BITMAP *bitmap, Rgb c) { clear_to_color(bitmap, colour(c)); }

// Radius of the circle drawn on the cell: how far right of the centre its
// colour reaches; -1 when the centre is not a gem's colour.
int drawn_radius(VESKARO &game, int cell) {
  BITMAP *buffer = game.screen_buffer;
  const int x = centre_x(cell);
  const int y = centre_y(cell);
  const int gem = getpixel(buffer, x, y);
  // Black and white are the backgrounds used here, so either at the centre means no gem. Kind 7,
  // at 250 a channel, needs a colour depth that keeps it apart from white: cut to five bits, 250
  // and 255 both become 31.
  if (gem == makecol(0, 0, 0) || gem == colour(white))
    return -1;
  int radius = 0;
  // Stops at half a cell, so a buffer filled with the gem's own colour cannot send the search into
  // the next square.
  while (radius < CELL::cell_size / 2 &&
         getpixel(buffer, x + radius + 1, y) == gem)
    ++radius;
  return radius;
}

// Reads the top-left pixel of the cell's square. A circle that fits the square does not reach it,
// so it tells whether the square was cleared or kept its old colour.
int corner(VESKARO &game, int cell) {
  return getpixel(game.screen_buffer, game.get_cx(cell), game.get_cy(cell));
}

// The number of kinds is set before RESET(), which deals with it. The fixed seed gives the same
// board on each run with the same C library.
void deal(VESKARO &game, int kinds) {
  VeskaroProbe::mode(game) = kinds;
  srand(fixed_seed);
  game.RESET();
}

// ---------------------------------------------------------------------------
// Simple drawing: the tiles are missing.

class SimpleDrawing : public GameFixture {
protected:
  SimpleDrawing() : GameFixture([] { ASSERT_TRUE(use_simple_drawing()); }) {}
};

// The colours a player tells the nine kinds apart by.
struct KindColour {
  int kind;
  const char *name;
  Rgb rgb;
};
constexpr KindColour kind_colours[] = {
    {1, "blue", {0, 0, 255}},      {2, "green", {0, 255, 0}},
    {3, "red", {255, 0, 0}},       {4, "yellow", {200, 200, 0}},
    {5, "magenta", {200, 0, 200}}, {6, "cyan", {0, 200, 200}},
    {7, "white", {250, 250, 250}}, {8, "violet", {110, 20, 210}},
    {9, "grey", {120, 120, 120}},
};

// How far right of the cell's centre the window shows `rgb`.
int seen_radius(const Image &shot, int cell, Rgb rgb) {
  const Point c = cell_centre(cell);
  int radius = 0;
  while (radius < CELL::cell_size / 2 &&
         shows_colour(shot.at(c.x + radius + 1, c.y), rgb))
    ++radius;
  return radius;
}

TEST_F(SimpleDrawing, the_window_shows_each_kind_as_a_circle_of_its_colour) {
  XWindow window;
  ASSERT_TRUE(window.find(window_timeout));
  // Kinds 1 to 9 in the first nine cells, in a row.
  set_board(game,
            parse_board("1 2 3 4 5 6 7 8 9 0 0 0\n" + std::string(96, '0')));
  clear_to_color(game.screen_buffer, black());
  game.draw();
  const auto shows_every_kind = [](const Image &shot) {
    return !shot.empty() &&
           std::all_of(std::begin(kind_colours), std::end(kind_colours),
                       [&](const KindColour &k) {
                         return shows_colour(shot.at(cell_centre(k.kind - 1)),
                                             k.rgb);
                       });
  };
  Image shot;
  EXPECT_TRUE(
      wait_until([&] { return shows_every_kind(shot = window.capture()); },
                 window_timeout));
  ASSERT_FALSE(shot.empty());
  for (const KindColour &k : kind_colours) {
    SCOPED_TRACE(k.name);
    const Rgb seen = shot.at(cell_centre(k.kind - 1));
    EXPECT_TRUE(shows_colour(seen, k.rgb))
        << "seen (" << seen.r << ", " << seen.g << ", " << seen.b << ")";
    EXPECT_EQ(seen_radius(shot, k.kind - 1, k.rgb), small_radius);
  }
}

TEST_F(SimpleDrawing, the_three_kind_game_shows_only_blue_green_and_red) {
  // The colours of the whole buffer are collected, so the test fails on a stray colour and also
  // when one of the three kinds is not drawn at all.
  deal(game, 3);
  clear_to_color(game.screen_buffer, makecol(0, 0, 0));
  game.draw();
  std::set<int> seen;
  for (int y = 0; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; ++x)
      seen.insert(getpixel(game.screen_buffer, x, y));
  EXPECT_EQ(seen, (std::set<int>{makecol(0, 0, 0), makecol(0, 0, 255),
                                 makecol(0, 255, 0), makecol(255, 0, 0)}));
}

TEST_F(SimpleDrawing,
       the_cell_under_the_pointer_grows_and_the_rest_stay_small) {
  deal(game, 9);
  // White, so that a square the highlight pass clears to black can be told from one it leaves
  // alone.
  fill(game.screen_buffer, white);
  game.cell_hover(centre_x(hovered_cell), centre_y(hovered_cell));
  for (int i = 0; i < board_cells; ++i) {
    SCOPED_TRACE(i);
    if (i == hovered_cell) {
      EXPECT_EQ(drawn_radius(game, i), hover_radius);
      // The large circle goes over whatever the square held.
      EXPECT_EQ(corner(game, i), colour(white));
    } else {
      EXPECT_EQ(drawn_radius(game, i), small_radius);
      EXPECT_EQ(corner(game, i), makecol(0, 0, 0));
    }
  }

  // A full redraw paints the small circle over the large one, and only the
  // next highlight pass clears the square again.
  game.draw();
  // Both circles have the gem's colour, so the small one disappears inside the large one and the
  // measured radius does not change.
  EXPECT_EQ(drawn_radius(game, hovered_cell), hover_radius);
  game.cell_hover(centre_x(0), centre_y(0));
  EXPECT_EQ(drawn_radius(game, hovered_cell), small_radius);
  EXPECT_EQ(drawn_radius(game, 0), hover_radius);
}

TEST_F(SimpleDrawing, a_pointer_off_every_cell_highlights_nothing) {
  deal(game, 9);
  // Cell 50 is in row 4, column 2, so its corner is (135, 270). Its edge lines are at x = 135 and
  // 195 and the next cell starts at 202, which puts cx + 63 = 198 in the gap.
  const int cx = game.get_cx(hovered_cell);
  const int cy = game.get_cy(hovered_cell);
  const int half = CELL::cell_size / 2;
  // Hides kit's Point inside this test and adds a name for the failure message.
  struct Point {
    const char *where;
    int x;
    int y;
  };
  const Point points[] = {
      {"left edge line", cx, cy + half},
      {"right edge line", cx + CELL::cell_size, cy + half},
      {"top edge line", cx + half, cy},
      {"gap to the right", cx + 63, cy + half},
      {"gap below", cx + half, cy + 63},
      {"left of the board", 0, 300},
      {"right of the board", 799, 300},
      {"below the board", 400, 599},
  };
  for (const Point &p : points) {
    SCOPED_TRACE(p.where);
    // The buffer is not repainted between points: each pass clears the squares of the small gems
    // itself.
    game.cell_hover(p.x, p.y);
    for (int i = 0; i < board_cells; ++i)
      EXPECT_EQ(drawn_radius(game, i), small_radius) << "cell " << i;
  }
}

TEST_F(SimpleDrawing, an_empty_square_keeps_what_it_showed_until_drawn) {
  deal(game, 9);
  game.set_value(hovered_cell, 0);
  const int x = centre_x(hovered_cell);
  const int y = centre_y(hovered_cell);

  // The highlight pass must skip an empty square altogether, so the white stays at its centre and
  // at its corner.
  fill(game.screen_buffer, white);
  game.cell_hover(x, y);
  EXPECT_EQ(getpixel(game.screen_buffer, x, y), colour(white));
  EXPECT_EQ(corner(game, hovered_cell), colour(white));

  // Unlike the highlight pass, a full draw does paint an empty square, and paints it black. The
  // pass that follows must leave that black alone.
  game.draw();
  game.cell_hover(x, y);
  EXPECT_EQ(getpixel(game.screen_buffer, x, y), makecol(0, 0, 0));
  EXPECT_EQ(corner(game, hovered_cell), makecol(0, 0, 0));
  for (int i = 0; i < board_cells; ++i) {
    if (i != hovered_cell) {
      EXPECT_EQ(drawn_radius(game, i), small_radius) << "cell " << i;
    }
  }
}

// ---------------------------------------------------------------------------
// Tile drawing.

// Every pixel of the buffer is the tile of the cell it lies in (the
// highlighted tile for `highlighted`), or `elsewhere` outside every tile.
::testing::AssertionResult shows_tiles(VESKARO &game, int highlighted,
                                       int elsewhere) {
  BITMAP *buffer = game.screen_buffer;
  std::vector<int> expected(static_cast<std::size_t>(SCREEN_W) * SCREEN_H,
                            elsewhere);
  for (int i = 0; i < board_cells; ++i) {
    // Tiles are counted from 0 and gem values from 1. An empty cell gives -1 and is skipped, so
    // its square is expected to hold the surrounding colour.
    const int t = game.get_value(i) - 1;
    if (t < 0)
      continue;
    BITMAP *tile =
        i == highlighted ? game.tiles_array_h[t] : game.tiles_array[t];
    // The tile's own size is used, so pixels of the square beyond a smaller tile keep the
    // surrounding colour. The first pixel of cell 13, at (68, 69), goes to index 69 * SCREEN_W +
    // 68.
    for (int y = 0; y < tile->h; ++y)
      for (int x = 0; x < tile->w; ++x)
        expected[(game.get_cy(i) + y) * SCREEN_W + game.get_cx(i) + x] =
            getpixel(tile, x, y);
  }
  for (int y = 0; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; ++x)
      if (getpixel(buffer, x, y) != expected[y * SCREEN_W + x])
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is "
               << getpixel(buffer, x, y) << ", not "
               << expected[y * SCREEN_W + x];
  return ::testing::AssertionSuccess();
}

class TileDrawing : public GameFixture {};

TEST_F(TileDrawing, each_gem_is_its_tile_and_the_gaps_stay_black) {
  ASSERT_EQ(game.get_GFX_MODE(), 1);
  deal(game, 9);
  // Cell 0 is emptied to have a square that must stay black, and to give the pointer an empty cell
  // to rest on at the end.
  game.set_value(0, 0);
  clear_to_color(game.screen_buffer, makecol(0, 0, 0));
  game.draw();
  // No cell has the number -1, so every gem is expected with its plain tile.
  EXPECT_TRUE(shows_tiles(game, -1, makecol(0, 0, 0)));

  game.cell_hover(centre_x(hovered_cell), centre_y(hovered_cell));
  EXPECT_TRUE(shows_tiles(game, hovered_cell, makecol(0, 0, 0)));

  // Over the empty cell nothing is highlighted.
  game.cell_hover(centre_x(0), centre_y(0));
  EXPECT_TRUE(shows_tiles(game, -1, makecol(0, 0, 0)));
}

// Tiles of one colour each, of a colour of its own for every kind and for
// its highlighted tile: the screen shows at a glance which tile lies where.
class OneColourTiles : public GameFixture {
protected:
  explicit OneColourTiles(int size)
      : GameFixture([size] { write_tiles(size); }) {}

  // Red tells the kinds apart, in steps of 24 from 0 to 192, and green and blue tell whether the
  // tile is highlighted. Kind 3 is (72, 80, 160) when plain and (72, 240, 0) when highlighted.
  static Rgb kind_colour(int kind, bool highlighted) {
    return {kind * 24, highlighted ? 240 : 80, highlighted ? 0 : 160};
  }

private:
  static void write_tiles(int size) {
    for (int kind = 0; kind < gem_kinds_max; ++kind)
      for (bool highlighted : {false, true})
        ASSERT_TRUE(write_picture(game_files::tile(kind + 1, highlighted), size,
                                  size, kind_colour(kind, highlighted)));
  }
};

// Tiles that cover a cell's square whole show where the square lies on the
// screen, and the pointer lights the square up strictly inside it only.
class FullTiles : public OneColourTiles {
protected:
  FullTiles() : OneColourTiles(board_grid::tile_size) {}
};

// A square and where the player sees its top-left corner.
struct Square {
  int cell;
  Point corner;
};

enum class Seen { gap, edge, inside };

// A point the pointer rests on, from the square's corner, and what is seen
// there: the black gap, the plain tile, or the highlighted tile.
struct Probe {
  const char *where;
  Point offset;
  Seen seen;
};

TEST_F(FullTiles, each_square_lies_where_the_pointer_lights_it_up) {
  // Rows of twelve from the window's top-left corner; the last square's far
  // edges one pixel short of the window's.
  const Square squares[] = {
      {0, {1, 2}},    {1, {68, 2}},   {11, {738, 2}},    {12, {1, 69}},
      {13, {68, 69}}, {96, {1, 538}}, {107, {738, 538}},
  };
  constexpr int far = CELL::cell_size;
  constexpr int half = far / 2;
  const Probe probes[] = {
      {"first pixel inside", {1, 1}, Seen::inside},
      {"last pixel inside", {far - 1, far - 1}, Seen::inside},
      {"left edge line", {0, half}, Seen::edge},
      {"right edge line", {far, half}, Seen::edge},
      {"top edge line", {half, 0}, Seen::edge},
      {"bottom edge line", {half, far}, Seen::edge},
      {"gap on the left", {-1, half}, Seen::gap},
      {"gap on the right", {far + 1, half}, Seen::gap},
      {"gap above", {half, -1}, Seen::gap},
      {"gap below", {half, far + 1}, Seen::gap},
  };
  ASSERT_EQ(game.get_GFX_MODE(), 1);
  deal(game, 9);
  clear_to_color(game.screen_buffer, black());
  for (const Square &s : squares) {
    const int kind = game.get_value(s.cell) - 1;
    for (const Probe &p : probes) {
      SCOPED_TRACE(testing::Message() << "cell " << s.cell << ", " << p.where);
      const int x = s.corner.x + p.offset.x;
      const int y = s.corner.y + p.offset.y;
      game.cell_hover(x, y);
      EXPECT_EQ(getpixel(game.screen_buffer, x, y),
                p.seen == Seen::gap
                    ? black()
                    : colour(kind_colour(kind, p.seen == Seen::inside)));
    }
  }
}

// Tiles smaller than a cell sit in its top-left corner; the rest of the
// square keeps what it showed.
class SmallTiles : public OneColourTiles {
protected:
  static constexpr int tile_size = 40;

  SmallTiles() : OneColourTiles(tile_size) {}
};

TEST_F(SmallTiles, sit_in_the_top_left_corner_of_their_square) {
  ASSERT_EQ(game.get_GFX_MODE(), 1);
  deal(game, 9);
  // White is none of the tile colours, so it marks the part of each square that no tile covered.
  fill(game.screen_buffer, white);
  game.draw();
  game.cell_hover(centre_x(hovered_cell), centre_y(hovered_cell));
  for (int i = 0; i < board_cells; ++i) {
    SCOPED_TRACE(i);
    const Rgb rgb = kind_colour(game.get_value(i) - 1, i == hovered_cell);
    const int cx = game.get_cx(i);
    const int cy = game.get_cy(i);
    // Offsets 0 and 39 are the tile's first and last pixels, and 40 is the first one past it. In
    // cell 0 the tile covers x = 1 to 40, so x = 41 must still be white.
    const int last = tile_size - 1;
    for (auto [x, y] : {std::pair{cx, cy}, {cx + last, cy + last}})
      EXPECT_EQ(getpixel(game.screen_buffer, x, y), colour(rgb));
    for (auto [x, y] : {std::pair{cx + tile_size, cy},
                        {cx, cy + tile_size},
                        {cx + CELL::cell_size, cy + CELL::cell_size}})
      EXPECT_EQ(getpixel(game.screen_buffer, x, y), colour(white));
  }
}

} // namespace
