// Whole games on the real program, every click checked against the rules:
// what falls, what refills, when the game is over, and the fall on screen.
#include "e2e_steps.h"

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;
using namespace std::chrono_literals;

struct PlayerStyle {
  const char *name;
  Strategy strategy;
  unsigned seed;
};

void PrintTo(const PlayerStyle &s, std::ostream *out) { *out << s.name; }

class ThreeKindGame : public testing::TestWithParam<PlayerStyle> {};

TEST_P(ThreeKindGame, follows_the_rules_to_game_over_and_space_deals_again) {
  use_simple_drawing();
  Game game;
  open_game(game);
  const Board board = choose_game(game, Key::digit_3, 3);
  ASSERT_TRUE(dealt(board, 3));

  GameRecord record;
  ASSERT_TRUE(play_to_the_end(game, board, GetParam().strategy, GetParam().seed,
                              &record));
  EXPECT_TRUE(record.lone_gem_clicked) << "no lone gem met in the game";

  const Image overlay = load_picture(game_over_file);
  game.press_key(Key::space);
  const Image shot = game.wait_for_screen([&](const Image &s) {
    return dealt(read_board(s), 3) && !shows_most_of(s, overlay, mask_colour);
  });
  EXPECT_FALSE(shot.empty()) << "SPACE on the game-over picture dealt no board";
}

INSTANTIATE_TEST_SUITE_P(
    Play, ThreeKindGame,
    testing::Values(PlayerStyle{"largest_group", Strategy::largest_group, 1},
                    PlayerStyle{"random_group", Strategy::random_group, 7},
                    PlayerStyle{"other_random_group", Strategy::random_group,
                                2013}),
    by_name);

TEST(GameOver, escape_on_the_game_over_picture_returns_to_the_title) {
  use_simple_drawing();
  Game game;
  open_game(game);
  const Board board = choose_game(game, Key::digit_3, 3);
  ASSERT_TRUE(play_to_the_end(game, board, Strategy::largest_group, 1));

  const Image title = load_picture(title_file);
  EXPECT_TRUE(back_to_title(game, title))
      << "ESC on the game-over picture did not bring the title back";
  EXPECT_TRUE(game.running()) << "ESC on the game-over picture ended the game";
}

// A removal whose fall moves some gem that stays: the board before the
// click cannot pass for the board after it.
int group_with_a_fall(const Board &board) {
  int best = -1;
  std::size_t best_size = 0;
  for (const auto &region : regions(board)) {
    if (region.size() < 2 || region.size() <= best_size)
      continue;
    const Board after = predict_click(board, region.front()).settled;
    for (int c = 0; c < board_cells; ++c) {
      if (after[c] != 0 && after[c] != board[c]) {
        best = region.front();
        best_size = region.size();
        break;
      }
    }
  }
  return best;
}

constexpr int nine_kind_clicks = 6;

TEST(NineKindGame, refills_every_hole_and_keeps_the_gems_that_stay) {
  use_simple_drawing();
  Game game;
  open_game(game);
  Board board = choose_game(game, Key::digit_9, 9);
  for (int click = 0; click < nine_kind_clicks && has_move(board); ++click) {
    const int cell = group_with_a_fall(board);
    ASSERT_GE(cell, 0) << board_text(board);
    const Image shot = click_and_wait_for_refill(game, board, cell, click);
    ASSERT_FALSE(shot.empty());
    board = read_board(shot);
  }
}

TEST(FallAnimation, shows_the_gems_coming_down_pass_by_pass) {
  use_simple_drawing();
  Game game;
  open_game(game);
  Board board = choose_game(game, Key::digit_3, 3);
  const int cell = deal_a_long_fall(game, board);
  ASSERT_GE(cell, 0) << board_text(board);
  const ClickOutcome outcome = predict_click(board, cell);

  game.click_cell(cell);
  // A pass stays on the screen for its pause; a read that falls inside the
  // copy of a frame to the window shows parts of two. A board counts as
  // seen once two reads in a row agree on it.
  std::vector<Board> seen;
  Board last{};
  const bool settled = wait_until(
      [&] {
        const Board now = read_board(game.screenshot());
        const bool held = now == last;
        last = now;
        if (held && now != board && (seen.empty() || seen.back() != now))
          seen.push_back(now);
        return held && now == outcome.settled;
      },
      settle_timeout, 1ms);
  ASSERT_TRUE(settled) << "the board never settled to\n"
                       << board_text(outcome.settled);

  expect_the_passes_in_order(seen, outcome);
}

} // namespace
} // namespace e2e
