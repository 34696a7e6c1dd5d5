// Start-up and shutdown: the window, and the pictures, sounds and tiles a
// run finds in its folder. A run that cannot start ends the program: those
// cases belong to the end-to-end tests (e2e/start_up_test.cpp), which read
// the real program's exit status.
#include "cases.h"
#include "fixture.h"
#include "x_window.h"

namespace {

using namespace kit;

class StartUp : public GameFixture {};

TEST_F(StartUp, opens_an_800x600_black_window_with_the_caption) {
  XWindow window;
  ASSERT_TRUE(window.find(window_timeout));
  EXPECT_TRUE(wait_until([&] { return window.caption() == game_caption; },
                         window_timeout))
      << window.caption();
  EXPECT_EQ(window.size(), (Point{sx_size, sy_size}));
  EXPECT_EQ(SCREEN_W, sx_size);
  EXPECT_EQ(SCREEN_H, sy_size);
  EXPECT_EQ(bitmap_color_depth(screen), colour_depth);
  // X draws the pointer, so no sprite of it is painted into the picture,
  // where each frame would cover it; not even after the start-up warp.
  EXPECT_TRUE(gfx_capabilities & GFX_HW_CURSOR);
  wait_for_pointer_warp();
  long lit = 0;
  for (int y = 0; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; ++x)
      lit += getpixel(screen, x, y) != black();
  EXPECT_EQ(lit, 0) << "pixels that are not black";
  EXPECT_EQ(game.screen_buffer->w, sx_size);
  EXPECT_EQ(game.screen_buffer->h, sy_size);
}

TEST_F(StartUp, closing_the_game_takes_its_window_away) {
  XWindow window;
  ASSERT_TRUE(window.find(window_timeout));
  end_game();
  EXPECT_TRUE(window.gone(window_timeout));
}

// Tiles are tried in pairs, gem_0.bmp, gem_0h.bmp, gem_1.bmp, ...; the first
// one missing stops the loading and the run draws simple circles instead.
// Either way the player sees the board, and no message.
struct TileCase {
  std::string missing; // "": every file is there
  bool tiles_shown;
};

void PrintTo(const TileCase &c, std::ostream *out) {
  *out << (c.missing.empty() ? "nothing" : c.missing) << " missing";
}

class TileLoading : public GameFixture,
                    public testing::WithParamInterface<TileCase> {
protected:
  TileLoading()
      : GameFixture([] {
          if (!GetParam().missing.empty())
            remove_file(GetParam().missing);
        }) {}
};

// The picture of a tile file as the game's screen shows it.
Image tile_picture(int kind, bool highlighted) {
  PALETTE palette;
  BITMAP *tile = load_bmp(game_files::tile(kind, highlighted).c_str(), palette);
  if (!tile)
    return {};
  Image picture = image_of(tile);
  destroy_bitmap(tile);
  return picture;
}

// The whole screen with `board` in the tiles of the files, the tile of the
// cell `hovered` highlighted.
Image board_in_tiles(const Board &board, int hovered) {
  Image screen{sx_size, sy_size,
               std::vector<Rgb>(std::size_t(sx_size) * sy_size, black_rgb)};
  for (int cell = 0; cell < board_cells; ++cell) {
    const Image tile = tile_picture(board[cell], cell == hovered);
    const Point o = cell_origin(cell);
    for (int y = 0; y < tile.height; ++y)
      for (int x = 0; x < tile.width; ++x)
        screen.pixels[std::size_t(o.y + y) * sx_size + o.x + x] = tile.at(x, y);
  }
  return screen;
}

TEST_P(TileLoading, picks_the_drawing_from_the_tiles_found_without_a_message) {
  constexpr int hovered = cell_index(4, 5);
  XWindow window;
  ASSERT_TRUE(window.find(window_timeout));
  VeskaroProbe::mode(game) = gem_kinds_max;
  game.RESET();
  const Board board = board_of(game);
  clear_to_color(game.screen_buffer, black());
  game.draw();
  game.cell_hover(cell_centre(hovered).x, cell_centre(hovered).y);
  game.present();

  const bool tiles = GetParam().tiles_shown;
  const Image in_tiles = tiles ? board_in_tiles(board, hovered) : Image{};
  const auto shows_board = [&](const Image &shot) {
    if (tiles)
      return shows_picture(shot, in_tiles);
    return read_board(shot) == board && highlighted(shot, hovered);
  };
  EXPECT_TRUE(
      wait_until([&] { return shows_board(window.capture()); }, window_timeout))
      << "the window does not show this board "
      << (tiles ? "in the files' tiles" : "in circles") << ":\n"
      << board_text(board);
  EXPECT_EQ(message_text(), "");
}

using game_files::tile;

INSTANTIATE_TEST_SUITE_P(
    MissingTiles, TileLoading,
    testing::Values(TileCase{"", true}, TileCase{tile(5, true), false},
                    TileCase{tile(1, false), false},
                    TileCase{tile(1, true), false},
                    TileCase{tile(9, true), false}),
    [](const testing::TestParamInfo<TileCase> &c) {
      return "missing_" +
             kit::test_name(c.param.missing.empty() ? "none" : c.param.missing);
    });

} // namespace
