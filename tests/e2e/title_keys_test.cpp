// The title screen and the keys of the game, played on the real program.
#include "e2e_steps.h"
#include "files.h"

#include <set>
#include <string>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

TEST(Title, opens_an_800x600_window_with_the_caption_and_the_title) {
  // The full set of tiles stays: this is the game as it is shipped.
  Game game;
  open_game(game);
  EXPECT_EQ(game.window_size(), (Point{sx_size, sy_size}));
  EXPECT_TRUE(wait_until([&] { return game.window_title() == game_caption; },
                         start_timeout))
      << "caption: " << game.window_title();
  const Image title = load_picture(title_file);
  ASSERT_FALSE(title.empty());
  const Image shot = game.wait_for_screen(
      [&](const Image &s) { return shows_title(s, title); });
  EXPECT_FALSE(shot.empty())
      << "title picture shown at "
      << share_shown(game.screenshot(), title) * 100 << "%";
}

TEST(Title, escape_quits_with_status_zero) {
  Game game;
  open_game(game);
  game.press_key(Key::escape);
  const auto status = game.wait_exit();
  ASSERT_TRUE(status) << "the game is still running";
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
  // With every file in place the run started and ended without a message.
  EXPECT_EQ(message_text(), "");
}

struct GameChoice {
  const char *name;
  Key key;
  int kinds;
  // 108 random gems show every kind, or all but one of nine (the chance
  // that two are missing is below one in a billion).
  int kinds_surely_seen;
};

void PrintTo(const GameChoice &choice, std::ostream *out) {
  *out << choice.name;
}

class ChoosingAGame : public testing::TestWithParam<GameChoice> {};

TEST_P(ChoosingAGame, deals_a_full_board_of_that_many_kinds) {
  use_simple_drawing();
  Game game;
  open_game(game);
  const GameChoice choice = GetParam();
  const Board board = choose_game(game, choice.key, choice.kinds);
  ASSERT_TRUE(dealt(board, choice.kinds)) << board_text(board);
  const std::set<int> kinds_seen(board.begin(), board.end());
  EXPECT_GE(static_cast<int>(kinds_seen.size()), choice.kinds_surely_seen)
      << board_text(board);
}

INSTANTIATE_TEST_SUITE_P(
    TitleKeys, ChoosingAGame,
    testing::Values(GameChoice{"three", Key::digit_3, 3, 3},
                    GameChoice{"nine", Key::digit_9, 9, 8}),
    by_name);

TEST(PlayKeys, space_deals_a_new_board_of_the_same_kinds_that_stays) {
  use_simple_drawing();
  Game game;
  open_game(game);
  const Board first = choose_game(game, Key::digit_3, 3);
  game.press_key(Key::space);
  // Dealing stops with the key: the last board dealt stays.
  const std::optional<Board> steady = wait_for_steady_board(game);
  ASSERT_TRUE(steady) << "the board keeps changing after SPACE";
  EXPECT_TRUE(dealt(*steady, 3)) << board_text(*steady);
  EXPECT_NE(*steady, first) << "SPACE dealt no new board";
}

TEST(PlayKeys, escape_returns_to_the_title_where_another_game_can_be_chosen) {
  use_simple_drawing();
  Game game;
  open_game(game);
  const Image title = load_picture(title_file);
  choose_game(game, Key::digit_3, 3);
  EXPECT_TRUE(back_to_title(game, title)) << "the title did not come back";
  // A short press leaves the program on its title screen.
  ASSERT_TRUE(game.running());
  EXPECT_TRUE(shows_title(game.screenshot(), title));
  const Board nine = choose_game(game, Key::digit_9, 9);
  EXPECT_TRUE(dealt(nine, 9)) << board_text(nine);
}

} // namespace
} // namespace e2e
