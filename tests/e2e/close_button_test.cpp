// The window's close button, and the desktop's or the terminal's request to
// end (SIGTERM, SIGINT), end the real program cleanly from every screen.
#include "e2e_steps.h"

#include <csignal>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

enum class Screen { title, play, game_over };

// 0: the window's close button; otherwise the signal sent to the game.
struct CloseCase {
  const char *name;
  Screen screen;
  int signal;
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

  if (GetParam().signal == 0)
    game.close_window();
  else
    ASSERT_EQ(kill(game.pid(), GetParam().signal), 0);
  const auto status = game.wait_exit();
  ASSERT_TRUE(status) << "the game is still running after its window closed";
  EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
  EXPECT_FALSE(game.window_exists());
}

INSTANTIATE_TEST_SUITE_P(
    Close, CloseButton,
    testing::Values(CloseCase{"on_the_title", Screen::title, 0},
                    CloseCase{"during_play", Screen::play, 0},
                    CloseCase{"on_the_game_over_picture", Screen::game_over, 0},
                    CloseCase{"terminated_on_the_title", Screen::title,
                              SIGTERM},
                    CloseCase{"terminated_during_play", Screen::play, SIGTERM},
                    CloseCase{"terminated_on_the_game_over_picture",
                              Screen::game_over, SIGTERM},
                    CloseCase{"interrupted_during_play", Screen::play, SIGINT}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
