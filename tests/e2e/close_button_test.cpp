// The window's close button ends the real program cleanly from every screen.
// (The desktop's and the terminal's requests to end, SIGTERM and SIGINT, are
// quit_signal_test.cpp's.)
#include "e2e_steps.h"

namespace e2e {
namespace {

using namespace kit;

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
  ASSERT_NO_FATAL_FAILURE(go_to_screen(game, GetParam().screen));
  game.close_window();
  expect_clean_end(game);
}

INSTANTIATE_TEST_SUITE_P(
    Close, CloseButton,
    testing::Values(CloseCase{"on_the_title", Screen::title},
                    CloseCase{"during_play", Screen::play},
                    CloseCase{"on_the_game_over_picture", Screen::game_over}),
    by_name);

} // namespace
} // namespace e2e
