// The pointer the player aims with, as X shows it over the game's window, on
// every screen; and the game-over picture left as it is while it moves.
#include "e2e_steps.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

// Spots over the window the pointer rests on, and is read at: corners,
// the middle and a cell's centre, none of them on a window edge.
const std::vector<Point> resting_spots = {
    {40, 40}, window_centre, {760, 560}, cell_centre(cell_index(4, 5))};
constexpr int reads_per_spot = 25;
constexpr milliseconds between_reads(8);
// A spot on the X screen beside the window, where the game draws no pointer.
constexpr Point beside_the_window{sx_size + 100, sy_size + 100};

struct Sightings {
  int visible = 0;
  int reads = 0;
};

// Rests the pointer on every spot in turn and reads the X cursor again and
// again while the game keeps drawing frames.
Sightings watch_pointer(Game &game, const char *screen) {
  Sightings seen;
  for (Point spot : resting_spots) {
    game.move_pointer(spot);
    EXPECT_TRUE(
        wait_until([&] { return game.pointer() == spot; }, settle_timeout));
    for (int read = 0; read < reads_per_spot; ++read) {
      const PointerPicture p = game.window().pointer_picture();
      seen.visible += p.visible();
      ++seen.reads;
      pause_for(between_reads);
    }
  }
  const PointerPicture last = game.window().pointer_picture();
  std::printf("pointer on the %s: visible in %d of %d reads (%dx%d, %d "
              "opaque pixels)\n",
              screen, seen.visible, seen.reads, last.width, last.height,
              last.opaque);
  return seen;
}

void expect_pointer_always_seen(Game &game, const char *screen) {
  const Sightings seen = watch_pointer(game, screen);
  EXPECT_EQ(seen.visible, seen.reads)
      << "the pointer over the " << screen << " was blank in some reads";
}

TEST(Pointer, is_seen_over_the_title_screen) {
  Game game;
  open_game(game);
  const Image title =
      game.wait_for_screen([&, t = load_picture(title_file)](const Image &s) {
        return shows_title(s, t);
      });
  ASSERT_FALSE(title.empty()) << "no title screen";
  expect_pointer_always_seen(game, "title screen");
}

TEST(Pointer, is_seen_over_the_board_in_play) {
  Game game;
  open_game(game);
  game.press_key(Key::digit_9);
  pause_for(second_look);
  expect_pointer_always_seen(game, "board in play");
}

// Pixels that differ between two screenshots of the same size, and the
// box around them.
struct Change {
  long pixels = 0;
  Point first{sx_size, sy_size}, last{-1, -1};
};

Change changes(const Image &before, const Image &after) {
  Change c;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      if (before.at(x, y) == after.at(x, y))
        continue;
      ++c.pixels;
      c.first = {std::min(c.first.x, x), std::min(c.first.y, y)};
      c.last = {std::max(c.last.x, x), std::max(c.last.y, y)};
    }
  }
  return c;
}

// The path a restless player's pointer takes over the game-over picture:
// across the board, over the panel, into the corners.
std::vector<Point> restless_path() {
  std::vector<Point> path;
  for (int cell = 0; cell < board_cells; cell += 7)
    path.push_back(cell_centre(cell));
  for (int x = 200; x <= 600; x += 40)
    path.push_back({x, sy_size / 2});
  path.push_back({3, 3});
  path.push_back({796, 596});
  return path;
}

// Plays the board to its last move and makes that click as a player does,
// leaving the pointer on the gem clicked while the game-over picture comes.
void play_to_the_last_click(Game &game, Board board) {
  const Image overlay = load_picture(game_over_file);
  std::mt19937 random(1);
  while (has_move(board)) {
    const int cell = choose_group(board, Strategy::largest_group, random);
    if (!has_move(predict_click(board, cell).settled)) {
      game.click(cell_centre(cell));
      return;
    }
    const std::optional<Board> now =
        click_and_check(game, board, cell, overlay);
    ASSERT_TRUE(now);
    board = *now;
  }
}

TEST(Pointer, is_seen_over_the_game_over_picture_and_leaves_no_trace_on_it) {
  use_simple_drawing();
  Game game;
  open_game(game);
  const Board board = choose_game(game, Key::digit_3, 3);
  ASSERT_TRUE(dealt(board, 3));
  ASSERT_NO_FATAL_FAILURE(play_to_the_last_click(game, board));
  const Image overlay = load_picture(game_over_file);
  ASSERT_FALSE(game.wait_for_screen([&](const Image &s) {
                     return shows_game_over(s, overlay);
                   })
                   .empty())
      << "no game-over picture";
  pause_for(second_look);
  const Image before = game.screenshot();

  for (Point p : restless_path()) {
    game.move_pointer(p);
    pause_for(between_reads);
  }
  game.move_pointer(beside_the_window);
  pause_for(second_look);
  const Image after = game.screenshot();
  ASSERT_EQ(after.pixels.size(), before.pixels.size());
  const Change c = changes(before, after);
  std::printf("game-over picture: %ld pixels changed by the moving pointer\n",
              c.pixels);
  EXPECT_EQ(c.pixels, 0) << "the pointer left marks on the game-over picture "
                            "between ("
                         << c.first.x << ", " << c.first.y << ") and ("
                         << c.last.x << ", " << c.last.y << ")";

  expect_pointer_always_seen(game, "game-over picture");
}

} // namespace
} // namespace e2e
