// The window's close button ends the real program from every screen.
#include "player_steps.h"

namespace e2e {
namespace {

enum class Screen { title, play, game_over };

struct CloseCase {
  const char *name;
  Screen screen;
};

void PrintTo(const CloseCase &c, std::ostream *out) { *out << c.name; }

class CloseButton : public testing::TestWithParam<CloseCase> {};

TEST_P(CloseButton, ends_the_program_with_status_zero) {
  use_simple_drawing();
  Game game;
  open_game(game);
  const Image title = load_picture(title_file);
  ASSERT_FALSE(game.wait_for_screen(
                       [&](const Image &s) { return shows_title(s, title); })
                   .empty());
  if (GetParam().screen != Screen::title) {
    const Board board = choose_game(game, Key::digit_3, 3);
    if (GetParam().screen == Screen::game_over) {
      ASSERT_TRUE(
          play_to_the_end(game, board, Strategy::largest_group, /*seed=*/1));
    }
  }

  game.close_window();
  const auto status = game.wait_exit();
  ASSERT_TRUE(status) << "the game is still running after its window closed";
  EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
  EXPECT_FALSE(game.window_exists());
}

INSTANTIATE_TEST_SUITE_P(
    Close, CloseButton,
    testing::Values(CloseCase{"on_the_title", Screen::title},
                    CloseCase{"during_play", Screen::play},
                    CloseCase{"on_the_game_over_picture", Screen::game_over}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
