// The web edition played in headless Chromium as a player plays it in a
// browser tab: the title in the page, choosing a game, clicks and taps
// checked against the rules model, the fall pass by pass, game over, the
// game's end on the page, a missing file's message, the sound, and both
// ways a host can serve the site.
#include "e2e_steps.h"
#include "web_game.h"

#include <algorithm>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;
using namespace std::chrono_literals;

// With one tile left out the game draws plain circles, which the board
// reader knows.
WebOptions simple_drawing(WebOptions options = {}) {
  options.left_out.push_back(tile_left_out());
  return options;
}

TEST(WebPage, shows_the_title_in_the_canvas_and_the_caption_as_its_title) {
  WebGame game;
  open_game(game);
  const PageState page = game.state();
  EXPECT_EQ(page.title, game_caption);
  EXPECT_TRUE(page.isolated);
  EXPECT_NE(page.icon.find("icon-48.png"), std::string::npos) << page.icon;
  EXPECT_FALSE(page.notice) << *page.notice;
}

TEST(WebPage, tells_the_player_when_the_browser_cannot_run_the_game) {
  WebOptions options;
  options.insecure = true;
  WebGame game(options);
  ASSERT_TRUE(game.start());
  PageState page;
  EXPECT_TRUE(wait_until(
      [&] {
        page = game.state();
        return page.unsupported;
      },
      start_timeout, 50ms))
      << game.output();
  ASSERT_TRUE(page.notice) << game.output();
  EXPECT_NE(page.notice->find("over https"), std::string::npos) << *page.notice;
  EXPECT_EQ(page.frames_painted, 0);
}

// Once loaded, the site is kept by its service worker.
TEST(WebPage, plays_offline_once_loaded) {
  WebGame game(simple_drawing());
  open_game(game);
  ASSERT_TRUE(wait_until([&] { return game.state().kept_offline; },
                         start_timeout, 50ms));
  game.go_offline();
  ASSERT_TRUE(game.wait_until_ready()) << game.output();
  const Image title = load_picture(title_file);
  ASSERT_FALSE(game.wait_for_screen(
                       [&](const Image &s) { return shows_title(s, title); })
                   .empty())
      << game.output();
  EXPECT_TRUE(dealt(choose_game(game, Key::digit_3, 3), 3));
}

struct Host {
  const char *name;
  bool isolation_headers;
};

void PrintTo(const Host &h, std::ostream *out) { *out << h.name; }

class ServedBy : public testing::TestWithParam<Host> {};

// A host that cannot send the isolation headers gets them from the site's
// service worker: the page loads again through it, then plays the same.
TEST_P(ServedBy, the_game_plays_click_by_click) {
  WebOptions options = simple_drawing();
  options.isolation_headers = GetParam().isolation_headers;
  WebGame game(options);
  open_game(game);
  const PageState page = game.state();
  EXPECT_TRUE(page.isolated);
  EXPECT_TRUE(page.served_by_worker || GetParam().isolation_headers);

  Board board = choose_game(game, Key::digit_3, 3);
  const Image overlay = load_picture(game_over_file);
  std::mt19937 random(GetParam().isolation_headers ? 1 : 2);
  constexpr int clicks = 3;
  for (int click = 0; click < clicks && has_move(board); ++click) {
    const std::optional<Board> now = click_and_check(
        game, board, choose_group(board, Strategy::random_group, random),
        overlay);
    ASSERT_TRUE(now);
    board = *now;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Web, ServedBy,
    testing::Values(Host{"a_host_with_the_isolation_headers", true},
                    Host{"a_host_without_them_through_the_service_worker",
                         false}),
    by_name);

struct Choice {
  Key key;
  int kinds;
};

class WebChoosingAGame : public testing::TestWithParam<Choice> {};

TEST_P(WebChoosingAGame, deals_a_full_board_of_that_many_kinds) {
  WebGame game(simple_drawing());
  open_game(game);
  EXPECT_TRUE(dealt(choose_game(game, GetParam().key, GetParam().kinds),
                    GetParam().kinds));
}

INSTANTIATE_TEST_SUITE_P(Web, WebChoosingAGame,
                         testing::Values(Choice{Key::digit_3, 3},
                                         Choice{Key::digit_9, 9}),
                         [](const auto &choice) {
                           return "kinds_" + std::to_string(choice.param.kinds);
                         });

TEST(WebFall, a_click_removes_its_group_and_the_page_shows_every_pass) {
  WebGame game(simple_drawing());
  open_game(game);
  Board board = choose_game(game, Key::digit_3, 3);
  const int cell = deal_a_long_fall(game, board);
  ASSERT_GE(cell, 0) << board_text(board);
  const ClickOutcome outcome = predict_click(board, cell);

  game.record_frames();
  game.click_cell(cell);
  wait_for_board(game, outcome.settled);
  const std::vector<PaintedFrame> painted = game.recorded_frames();

  // A frame painted while the game copied the next one into the screen
  // shows parts of two; a pass stays for its pause, over several
  // animation frames: a board counts as seen once painted twice in a row.
  std::vector<Board> seen;
  for (const PaintedFrame &frame : painted) {
    const Board b = read_board(frame.picture);
    if (frame.repeats >= 2 && b != board && (seen.empty() || seen.back() != b))
      seen.push_back(b);
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(board_text(seen.back()), board_text(outcome.settled));
  expect_the_passes_in_order(seen, outcome);
}

constexpr int deals_to_find_a_region = 20;

TEST(WebClick, a_lone_gem_changes_nothing) {
  WebGame game(simple_drawing());
  open_game(game);
  Board board = choose_game(game, Key::digit_9, 9);
  int lone = first_cell_of_region(board, false);
  for (int deal = 0; lone < 0 && deal < deals_to_find_a_region; ++deal) {
    game.press_key(Key::space);
    board = wait_for_steady_board(game).value_or(board);
    lone = first_cell_of_region(board, false);
  }
  ASSERT_GE(lone, 0) << board_text(board);
  const std::optional<Board> now =
      click_and_check(game, board, lone, load_picture(game_over_file));
  ASSERT_TRUE(now);
  EXPECT_EQ(board_text(*now), board_text(board));
}

constexpr int nine_kind_clicks = 4;

TEST(WebNineKinds, refill_every_hole_and_keep_the_gems_that_stay) {
  WebGame game(simple_drawing());
  open_game(game);
  Board board = choose_game(game, Key::digit_9, 9);
  std::mt19937 random(9);
  for (int click = 0; click < nine_kind_clicks && has_move(board); ++click) {
    const int cell = choose_group(board, Strategy::largest_group, random);
    const Image shot = click_and_wait_for_refill(game, board, cell, click);
    ASSERT_FALSE(shot.empty());
    board = wait_for_steady_board(game).value_or(read_board(shot));
  }
}

TEST(WebTouch, a_tap_on_a_gem_removes_its_group) {
  WebOptions options = simple_drawing();
  options.touch = true;
  WebGame game(options);
  open_game(game);
  const Board board = choose_game(game, Key::digit_3, 3);
  const int cell = first_cell_of_region(board, true);
  ASSERT_GE(cell, 0) << board_text(board);
  game.tap_cell(cell);
  wait_for_board(game, predict_click(board, cell).settled);
}

// A finger that leaves the glass leaves the board: the gem that falls into
// the tapped place is drawn plain, as every other.
TEST(WebTouch,
     after_a_tap_the_gem_that_falls_into_its_place_is_not_highlighted) {
  WebOptions options = simple_drawing();
  options.touch = true;
  WebGame game(options);
  open_game(game);
  Board board = choose_game(game, Key::digit_3, 3);
  int cell = -1;
  for (int deal = 0; cell < 0 && deal < deals_to_find_a_region; ++deal) {
    for (int c = 0; c < board_cells && cell < 0; ++c) {
      if (region_size(board, c) >= 2 && predict_click(board, c).settled[c] > 0)
        cell = c;
    }
    if (cell < 0) {
      game.press_key(Key::space);
      board = wait_for_steady_board(game).value_or(board);
    }
  }
  ASSERT_GE(cell, 0) << board_text(board);
  game.tap_cell(cell);
  wait_for_board(game, predict_click(board, cell).settled);
  pause_for(second_look);
  EXPECT_FALSE(highlighted(game.screenshot(), cell))
      << "cell " << cell << " is drawn highlighted after the finger left";
}

// The page's buttons send a quick tap of their key however long the finger
// stays: ESC held goes back to the title and does not end the game there.
TEST(WebTouch, a_long_press_of_back_goes_to_the_title_only) {
  WebOptions options = simple_drawing();
  options.touch = true;
  WebGame game(options);
  open_game(game);
  choose_game(game, Key::digit_3, 3);
  game.press_button(Key::escape, 500ms);
  const Image title = load_picture(title_file);
  EXPECT_FALSE(game.wait_for_screen(
                       [&](const Image &s) { return shows_title(s, title); })
                   .empty());
  pause_for(second_look);
  EXPECT_TRUE(game.running()) << game.output();
  EXPECT_FALSE(game.state().ended);
}

TEST(WebGameOver, space_deals_a_new_board) {
  WebGame game(simple_drawing());
  open_game(game);
  const Board board = choose_game(game, Key::digit_3, 3);
  ASSERT_TRUE(play_to_the_end(game, board, Strategy::largest_group, 1));
  const Image overlay = load_picture(game_over_file);
  game.press_key(Key::space);
  EXPECT_FALSE(game.wait_for_screen([&](const Image &s) {
                     return dealt(read_board(s), 3) &&
                            !shows_most_of(s, overlay, mask_colour);
                   })
                   .empty())
      << "SPACE on the game-over picture dealt no board";
}

TEST(WebGameOver, escape_returns_to_the_title) {
  WebGame game(simple_drawing());
  open_game(game);
  const Board board = choose_game(game, Key::digit_3, 3);
  ASSERT_TRUE(play_to_the_end(game, board, Strategy::largest_group, 7));
  EXPECT_TRUE(back_to_title(game, load_picture(title_file)))
      << "ESC on the game-over picture did not bring the title back";
  EXPECT_TRUE(game.running());
}

// How a player ends the game on the title screen.
struct Ending {
  const char *name;
  std::function<void(WebGame &)> act;
};

void PrintTo(const Ending &e, std::ostream *out) { *out << e.name; }

class WebEnding : public testing::TestWithParam<Ending> {};

TEST_P(WebEnding, ends_the_game_and_the_page_says_so) {
  WebGame game;
  open_game(game);
  GetParam().act(game);
  EXPECT_EQ(game.wait_exit(), std::optional<int>(0)) << game.output();
  const PageState page = game.state();
  ASSERT_TRUE(page.notice) << game.output();
  EXPECT_NE(page.notice->find("VESKARO has ended."), std::string::npos)
      << *page.notice;
}

INSTANTIATE_TEST_SUITE_P(
    Web, WebEnding,
    testing::Values(Ending{"escape_held",
                           [](WebGame &g) {
                             g.press_key(Key::escape, hold_time);
                           }},
                    // A press and release the browser hands over at once is
                    // seen all the same.
                    Ending{"escape_tapped",
                           [](WebGame &g) { g.press_key(Key::escape, 0ms); }},
                    Ending{"the_page_s_close_request",
                           [](WebGame &g) { g.close_window(); }}),
    by_name);

TEST(WebStartUp, a_missing_picture_shows_the_game_s_message_and_no_title) {
  WebOptions options;
  options.left_out = {game_over_file};
  WebGame game(options);
  ASSERT_TRUE(game.start());
  EXPECT_EQ(game.wait_exit(start_timeout),
            std::optional<int>(start_up_failure_status))
      << game.output();
  const PageState page = game.state();
  ASSERT_TRUE(page.notice) << game.output();
  EXPECT_NE(page.notice->find("gfx file not found!"), std::string::npos)
      << *page.notice;
  EXPECT_FALSE(shows_most_of(game.screenshot(), load_picture(title_file)));
}

// What makes a sound, from a board in play.
struct Sounding {
  const char *name;
  bool group; // a region of two or more, else a lone gem
};

void PrintTo(const Sounding &s, std::ostream *out) { *out << s.name; }

class WebSound : public testing::TestWithParam<Sounding> {};

TEST_P(WebSound, reaches_the_page_s_audio_output) {
  WebGame game(simple_drawing());
  open_game(game);
  Board board = choose_game(game, Key::digit_9, 9);
  int cell = first_cell_of_region(board, GetParam().group);
  for (int deal = 0; cell < 0 && deal < deals_to_find_a_region; ++deal) {
    game.press_key(Key::space);
    board = wait_for_steady_board(game).value_or(board);
    cell = first_cell_of_region(board, GetParam().group);
  }
  ASSERT_GE(cell, 0) << board_text(board);
  // Sound starts with the first key; the board has made none since.
  pause_for(second_look);
  EXPECT_EQ(game.sound_heard().loud, 0);
  game.click_cell(cell);
  SoundHeard heard;
  EXPECT_TRUE(wait_until(
      [&] {
        const SoundHeard now = game.sound_heard();
        heard.loud += now.loud;
        heard.peak = std::max(heard.peak, now.peak);
        return heard.loud > 0;
      },
      settle_timeout, 50ms))
      << "no sound reached the page's audio output";
}

INSTANTIATE_TEST_SUITE_P(Web, WebSound,
                         testing::Values(Sounding{"a_removal", true},
                                         Sounding{"a_refusal", false}),
                         by_name);

} // namespace
} // namespace e2e
