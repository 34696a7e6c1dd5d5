// The play loop, driven the way a player drives it: the pointer and the
// buttons it reads, ESC, SPACE and the window's close button, with the board
// and the window read back while it runs.
#include "fixture.h"
#include "x_window.h"

namespace {

using namespace kit;
using namespace std::chrono_literals;

// No group of two anywhere but cells 0-1 (kind 1) and 106-107 (kind 2).
const char *const two_groups = "1 1 3 1 2 3 1 2 3 1 2 3\n"
                               "2 3 1 2 3 1 2 3 1 2 3 1\n"
                               "3 1 2 3 1 2 3 1 2 3 1 2\n"
                               "1 2 3 1 2 3 1 2 3 1 2 3\n"
                               "2 3 1 2 3 1 2 3 1 2 3 1\n"
                               "3 1 2 3 1 2 3 1 2 3 1 2\n"
                               "1 2 3 1 2 3 1 2 3 1 2 3\n"
                               "2 3 1 2 3 1 2 3 1 2 3 1\n"
                               "3 1 2 3 1 2 3 1 2 3 2 2\n";

// One group left: cells 0-1.
const char *const last_group = "1 1 3 1 2 3 1 2 3 1 2 3\n"
                               "2 3 1 2 3 1 2 3 1 2 3 1\n"
                               "3 1 2 3 1 2 3 1 2 3 1 2\n"
                               "1 2 3 1 2 3 1 2 3 1 2 3\n"
                               "2 3 1 2 3 1 2 3 1 2 3 1\n"
                               "3 1 2 3 1 2 3 1 2 3 1 2\n"
                               "1 2 3 1 2 3 1 2 3 1 2 3\n"
                               "2 3 1 2 3 1 2 3 1 2 3 1\n"
                               "3 1 2 3 1 2 3 1 2 3 1 2\n";

// No move left, and cell 13 empty.
const char *const stuck_with_a_hole = "1 2 3 1 2 3 1 2 3 1 2 3\n"
                                      "2 0 1 2 3 1 2 3 1 2 3 1\n"
                                      "3 1 2 3 1 2 3 1 2 3 1 2\n"
                                      "1 2 3 1 2 3 1 2 3 1 2 3\n"
                                      "2 3 1 2 3 1 2 3 1 2 3 1\n"
                                      "3 1 2 3 1 2 3 1 2 3 1 2\n"
                                      "1 2 3 1 2 3 1 2 3 1 2 3\n"
                                      "2 3 1 2 3 1 2 3 1 2 3 1\n"
                                      "3 1 2 3 1 2 3 1 2 3 1 2\n";

constexpr int first_group_cell = 0;

// two_groups after a click on its first group.
Board without_the_first_group() {
  return model::without(parse_board(two_groups), {0, 1});
}
// The other end of the board, in a group of its own, so a click that acted here instead of on cell
// 0 would show in the board.
constexpr int second_group_cell = 107;
constexpr int hole_cell = 13;

// The game-over picture of these tests: one colour, so the screen shows at
// a glance whether it is up.
constexpr Rgb overlay_rgb{255, 255, 0};
// In the gap between cells 0 and 1: black whenever the board is shown.
constexpr int gap_x = 64;
// Cell 0's right edge line is at x = 61 and cell 1's left one at x = 68, so x = 64 touches
// neither.
constexpr int gap_y = 30;

// How long a test that expects silence listens for a sample.
constexpr auto sound_window = 300ms;

enum class Drawing { tiles, simple };

// Lets a script of moves act on the game while PLAY() runs. The moves note what they see in local
// variables of the test, which checks them, and the final board, once play() is back. A board must
// be set up before play() is called.
class PlayLoop : public GameFixture {
protected:
  XWindow window;
  Player player;

  // ASSERT_TRUE returns from the function it stands in, which a constructor does not allow, so the
  // files are written in a lambda handed to the base class.
  explicit PlayLoop(Drawing drawing = Drawing::tiles)
      : GameFixture([drawing] {
          ASSERT_TRUE(write_picture(game_files::game_over_picture, sx_size,
                                    sy_size, overlay_rgb));
          if (drawing == Drawing::simple) {
            ASSERT_TRUE(use_simple_drawing());
          }
        }) {}

  void SetUp() override {
    // A fatal failure here makes googletest skip the test body, so no test runs without a window.
    ASSERT_TRUE(window.find(window_timeout));
    // Waited for here so that a late warp does not overwrite a position a test has set. The result
    // is ignored: a warp that was not seen does not fail the test.
    window.wait_for_pointer_warp(window_timeout);
  }

  void play(const std::function<void()> &moves) {
    player.play([this] { game.PLAY(); }, moves);
  }

  static void point_at_cell(int cell) { Player::point_at(cell_centre(cell)); }

  // Reads the window through the X server, not the game's buffer, so it tells only of frames that
  // were presented.
  bool shows(Point p, Rgb colour) {
    return shows_colour(window.pixel(p.x, p.y), colour);
  }
  bool shows_black(Point p) { return shows(p, black_rgb); }

  bool overlay_shown() { return shows({gap_x, gap_y}, overlay_rgb); }

  std::string board() { return board_text(board_of(game)); }
};

// The press is seen over cell 0 and the release comes over cell 107. Only cells 0 and 1 may be
// gone afterwards; acting where the button was let go would take 106 and 107 instead.
TEST_F(PlayLoop, a_click_acts_on_the_cell_where_the_press_was_seen) {
  start(3, two_groups);
  bool removal_heard = false;
  play([&] {
    point_at_cell(first_group_cell);
    Player::set_buttons(left_button);
    // Gives the loop time to see the button down at the first cell before the pointer moves away.
    pause_for(hold_time);
    point_at_cell(second_group_cell);
    pause_for(hold_time);
    Player::set_buttons(0);
    removal_heard = sample_plays_within(1000ms, game.sample_sound_01);
  });
  EXPECT_EQ(board(), board_text(without_the_first_group()));
  EXPECT_TRUE(removal_heard);
}

struct OtherButtons {
  const char *name;
  int buttons;
};

// googletest finds this by the argument's type and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const OtherButtons &b, std::ostream *out) { *out << b.name; }

class OtherButtonClick : public PlayLoop,
                         public testing::WithParamInterface<OtherButtons> {};

TEST_P(OtherButtonClick, does_nothing) {
  start(3, two_groups);
  // Starts at the value that fails, so the test cannot pass unless the moves got as far as
  // listening.
  bool sound = true;
  play([&] {
    point_at_cell(first_group_cell);
    Player::click(GetParam().buttons);
    sound = sample_plays_within(sound_window);
  });
  EXPECT_EQ(board(), board_text(parse_board(two_groups)));
  // An unchanged board alone would not show that the group search was never started, so its
  // counter is checked too.
  EXPECT_EQ(game.walk_activations, 0u);
  EXPECT_FALSE(sound);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, OtherButtonClick,
    testing::Values(OtherButtons{"right", right_button},
                    OtherButtons{"both", left_button | right_button}),
    by_name);

// A left click that lands on no gem: nothing is removed, nothing is heard,
// and the board is not tested for a move (on this stuck board that test
// would put up the game-over picture).
struct Miss {
  const char *name;
  int x;
  int y;
};

void PrintTo(const Miss &m, std::ostream *out) { *out << m.name; }

class MissedClick : public PlayLoop,
                    public testing::WithParamInterface<Miss> {};

TEST_P(MissedClick, removes_nothing_plays_nothing_and_tests_nothing) {
  start(3, stuck_with_a_hole);
  bool sound = true;
  bool overlay = true;
  play([&] {
    Player::point_at(GetParam().x, GetParam().y);
    Player::click(left_button);
    sound = sample_plays_within(sound_window);
    // Read after the listening time, so a picture put up in answer to the click has had that long
    // to appear.
    overlay = overlay_shown();
  });
  EXPECT_EQ(board(), board_text(parse_board(stuck_with_a_hole)));
  EXPECT_EQ(game.walk_activations, 0u);
  EXPECT_FALSE(sound);
  EXPECT_FALSE(overlay);
}

// The empty square is hit at its centre: cell 13 has its corner at (68, 69), and 30 more each way
// is (98, 99). The edge line is the left one of cell 14, at x = 1 + 2 * 67 = 135.
INSTANTIATE_TEST_SUITE_P(Points, MissedClick,
                         testing::Values(Miss{"empty_square", 98, 99},
                                         Miss{"gap", gap_x, gap_y},
                                         Miss{"edge_line", 135, 99},
                                         Miss{"right_of_the_board", 799, 300},
                                         Miss{"below_the_board", 400, 599}),
                         by_name);

TEST_F(PlayLoop, a_click_that_leaves_no_move_puts_up_the_game_over_picture) {
  start(3, last_group);
  bool overlay = false;
  play([&] {
    point_at_cell(first_group_cell);
    Player::click(left_button);
    // The picture is polled for until it shows or the time is up, so a slow machine only makes the
    // test longer.
    const auto deadline = std::chrono::steady_clock::now() + window_timeout;
    while (!overlay && std::chrono::steady_clock::now() < deadline)
      overlay = overlay_shown();
  });
  EXPECT_TRUE(overlay);
  // The clicked cell is still empty, so the picture came up over the board the click left and not
  // over a new deal.
  EXPECT_EQ(game.get_value(first_group_cell), 0);
}

TEST_F(PlayLoop, while_the_left_button_is_held_esc_waits_for_its_release) {
  start(3, two_groups);
  bool left_while_held = true;
  play([&] {
    point_at_cell(first_group_cell);
    Player::set_buttons(left_button);
    pause_for(hold_time);
    // Set directly in Allegro's key array and left down, so ESC is still pressed when the button
    // is let go.
    key[KEY_ESC] = 1;
    // Must time out: a return within these 200 ms would mean that ESC was obeyed during the hold.
    left_while_held = player.wait_for_return(200ms);
    Player::set_buttons(0);
  });
  EXPECT_FALSE(left_while_held);
  // The click still counts once the button is up.
  EXPECT_EQ(board(), board_text(without_the_first_group()));
}

// Which deal from `seed` the board is: 0 when it is none of the first
// `deals_searched`.
int deal_number(VESKARO &game, unsigned seed) {
  constexpr int deals_searched = 200000;
  // The number of kinds has to be the one the board was dealt with, since it decides what each
  // random number turns into.
  const int kinds = VeskaroProbe::mode(game);
  srand(seed);
  for (int n = 1; n <= deals_searched; ++n) {
    bool same = true;
    // The loop does not stop at the first difference. A deal takes one number for each cell, so
    // all 108 must be drawn for the next round to begin where the next deal began.
    for (int i = 0; i < board_cells; ++i)
      same &= rand() % kinds + 1 == game.get_value(i);
    if (same)
      return n;
  }
  return 0;
}

TEST_F(PlayLoop, held_space_deals_again_and_again_and_the_last_deal_stays) {
  constexpr unsigned seed = 42;
  // Set up before the seeding, so that random numbers used by the set-up cannot shift the count of
  // deals. The board starts empty, which no deal can produce, as dealt values begin at 1.
  set_up_game(game, 3, Board{});
  srand(seed);
  bool screen_still = false;
  play([&] {
    key[KEY_SPACE] = 1;
    pause_for(150ms);
    key[KEY_SPACE] = 0;
    // Lets the last deal reach the window before the first picture is taken.
    pause_for(100ms);
    const Image before = window.capture();
    pause_for(150ms);
    const Image after = window.capture();
    // Two failed captures would both be empty and compare equal, hence the first condition.
    screen_still = !before.empty() && before.pixels == after.pixels;
  });
  const int deals = deal_number(game, seed);
  // A result of 0, for a board that matches no deal, fails here as well as a single deal does.
  EXPECT_GE(deals, 2) << board();
  EXPECT_TRUE(screen_still);
}

bool all_black(BITMAP *bitmap) {
  for (int y = 0; y < bitmap->h; ++y)
    for (int x = 0; x < bitmap->w; ++x)
      if (getpixel(bitmap, x, y) != black())
        return false;
  return true;
}

// Without tiles the gems are circles of known colours, easy to see: the
// highlighted one larger.
class SimplePlayLoop : public PlayLoop {
protected:
  SimplePlayLoop() : PlayLoop(Drawing::simple) {}
};

enum class Leave { escape, close_button };

void PrintTo(Leave leave, std::ostream *out) {
  *out << (leave == Leave::escape ? "ESC" : "close button");
}

class LeavingPlay : public SimplePlayLoop,
                    public testing::WithParamInterface<Leave> {};

TEST_P(LeavingPlay, the_game_starts_and_ends_on_a_black_buffer) {
  start(3, stuck_with_a_hole);
  // White until the game presents its first frame.
  clear_to_color(game.screen_buffer, makecol(255, 255, 255));
  // Puts the white into the window too, so black seen there later has to come from the game's own
  // frames.
  game.present();
  bool board_shown = false;
  bool hole_black = false;
  bool gap_black = false;
  bool left_in_time = false;
  play([&] {
    // The first cell's blue gem: the window shows the game's frames.
    board_shown = wait_until([&] { return shows(cell_centre(0), gem_rgb(1)); },
                             window_timeout);
    // Read only after the first gem was seen, when a frame of the game is up. A start on an
    // uncleared buffer would leave white in the gap.
    hole_black = shows_black(cell_centre(hole_cell));
    gap_black = shows_black({gap_x, gap_y});
    if (GetParam() == Leave::escape)
      Player::hold_key(KEY_ESC);
    else
      window.close();
    left_in_time = player.wait_for_return(window_timeout);
  });
  EXPECT_TRUE(board_shown);
  EXPECT_TRUE(hole_black);
  EXPECT_TRUE(gap_black);
  EXPECT_TRUE(left_in_time);
  EXPECT_TRUE(all_black(game.screen_buffer));
  // Compares two truths: the flag must be set after the close button and must not be set after
  // ESC.
  EXPECT_EQ(close_button_pressed == 1, GetParam() == Leave::close_button);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingPlay,
                         testing::Values(Leave::escape, Leave::close_button),
                         [](const testing::TestParamInfo<Leave> &leave) {
                           // googletest allows no space in a test's name, so the text that PrintTo
                           // writes for the close button cannot serve here.
                           return leave.param == Leave::escape ? "escape"
                                                               : "close_button";
                         });

// Cells 20 and 21 are neighbours in the second row, so the highlight has to leave one square as it
// enters the next. Both hold gems; an empty square would look black at the tested point whatever
// the pointer did.
TEST_F(SimplePlayLoop, the_highlight_follows_the_pointer) {
  start(3, two_groups);
  constexpr int first = 20;
  constexpr int second = 21;
  // Inside the large circle, outside the small one.
  constexpr int between =
      (board_grid::small_radius + board_grid::hover_radius) / 2;
  // One pixel right of the centre decides: a small circle leaves it black, a large one covers it.
  auto large = [&](int cell) {
    const Point c = cell_centre(cell);
    return !shows_black({c.x + between, c.y});
  };
  bool first_large = false;
  bool second_large = false;
  bool moved_on = false;
  bool first_back = false;
  play([&] {
    point_at_cell(first);
    first_large = wait_until([&] { return large(first); }, window_timeout);
    // Read without waiting, as the frame that enlarged the first gem must show the second one
    // small.
    second_large = large(second);
    point_at_cell(second);
    moved_on = wait_until([&] { return large(second); }, window_timeout);
    // Also read without waiting: once the second gem is large, the first must already have shrunk.
    first_back = !large(first);
  });
  EXPECT_TRUE(first_large);
  EXPECT_FALSE(second_large);
  EXPECT_TRUE(moved_on);
  EXPECT_TRUE(first_back);
}

} // namespace
