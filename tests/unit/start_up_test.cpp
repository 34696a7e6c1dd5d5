// Start-up and shutdown: the window, the pictures, sounds and tiles a run
// finds in its folder, and the reports that end a run that cannot start.
#include "unit_support.h"

#include <algorithm>
#include <vector>

namespace {

// The version the project is built as, so caption and package agree.
const char *const caption = "VESKARO | ver. " VESKARO_VERSION " | mivetran";

TEST(StartUp, opens_an_800x600_window_with_the_caption_black_but_the_pointer) {
  VESKARO game;
  GameWindow window;
  ASSERT_TRUE(window.find(window_timeout));
  EXPECT_TRUE(window.caption_becomes(caption, window_timeout))
      << window.caption();
  EXPECT_EQ(window.width(), 800);
  EXPECT_EQ(window.height(), 600);
  EXPECT_EQ(SCREEN_W, 800);
  EXPECT_EQ(SCREEN_H, 600);
  EXPECT_EQ(bitmap_color_depth(screen), 16);
  // The library draws its pointer into the screen: the only pixels that
  // are not black make one small sprite.
  constexpr int sprite_size = 16;
  int left = SCREEN_W, top = SCREEN_H, right = -1, bottom = -1;
  for (int y = 0; y < SCREEN_H; ++y) {
    for (int x = 0; x < SCREEN_W; ++x) {
      if (getpixel(screen, x, y) == makecol(0, 0, 0))
        continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  EXPECT_GE(right, left) << "no pointer on the screen";
  EXPECT_LT(right - left, sprite_size);
  EXPECT_LT(bottom - top, sprite_size);
  EXPECT_EQ(game.screen_buffer->w, 800);
  EXPECT_EQ(game.screen_buffer->h, 600);
}

TEST(StartUp, closing_the_game_takes_its_window_away) {
  GameWindow window;
  {
    VESKARO game;
    ASSERT_TRUE(window.find(window_timeout));
  }
  EXPECT_TRUE(window.gone(window_timeout));
}

// Tiles are tried in pairs, gem_0.bmp, gem_0h.bmp, gem_1.bmp, ...; the first
// one missing stops the loading and the run draws simple circles instead.
struct TileCase {
  const char *missing; // nullptr: every file is there
  int drawing_mode;
  std::size_t tiles;
  std::size_t highlighted_tiles;
};

void PrintTo(const TileCase &c, std::ostream *out) {
  *out << (c.missing ? c.missing : "nothing") << " missing";
}

class TileLoading : public testing::TestWithParam<TileCase> {};

TEST_P(TileLoading, picks_the_drawing_from_the_tiles_found_without_a_message) {
  const TileCase &c = GetParam();
  if (c.missing)
    remove_file(c.missing);
  VESKARO game;
  EXPECT_EQ(game.get_GFX_MODE(), c.drawing_mode);
  EXPECT_EQ(game.tiles_array.size(), c.tiles);
  EXPECT_EQ(game.tiles_array_h.size(), c.highlighted_tiles);
  for (BITMAP *tile : game.tiles_array)
    EXPECT_NE(tile, nullptr);
  for (BITMAP *tile : game.tiles_array_h)
    EXPECT_NE(tile, nullptr);
  EXPECT_FALSE(file_exists(message_path())) << read_file(message_path());
}

INSTANTIATE_TEST_SUITE_P(MissingTiles, TileLoading,
                         testing::Values(TileCase{nullptr, 1, 9, 9},
                                         TileCase{"gem_4h.bmp", 0, 5, 4},
                                         TileCase{"gem_0.bmp", 0, 0, 0},
                                         TileCase{"gem_0h.bmp", 0, 1, 0},
                                         TileCase{"gem_8h.bmp", 0, 9, 8}),
                         [](const testing::TestParamInfo<TileCase> &info) {
                           std::string name =
                               info.param.missing ? info.param.missing : "none";
                           for (char &ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return "missing_" + name;
                         });

// A required file missing or unreadable ends the run with its report; only
// the first one found wanting is reported.
struct FatalCase {
  const char *name;
  std::vector<const char *> removed;
  const char *broken; // replaced by text that is no picture or sound
  const char *message;
};

void PrintTo(const FatalCase &c, std::ostream *out) { *out << c.name; }

class FatalStartUp : public testing::TestWithParam<FatalCase> {};

TEST_P(FatalStartUp, reports_the_first_file_wanting_and_ends_with_failure) {
  const FatalCase &c = GetParam();
  for (const char *name : c.removed)
    remove_file(name);
  if (c.broken)
    std::ofstream(c.broken, std::ios::trunc) << "not a picture or a sound\n";

  const StartUp run = start_in_child();
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_FALSE(run.started()) << run.output;
  // The library ends the box's text with a line break.
  EXPECT_EQ(read_file(message_path()), std::string(c.message) + "\n");
  // The stand-in box is not dismissed with OK, so the library prints it too.
  EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    MissingFiles, FatalStartUp,
    testing::Values(
        FatalCase{
            "title", {"screen_game_01.bmp"}, nullptr, "gfx file not found!"},
        FatalCase{
            "overlay", {"screen_game_02.bmp"}, nullptr, "gfx file not found!"},
        FatalCase{
            "broken_title", {}, "screen_game_01.bmp", "gfx file not found!"},
        FatalCase{"removal_sound",
                  {"sound_01.wav"},
                  nullptr,
                  "sound_01.wav file not found!"},
        FatalCase{"lone_gem_sound",
                  {"sound_02.wav"},
                  nullptr,
                  "sound_02.wav file not found!"},
        FatalCase{"both_sounds",
                  {"sound_01.wav", "sound_02.wav"},
                  nullptr,
                  "sound_01.wav file not found!"},
        FatalCase{"overlay_and_sounds",
                  {"screen_game_02.bmp", "sound_01.wav", "sound_02.wav"},
                  nullptr,
                  "gfx file not found!"}),
    [](const testing::TestParamInfo<FatalCase> &info) {
      return std::string(info.param.name);
    });

TEST(StartUp, without_a_display_says_so_and_ends_with_failure) {
  const StartUp run = start_in_child([] { unsetenv("DISPLAY"); });
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_FALSE(run.started()) << run.output;
  EXPECT_NE(run.output.find("display"), std::string::npos) << run.output;
}

TEST(StartUp, with_every_file_the_run_starts_and_ends_cleanly) {
  const StartUp run = start_in_child();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.started()) << run.output;
  EXPECT_FALSE(file_exists(message_path()));
}

} // namespace
