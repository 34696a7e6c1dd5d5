// The title screen and the deal: the keys that start a game or quit, the
// close button, a new board, and the board's text dump.
#include "fixture.h"
#include "x_window.h"

#include <random>
#include <set>
#include <sstream>
#include <vector>

namespace {

using namespace kit;
using namespace std::chrono_literals;

// Fixes the rand() sequence for the deal, so the check that every kind turns up gives the same
// result on each run.
constexpr unsigned fixed_seed = 86421;

class Deal : public GameFixture, public testing::WithParamInterface<int> {};

TEST_P(Deal, deals_every_cell_a_gem_of_the_game_and_clears_the_marks) {
  const int kinds = GetParam();
  start(kinds, Board{});
  // Every mark is set by hand first, so that finding them clear afterwards shows that RESET
  // cleared them and not that they were never set.
  for (int i = 0; i < board_cells; ++i)
    VeskaroProbe::marks(game)[i] = 1;

  // Seeded right before RESET, after start(), so that numbers drawn during the start cannot shift
  // the deal.
  srand(fixed_seed);
  game.RESET();

  const Board board = board_of(game);
  EXPECT_TRUE(model::dealt(board, kinds)) << board_text(board);
  EXPECT_TRUE(marks_clear(game));
  // The set keeps one of each value, so its size is the number of different gems on the board.
  // With 3 kinds, a board holding just 1 and 2 gives a size of 2 and fails.
  EXPECT_EQ(std::set<int>(board.begin(), board.end()).size(),
            static_cast<std::size_t>(kinds))
      << board_text(board);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Deal, testing::Values(3, 9));

class BoardDump : public GameFixture {};

// A row of the board in twelve fields of four characters: a space, the
// digit, two spaces.
bool in_fields_of_two(const std::string &line) {
  constexpr std::size_t field = 4;
  if (line.size() != field * board_columns)
    return false;
  for (std::size_t at = 0; at < line.size(); at += field)
    if (line.substr(at, field) != std::string{' ', line[at + 1], ' ', ' '})
      return false;
  return true;
}

// What a reader of the dump finds: a blank line, the nine rows one a line,
// each gem's digit right-aligned in a field of two with two spaces after it,
// and a blank line to end; read back, the digits are the board.
TEST_F(BoardDump, reads_back_as_the_board_one_row_a_line_in_fields_of_two) {
  std::mt19937 rng(fixed_seed);
  Board board = random_board(rng, gem_kinds_max);
  board[cell_index(4, 7)] = 0; // an empty cell is written as 0 too
  set_board(game, board);
  const std::string dump = capture_stdout([&] { game.tt_print(); });
  EXPECT_EQ(parse_board(dump), board) << dump;

  std::istringstream text(dump);
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), board_rows + 2u) << dump;
  EXPECT_EQ(lines.front(), "");
  EXPECT_EQ(lines.back(), "");
  for (int row = 1; row <= board_rows; ++row)
    EXPECT_TRUE(in_fields_of_two(lines[row])) << lines[row];
}

// The title screen presents its picture every frame until the player
// quits, with ESC or with the window's close button.
enum class Quit { escape, close_button };

void PrintTo(Quit quit, std::ostream *out) {
  *out << (quit == Quit::escape ? "ESC" : "close button");
}

class TitleScreen : public GameFixture,
                    public testing::WithParamInterface<Quit> {};

TEST_P(TitleScreen, shows_the_title_picture_until_the_player_quits) {
  XWindow window;
  ASSERT_TRUE(window.find(window_timeout));
  Player player;
  // Both results are recorded inside the moves and checked after play() has returned. ESC is held
  // once the moves are over and ends the loop in any case, so only a wait made within them can
  // tell whether the tested way of quitting worked.
  bool quit_in_time = false;
  bool title_shown = false;
  const Image title = image_of(game.screen_game_01);
  auto window_shows_title = [&] {
    return shows_picture(window.capture(), title);
  };
  player.play([&] { game.toggle_mode(); },
              [&] {
                title_shown = wait_until(window_shows_title, window_timeout);
                // The loop must still be running here, or a title screen that left by itself would
                // pass for one that obeyed the quit.
                EXPECT_FALSE(player.loop_returned());
                if (GetParam() == Quit::escape)
                  Player::hold_key(KEY_ESC);
                else
                  window.close();
                quit_in_time = player.wait_for_return(window_timeout);
              });
  EXPECT_TRUE(title_shown);
  EXPECT_TRUE(quit_in_time);
  // Checks both directions: the close button must set the flag to 1, and ESC must not.
  EXPECT_EQ(close_button_pressed == 1, GetParam() == Quit::close_button);
}

INSTANTIATE_TEST_SUITE_P(Quits, TitleScreen,
                         testing::Values(Quit::escape, Quit::close_button),
                         [](const testing::TestParamInfo<Quit> &quit) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the text from PrintTo, which has a space, cannot serve
                           // here.
                           return quit.param == Quit::escape ? "escape"
                                                             : "close_button";
                         });

struct Choice {
  int scancode;
  int kinds;
};

void PrintTo(const Choice &c, std::ostream *out) { *out << c.kinds << " key"; }

class ModeChoice : public GameFixture,
                   public testing::WithParamInterface<Choice> {};

TEST_P(ModeChoice, a_digit_starts_a_game_of_that_many_kinds_and_esc_leaves) {
  const Choice &c = GetParam();
  // Starts from mode 0 and a blank board, so the mode and the gems checked below can only come
  // from the key press.
  start(0, Board{});
  Player player;
  player.play([&] { game.toggle_mode(); },
              [&] {
                // Lets the title loop get going before the key goes down, as the press lasts only
                // a short time.
                pause_for(100ms);
                Player::hold_key(c.scancode);
                pause_for(100ms);
                // ESC stays held after the game, so the title ends too.
              });
  EXPECT_EQ(VeskaroProbe::mode(game), c.kinds);
  EXPECT_TRUE(model::dealt(board_of(game), c.kinds))
      << board_text(board_of(game));
  EXPECT_TRUE(marks_clear(game));
}

INSTANTIATE_TEST_SUITE_P(Keys, ModeChoice,
                         testing::Values(Choice{KEY_3, 3}, Choice{KEY_9, 9}),
                         [](const testing::TestParamInfo<Choice> &choice) {
                           return "kinds_" + std::to_string(choice.param.kinds);
                         });

} // namespace
