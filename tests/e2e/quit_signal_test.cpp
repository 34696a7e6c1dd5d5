// The desktop's request to end (SIGTERM) and the terminal's (SIGINT) end the
// real program as cleanly as its close button, from every screen. A Windows
// program gets no signals: these cases are the game's on Linux alone.
#include "e2e_steps.h"

#include <csignal>

namespace e2e {
namespace {

using namespace kit;

struct SignalCase {
  const char *name;
  Screen screen;
  int signal;
};

void PrintTo(const SignalCase &c, std::ostream *out) { *out << c.name; }

class QuitSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(QuitSignal, ends_the_program_with_status_zero) {
  use_simple_drawing();
  Game game;
  open_game(game);
  ASSERT_NO_FATAL_FAILURE(go_to_screen(game, GetParam().screen));
  ASSERT_EQ(kill(game.pid(), GetParam().signal), 0);
  expect_clean_end(game);
}

INSTANTIATE_TEST_SUITE_P(
    Close, QuitSignal,
    testing::Values(
        SignalCase{"terminated_on_the_title", Screen::title, SIGTERM},
        SignalCase{"terminated_during_play", Screen::play, SIGTERM},
        SignalCase{"terminated_on_the_game_over_picture", Screen::game_over,
                   SIGTERM},
        SignalCase{"interrupted_during_play", Screen::play, SIGINT}),
    by_name);

} // namespace
} // namespace e2e
