// Steps a player takes again and again in the tests that play the real
// program (end to end, robustness, packaging, the web edition): open the
// game in simple drawing, choose a game, click and watch the board settle
// against the rules model, recognise the title and the game-over pictures.
// Each step takes any game a player drives as e2e::Game is driven (the web
// edition's WebGame too).
#ifndef VESKARO_TESTS_SUPPORT_E2E_STEPS_H
#define VESKARO_TESTS_SUPPORT_E2E_STEPS_H

#include "e2e_game.h"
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

using namespace kit::model;

// Removing one tile from the folder makes the game draw plain circles,
// whose colours the board reader knows.
inline const std::string tile_left_out = game_files::tile(gem_kinds_max, true);
inline const char *const title_file = game_files::title_picture;
inline const char *const game_over_file = game_files::game_over_picture;
// The version the project is built as, so caption and package agree.
inline constexpr const char *caption =
    "VESKARO | ver. " VESKARO_VERSION " | mivetran";

// A picture counts as on screen when nearly all of its pixels are; the rest
// allows for the odd pixel rounded differently.
inline constexpr double picture_shown = 0.99;
// Below this share a picture is surely not on screen.
inline constexpr double picture_absent = 0.5;

inline constexpr milliseconds settle_timeout(5000);
// Time for the game to show a wrong picture or board before a test looks
// again; what it waits for is normally there within a frame.
inline constexpr milliseconds second_look(150);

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

inline void use_simple_drawing() { std::remove(tile_left_out.c_str()); }

inline bool shows_title(const Image &shot, const Image &title) {
  return share_shown(shot, title) >= picture_shown;
}

inline bool shows_game_over(const Image &shot, const Image &overlay) {
  return share_shown(shot, overlay, mask_colour) >= picture_shown;
}

// Starts the game in the current folder and waits until it can be played:
// the title is on screen, as a player waits for it before pressing a key.
template <class G> void open_game(G &game) {
  ASSERT_TRUE(game.start());
  ASSERT_TRUE(game.wait_until_ready()) << game.output();
  const Image title = load_picture(title_file);
  ASSERT_FALSE(title.empty()) << "cannot read " << title_file;
  ASSERT_FALSE(game.wait_for_screen(
                       [&](const Image &s) { return shows_title(s, title); })
                   .empty())
      << "the title did not show\n"
      << game.output();
}

// ESC from play, held for `hold`: true once the title screen is back. A
// moment later the title screen looks at the keys again, so a key pressed
// after this is its.
template <class G>
bool back_to_title(G &game, const Image &title, milliseconds hold = hold_time,
                   milliseconds timeout = start_timeout) {
  game.press_key(Key::escape, hold);
  const bool back =
      !game.wait_for_screen(
               [&](const Image &s) { return shows_title(s, title); }, timeout)
           .empty();
  pause_for(second_look);
  return back;
}

// Chooses a game on the title screen and returns the board dealt, once it
// is on screen.
template <class G> Board choose_game(G &game, Key key, int kinds) {
  game.press_key(key);
  // Two reads in a row, so that a frame caught half drawn over the title
  // cannot pass for the board.
  std::optional<Board> previous;
  const Image shot = game.wait_for_screen([&](const Image &s) {
    const Board seen = read_board(s);
    const bool again = previous == seen;
    previous = seen;
    return again && dealt(seen, kinds);
  });
  EXPECT_FALSE(shot.empty()) << "no board of " << kinds << " kinds dealt\n"
                             << board_text(read_board(game.screenshot()));
  return read_board(shot);
}

// Waits for the screen to show `expected`; on a timeout the test fails with
// both boards.
template <class G>
Image wait_for_board(G &game, const Board &expected,
                     milliseconds timeout = settle_timeout) {
  const Image shot = game.wait_for_screen(
      [&](const Image &s) { return read_board(s) == expected; }, timeout);
  EXPECT_FALSE(shot.empty()) << "expected the board\n"
                             << board_text(expected) << "but the screen shows\n"
                             << board_text(read_board(game.screenshot()));
  return shot;
}

// Waits for the board on screen to stay the same for `steady`; the board,
// or std::nullopt when it kept changing until the timeout.
template <class G>
std::optional<Board>
wait_for_steady_board(G &game, milliseconds steady = second_look,
                      milliseconds timeout = settle_timeout) {
  using clock = std::chrono::steady_clock;
  std::optional<Board> last;
  auto since = clock::now();
  std::optional<Board> result;
  wait_until(
      [&] {
        const Board now = read_board(game.screenshot());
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
inline int first_cell_of_region(const Board &board, bool group) {
  for (const auto &region : regions(board))
    if ((region.size() >= 2) == group)
      return region.front();
  return -1;
}

// How the player picks the next group.
enum class Strategy { largest_group, random_group };

inline int choose_group(const Board &board, Strategy strategy,
                        std::mt19937 &random) {
  std::vector<std::vector<int>> groups;
  for (auto &region : regions(board))
    if (region.size() >= 2)
      groups.push_back(std::move(region));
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
inline std::vector<int> cells_seen_through(const Image &overlay) {
  std::vector<int> seen;
  for (int c = 0; c < board_cells; ++c) {
    const Point o = cell_origin(c);
    bool clear = true;
    for (int y = o.y; clear && y <= o.y + board_grid::cell_size; ++y)
      for (int x = o.x; clear && x <= o.x + board_grid::cell_size; ++x)
        clear = overlay.at(x, y) == mask_colour;
    if (clear)
      seen.push_back(c);
  }
  return seen;
}

// The screen shows `board`, whole or through the game-over picture.
inline bool shows_board(const Image &shot, const Board &board,
                        const Image &overlay,
                        const std::vector<int> &seen_through) {
  if (!shows_game_over(shot, overlay))
    return read_board(shot) == board;
  for (int c : seen_through)
    if (gem_at(shot, c) != board[c])
      return false;
  return true;
}

// Clicks `cell` and checks the screen against the model: the board the
// click settles to, and the game-over picture exactly when no move is left
// (with the board still seen through its mask). Returns the board now on
// screen, or std::nullopt after a failed check.
template <class G>
std::optional<Board> click_and_check(G &game, const Board &board, int cell,
                                     const Image &overlay) {
  const ClickOutcome outcome = predict_click(board, cell);
  const std::vector<int> seen_through = cells_seen_through(overlay);
  game.click_cell(cell);
  if (!outcome.removed)
    pause_for(second_look); // a refusal shows nothing: give it time to err
  const Image shot = game.wait_for_screen([&](const Image &s) {
    return shows_board(s, outcome.settled, overlay, seen_through);
  });
  EXPECT_FALSE(shot.empty())
      << "expected the board\n"
      << board_text(outcome.settled) << "but the screen shows\n"
      << board_text(read_board(game.screenshot()));
  if (shot.empty())
    return std::nullopt;

  if (has_move(outcome.settled)) {
    EXPECT_FALSE(shows_game_over(shot, overlay))
        << "game over shown with a move left on\n"
        << board_text(outcome.settled);
    pause_for(second_look);
    const Image later = game.screenshot();
    EXPECT_FALSE(shows_game_over(later, overlay))
        << "game over shown with a move left on\n"
        << board_text(outcome.settled);
    EXPECT_EQ(board_text(read_board(later)), board_text(outcome.settled));
    if (testing::Test::HasFailure())
      return std::nullopt;
    return outcome.settled;
  }

  const Image over = game.wait_for_screen(
      [&](const Image &s) { return shows_game_over(s, overlay); });
  EXPECT_FALSE(over.empty())
      << "no game over with no move left on\n"
      << board_text(outcome.settled) << "the game-over picture shows at "
      << share_shown(game.screenshot(), overlay, mask_colour) * 100 << "%";
  EXPECT_FALSE(seen_through.empty())
      << "the game-over picture hides the whole board";
  for (int c : seen_through)
    EXPECT_EQ(gem_at(over, c), outcome.settled[c])
        << "cell " << c << " through the game-over picture";
  if (testing::Test::HasFailure())
    return std::nullopt;
  return outcome.settled;
}

// The first cell of the group whose removal shows the longest fall: the
// most frames between the holes and the settled board.
inline int group_with_the_longest_fall(const Board &board) {
  int best = -1;
  std::size_t most_frames = 0;
  for (const auto &region : removable_regions(board)) {
    const std::size_t frames =
        predict_click(board, region.front()).frames.size();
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
template <class G> int deal_a_long_fall(G &game, Board &board) {
  int cell = group_with_the_longest_fall(board);
  for (int deal = 0;
       deal < deals_to_find_a_long_fall &&
       predict_click(board, cell).frames.size() < long_fall_frames;
       ++deal) {
    game.press_key(Key::space);
    const std::optional<Board> steady = wait_for_steady_board(game);
    if (!steady)
      return -1;
    board = *steady;
    cell = group_with_the_longest_fall(board);
  }
  return predict_click(board, cell).frames.size() >= long_fall_frames ? cell
                                                                      : -1;
}

// Every board seen after a click (the board before it left out) is one of
// the passes of its fall, in their order, and some lie between the holes
// and the settled board.
inline void expect_the_passes_in_order(const std::vector<Board> &seen,
                                       const ClickOutcome &outcome) {
  std::size_t next = 0;
  int between = 0;
  for (const Board &b : seen) {
    const auto at =
        std::find(outcome.frames.begin() + static_cast<std::ptrdiff_t>(next),
                  outcome.frames.end(), b);
    ASSERT_NE(at, outcome.frames.end())
        << "a board that is no pass of the fall:\n"
        << board_text(b);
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
bool play_to_the_end(G &game, Board board, Strategy strategy, unsigned seed,
                     GameRecord *record = nullptr) {
  const Image overlay = load_picture(game_over_file);
  EXPECT_FALSE(overlay.empty()) << "cannot read " << game_over_file;
  std::mt19937 random(seed);
  GameRecord played;
  while (has_move(board)) {
    // A game cannot take more clicks than there are gems.
    if (played.clicks > board_cells) {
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
    const std::optional<Board> now =
        click_and_check(game, board, cell, overlay);
    ++played.clicks;
    if (!now) {
      ADD_FAILURE() << "after click " << played.clicks << " on cell " << cell
                    << " of\n"
                    << board_text(board);
      return false;
    }
    board = *now;
  }
  if (record)
    *record = played;
  return true;
}

} // namespace e2e

#endif
