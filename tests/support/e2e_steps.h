// Steps a player takes again and again in the tests that play the real
// program (end to end, robustness, packaging, the web edition): open the
// game in simple drawing, choose a game, click and watch the board settle
// against the rules model, recognise the title and the game-over pictures.
// Each step takes any game a player drives as e2e::Game is driven (the web
// edition's WebGame too).
#ifndef VESKARO_TESTS_SUPPORT_E2E_STEPS_H
#define VESKARO_TESTS_SUPPORT_E2E_STEPS_H

#include "cases.h"
#include "e2e_game.h"
#include "files.h"
#include "rules_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

inline const char *const title_file = game_files::title_picture;
inline const char *const game_over_file = game_files::game_over_picture;

inline constexpr kit::milliseconds settle_timeout(5000);
// Time for the game to show a wrong picture or board before a test looks
// again; what it waits for is normally there within a frame.
inline constexpr kit::milliseconds second_look(150);

// A run that holds this much memory at once has read something it should
// have refused or ignored (the game itself needs a few megabytes); one that
// takes this long on the clock hangs somewhere.
inline constexpr long run_memory_limit_kib = 512L * 1024;
inline constexpr double run_seconds_limit = 60;

inline void expect_bounded_run(const ExitStatus &status) {
  EXPECT_LT(status.peak_memory_kib, run_memory_limit_kib)
      << status.peak_memory_kib / 1024 << " MiB held at once";
  EXPECT_LT(status.seconds, run_seconds_limit);
}

// A sanitizer's report in the program's output.
inline bool sanitizer_spoke(const std::string &output) {
  return output.find("Sanitizer") != std::string::npos ||
         output.find("runtime error") != std::string::npos;
}

// The title screen is up: its picture, whole (kit::shows_picture).
inline bool shows_title(const kit::Image &shot, const kit::Image &title) {
  return kit::shows_picture(shot, title);
}

// The game-over picture is over the board: all of it but its see-through
// mask.
inline bool shows_game_over(const kit::Image &shot, const kit::Image &overlay) {
  return kit::shows_picture(shot, overlay, kit::mask_colour);
}

// Starts the game in the current folder and waits until it can be played:
// the title is on screen, as a player waits for it before pressing a key.
template <class G> void open_game(G &game) {
  ASSERT_TRUE(game.start());
  ASSERT_TRUE(game.wait_until_ready()) << game.output();
  const kit::Image title = kit::load_picture(title_file);
  ASSERT_FALSE(title.empty()) << "cannot read " << title_file;
  ASSERT_FALSE(game.wait_for_screen([&](const kit::Image &s) {
                     return shows_title(s, title);
                   })
                   .empty())
      << "the title did not show\n"
      << game.output();
}

// ESC from play, held for `hold`: true once the title screen is back. A
// moment later the title screen looks at the keys again, so a key pressed
// after this is its.
template <class G>
bool back_to_title(G &game, const kit::Image &title,
                   kit::milliseconds hold = kit::hold_time,
                   kit::milliseconds timeout = start_timeout) {
  game.press_key(kit::Key::escape, hold);
  const bool back =
      !game.wait_for_screen(
               [&](const kit::Image &s) { return shows_title(s, title); },
               timeout)
           .empty();
  kit::pause_for(second_look);
  return back;
}

// Chooses a game on the title screen and returns the board dealt, once it
// is on screen.
template <class G> kit::Board choose_game(G &game, kit::Key key, int kinds) {
  game.press_key(key);
  // Two reads in a row, so that a frame caught half drawn over the title
  // cannot pass for the board.
  std::optional<kit::Board> previous;
  const kit::Image shot = game.wait_for_screen([&](const kit::Image &s) {
    const kit::Board seen = kit::read_board(s);
    const bool again = previous == seen;
    previous = seen;
    return again && kit::model::dealt(seen, kinds);
  });
  EXPECT_FALSE(shot.empty())
      << "no board of " << kinds << " kinds dealt\n"
      << kit::board_text(kit::read_board(game.screenshot()));
  return kit::read_board(shot);
}

// One click of the nine-kind game on `cell` of `board`: the screen that
// keeps every gem the rules keep and fills every hole with 1..9. On a
// timeout the test fails with the boards (`click` counts from 0) and the
// screen is empty.
template <class G>
kit::Image click_and_wait_for_refill(G &game, const kit::Board &board, int cell,
                                     int click) {
  const kit::Board settled = kit::model::predict_click(board, cell).settled;
  game.click_cell(cell);
  kit::Image shot = game.wait_for_screen([&](const kit::Image &s) {
    return kit::model::refilled_from(settled, kit::read_board(s), 9);
  });
  EXPECT_FALSE(shot.empty())
      << "click " << click + 1 << " on cell " << cell << " of\n"
      << kit::board_text(board) << "should keep\n"
      << kit::board_text(settled)
      << "and fill the rest with 1..9; the screen shows\n"
      << kit::board_text(kit::read_board(game.screenshot()));
  return shot;
}

// Waits for the screen to show `expected`; on a timeout the test fails with
// both boards.
template <class G>
kit::Image wait_for_board(G &game, const kit::Board &expected,
                          kit::milliseconds timeout = settle_timeout) {
  kit::Image shot = game.wait_for_screen(
      [&](const kit::Image &s) { return kit::read_board(s) == expected; },
      timeout);
  EXPECT_FALSE(shot.empty())
      << "expected the board\n"
      << kit::board_text(expected) << "but the screen shows\n"
      << kit::board_text(kit::read_board(game.screenshot()));
  return shot;
}

// Waits for the board on screen to stay the same for `steady`; the board,
// or std::nullopt when it kept changing until the timeout.
template <class G>
std::optional<kit::Board>
wait_for_steady_board(G &game, kit::milliseconds steady = second_look,
                      kit::milliseconds timeout = settle_timeout) {
  using clock = std::chrono::steady_clock;
  std::optional<kit::Board> last;
  auto since = clock::now();
  std::optional<kit::Board> result;
  kit::wait_until(
      [&] {
        const kit::Board now = kit::read_board(game.screenshot());
        if (!last || *last != now) {
          last = now;
          since = clock::now();
          return false;
        }
        if (clock::now() - since < steady)
          return false;
        result = now;
        return true;
      },
      timeout);
  return result;
}

// A region of two or more, or a lone gem: the first cell of one of them.
inline int first_cell_of_region(const kit::Board &board, bool group) {
  for (const auto &region : kit::model::regions(board))
    if ((region.size() >= 2) == group)
      return region.front();
  return -1;
}

// How the player picks the next group.
enum class Strategy { largest_group, random_group };

inline int choose_group(const kit::Board &board, Strategy strategy,
                        std::mt19937 &random) {
  const std::vector<kit::Cells> groups = kit::model::removable_regions(board);
  if (groups.empty())
    return -1;
  if (strategy == Strategy::random_group) {
    std::uniform_int_distribution<std::size_t> pick(0, groups.size() - 1);
    return groups[pick(random)].front();
  }
  std::size_t largest = 0;
  for (std::size_t i = 1; i < groups.size(); ++i)
    if (groups[i].size() > groups[largest].size())
      largest = i;
  return groups[largest].front();
}

// The cells whose whole square the game-over picture leaves to be seen.
inline std::vector<int> cells_seen_through(const kit::Image &overlay) {
  std::vector<int> seen;
  for (int c = 0; c < kit::board_cells; ++c) {
    const kit::Point o = kit::cell_origin(c);
    bool clear = true;
    for (int y = o.y; clear && y <= o.y + board_grid::cell_size; ++y)
      for (int x = o.x; clear && x <= o.x + board_grid::cell_size; ++x)
        clear = overlay.at(x, y) == kit::mask_colour;
    if (clear)
      seen.push_back(c);
  }
  return seen;
}

// The screen shows `board`, whole or through the game-over picture.
inline bool shows_board(const kit::Image &shot, const kit::Board &board,
                        const kit::Image &overlay,
                        const std::vector<int> &seen_through) {
  if (!shows_game_over(shot, overlay))
    return kit::read_board(shot) == board;
  for (int c : seen_through)
    if (kit::gem_at(shot, c) != board[c])
      return false;
  return true;
}

// Clicks `cell` and checks the screen against the model: the board the
// click settles to, and the game-over picture exactly when no move is left
// (with the board still seen through its mask). Returns the board now on
// screen, or std::nullopt after a failed check.
template <class G>
std::optional<kit::Board> click_and_check(G &game, const kit::Board &board,
                                          int cell, const kit::Image &overlay) {
  const kit::model::ClickOutcome outcome =
      kit::model::predict_click(board, cell);
  const std::vector<int> seen_through = cells_seen_through(overlay);
  game.click_cell(cell);
  if (!outcome.removed)
    kit::pause_for(second_look); // a refusal shows nothing: give it time to err
  const kit::Image shot = game.wait_for_screen([&](const kit::Image &s) {
    return shows_board(s, outcome.settled, overlay, seen_through);
  });
  EXPECT_FALSE(shot.empty())
      << "expected the board\n"
      << kit::board_text(outcome.settled) << "but the screen shows\n"
      << kit::board_text(kit::read_board(game.screenshot()));
  if (shot.empty())
    return std::nullopt;

  if (kit::model::has_move(outcome.settled)) {
    EXPECT_FALSE(kit::shows_most_of(shot, overlay, kit::mask_colour))
        << "game over shown with a move left on\n"
        << kit::board_text(outcome.settled);
    kit::pause_for(second_look);
    const kit::Image later = game.screenshot();
    EXPECT_FALSE(kit::shows_most_of(later, overlay, kit::mask_colour))
        << "game over shown with a move left on\n"
        << kit::board_text(outcome.settled);
    EXPECT_EQ(kit::board_text(kit::read_board(later)),
              kit::board_text(outcome.settled));
    if (testing::Test::HasFailure())
      return std::nullopt;
    return outcome.settled;
  }

  const kit::Image over = game.wait_for_screen(
      [&](const kit::Image &s) { return shows_game_over(s, overlay); });
  EXPECT_FALSE(over.empty())
      << "no game over with no move left on\n"
      << kit::board_text(outcome.settled) << "the game-over picture shows at "
      << kit::share_shown(game.screenshot(), overlay, kit::mask_colour) * 100
      << "%";
  EXPECT_FALSE(seen_through.empty())
      << "the game-over picture hides the whole board";
  for (int c : seen_through)
    EXPECT_EQ(kit::gem_at(over, c), outcome.settled[c])
        << "cell " << c << " through the game-over picture";
  if (testing::Test::HasFailure())
    return std::nullopt;
  return outcome.settled;
}

// The first cell of the group whose removal shows the longest fall: the
// most frames between the holes and the settled board.
inline int group_with_the_longest_fall(const kit::Board &board) {
  int best = -1;
  std::size_t most_frames = 0;
  for (const auto &region : kit::model::removable_regions(board)) {
    const std::size_t frames =
        kit::model::predict_click(board, region.front()).frames.size();
    if (frames > most_frames) {
      most_frames = frames;
      best = region.front();
    }
  }
  return best;
}

// Holes, at least two frames of falling gems, the settled board.
inline constexpr std::size_t long_fall_frames = 4;
inline constexpr int deals_to_find_a_long_fall = 20;

// Deals again with SPACE until `board` (the board on screen, kept up to
// date) offers a fall of long_fall_frames or more; the cell to click, or -1.
template <class G> int deal_a_long_fall(G &game, kit::Board &board) {
  int cell = group_with_the_longest_fall(board);
  for (int deal = 0;
       deal < deals_to_find_a_long_fall &&
       kit::model::predict_click(board, cell).frames.size() < long_fall_frames;
       ++deal) {
    game.press_key(kit::Key::space);
    const std::optional<kit::Board> steady = wait_for_steady_board(game);
    if (!steady)
      return -1;
    board = *steady;
    cell = group_with_the_longest_fall(board);
  }
  return kit::model::predict_click(board, cell).frames.size() >=
                 long_fall_frames
             ? cell
             : -1;
}

// Every board seen after a click (the board before it left out) is one of
// the passes of its fall, in their order, and some lie between the holes
// and the settled board.
inline void
expect_the_passes_in_order(const std::vector<kit::Board> &seen,
                           const kit::model::ClickOutcome &outcome) {
  std::size_t next = 0;
  int between = 0;
  for (const kit::Board &b : seen) {
    const auto at =
        std::find(outcome.frames.begin() + static_cast<std::ptrdiff_t>(next),
                  outcome.frames.end(), b);
    ASSERT_NE(at, outcome.frames.end())
        << "a board that is no pass of the fall:\n"
        << kit::board_text(b);
    next = static_cast<std::size_t>(at - outcome.frames.begin());
    if (next > 0 && next + 1 < outcome.frames.size())
      ++between;
  }
  EXPECT_GT(between, 0) << "nothing seen between the holes and the settled "
                           "board in a fall of "
                        << outcome.frames.size() << " frames";
}

// Plays the board dealt to its end, checking every click; clicks one lone
// gem on the way when there is one. False after a failed check.
struct GameRecord {
  int clicks = 0;
  bool lone_gem_clicked = false;
};

template <class G>
bool play_to_the_end(G &game, kit::Board board, Strategy strategy,
                     unsigned seed, GameRecord *record = nullptr) {
  const kit::Image overlay = kit::load_picture(game_over_file);
  EXPECT_FALSE(overlay.empty()) << "cannot read " << game_over_file;
  std::mt19937 random(seed);
  GameRecord played;
  while (kit::model::has_move(board)) {
    // A game cannot take more clicks than there are gems.
    if (played.clicks > kit::board_cells) {
      ADD_FAILURE() << "the game does not end";
      return false;
    }
    int cell = -1;
    if (!played.lone_gem_clicked) {
      cell = first_cell_of_region(board, false);
      played.lone_gem_clicked = cell >= 0;
    }
    if (cell < 0)
      cell = choose_group(board, strategy, random);
    const std::optional<kit::Board> now =
        click_and_check(game, board, cell, overlay);
    ++played.clicks;
    if (!now) {
      ADD_FAILURE() << "after click " << played.clicks << " on cell " << cell
                    << " of\n"
                    << kit::board_text(board);
      return false;
    }
    board = *now;
  }
  if (record)
    *record = played;
  return true;
}

// The screens a player ends the game from.
enum class Screen { title, play, game_over };

// From the title screen of a game opened in simple drawing to `screen`: a
// three-kind game chosen and, for the game-over picture, played to its end.
template <class G> void go_to_screen(G &game, Screen screen) {
  if (screen == Screen::title)
    return;
  const kit::Board board = choose_game(game, kit::Key::digit_3, 3);
  if (screen == Screen::game_over) {
    ASSERT_TRUE(play_to_the_end(game, board, Strategy::largest_group, 1));
  }
}

// The game ends by itself with status 0, and its window is gone.
inline void expect_clean_end(Game &game) {
  const auto status = game.wait_exit();
  ASSERT_TRUE(status) << "the game is still running";
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
  EXPECT_FALSE(game.window_exists());
}

} // namespace e2e

#endif
