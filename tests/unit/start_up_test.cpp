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
struct TileCase {
  std::string missing; // "": every file is there
  int drawing_mode;
  std::size_t tiles;
  std::size_t highlighted_tiles;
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

TEST_P(TileLoading, picks_the_drawing_from_the_tiles_found_without_a_message) {
  const TileCase &c = GetParam();
  EXPECT_EQ(game.get_GFX_MODE(), c.drawing_mode);
  EXPECT_EQ(game.tiles_array.size(), c.tiles);
  EXPECT_EQ(game.tiles_array_h.size(), c.highlighted_tiles);
  for (BITMAP *tile : game.tiles_array)
    EXPECT_NE(tile, nullptr);
  for (BITMAP *tile : game.tiles_array_h)
    EXPECT_NE(tile, nullptr);
  EXPECT_EQ(message_text(), "");
}

using game_files::tile;

INSTANTIATE_TEST_SUITE_P(
    MissingTiles, TileLoading,
    testing::Values(TileCase{"", 1, 9, 9}, TileCase{tile(5, true), 0, 5, 4},
                    TileCase{tile(1, false), 0, 0, 0},
                    TileCase{tile(1, true), 0, 1, 0},
                    TileCase{tile(9, true), 0, 9, 8}),
    [](const testing::TestParamInfo<TileCase> &c) {
      return "missing_" +
             kit::test_name(c.param.missing.empty() ? "none" : c.param.missing);
    });

} // namespace
