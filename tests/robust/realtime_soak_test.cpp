// Minutes of random play on the real program, driven from outside as a
// player does: clicks anywhere, SPACE now and then, the game-over picture
// dismissed, ESC and a change of game. The game must answer throughout and
// its resident memory must stay flat.
#include "e2e_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

// Long enough for thousands of frames and hundreds of moves, short enough
// for every test run; VESKARO_SOAK_SECONDS asks for a longer one.
constexpr int default_soak_seconds = 120;
constexpr int clicks_between_checks = 15;
constexpr int checks_between_games = 4;
constexpr unsigned soak_seed = 402;
// Resident memory may move by a few pages (the X connection's buffers);
// more than this over the run is growth.
constexpr long rss_allowance_kb = 2048;
// The game's first moves allocate for good (the walk's stack, the library's
// buffers): memory is measured from here on.
constexpr int warm_up_clicks = 30;
// Several passes of a fall: a board this still is no fall under way, even
// on a busy machine.
constexpr milliseconds board_still_for(500);

int soak_seconds() {
  const char *asked = std::getenv("VESKARO_SOAK_SECONDS");
  return asked ? std::atoi(asked) : default_soak_seconds;
}

// SPACE deals a new board, from play or from the game-over picture: the
// game answers when one shows up. The key stays down until then, since a
// fall still running does not look at the keyboard.
bool answers(Game &game, int kinds, const Image &overlay) {
  const Board before = read_board(game.screenshot());
  game.key_down(Key::space);
  const bool dealt_again =
      !game.wait_for_screen([&](const Image &s) {
             const Board b = read_board(s);
             return dealt(b, kinds) && b != before &&
                    !shows_most_of(s, overlay, mask_colour);
           })
           .empty();
  game.key_up(Key::space);
  return dealt_again;
}

TEST(RobustRealTime, random_play_keeps_the_game_answering_and_its_memory_flat) {
  use_simple_drawing();
  const Image title = load_picture(title_file);
  const Image overlay = load_picture(game_over_file);
  ASSERT_FALSE(title.empty() || overlay.empty());
  // In a sanitizer build, freed memory is held back for a while to catch
  // late uses, and so are the frames of returned functions where the
  // runtime checks for late uses of the stack (Debian 13's does by default,
  // Debian 12's does not): either would pass for growth here.
  GameOptions options;
  const char *asan = std::getenv("ASAN_OPTIONS");
  options.environment = {
      {"ASAN_OPTIONS", std::string(asan ? asan : "") +
                           ":quarantine_size_mb=0:thread_local_quarantine_"
                           "size_kb=0:detect_stack_use_after_return=0"}};
  Game game(options);
  open_game(game);
  int kinds = 3;
  choose_game(game, Key::digit_3, kinds);

  std::mt19937 pick(soak_seed);
  std::uniform_int_distribution<int> any_x(0, sx_size - 1),
      any_y(0, sy_size - 1);
  const auto click_somewhere = [&] { game.click({any_x(pick), any_y(pick)}); };
  for (int k = 0; k < warm_up_clicks; ++k)
    click_somewhere();
  ASSERT_TRUE(answers(game, kinds, overlay))
      << board_text(read_board(game.screenshot()));
  const long start_kb = resident_kib(game.pid());
  long peak_kb = start_kb;

  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::seconds(soak_seconds());
  int clicks = 0, checks = 0, games = 1;
  while (clock::now() < end) {
    for (int k = 0; k < clicks_between_checks; ++k, ++clicks)
      click_somewhere();
    ASSERT_TRUE(game.running()) << game.output();
    ASSERT_TRUE(answers(game, kinds, overlay))
        << "no new board after " << clicks << " clicks\n"
        << board_text(read_board(game.screenshot()));
    peak_kb = std::max(peak_kb, resident_kib(game.pid()));
    if (++checks % checks_between_games == 0) {
      // A fall reads no key: ESC goes in once the board has stayed still.
      ASSERT_TRUE(wait_for_steady_board(game, board_still_for))
          << "the board never came to rest";
      ASSERT_TRUE(back_to_title(game, title))
          << "ESC did not lead back to the title; the game "
          << (game.running() ? "still runs" : "ended") << "\n"
          << game.output();
      kinds = kinds == 3 ? 9 : 3;
      choose_game(game, kinds == 3 ? Key::digit_3 : Key::digit_9, kinds);
      ++games;
    }
  }
  const long end_kb = resident_kib(game.pid());
  std::printf("%d s of play: %d clicks, %d games; resident memory %ld kB at "
              "the start, %ld kB at the end, %ld kB at most\n",
              soak_seconds(), clicks, games, start_kb, end_kb, peak_kb);
  EXPECT_LE(end_kb, start_kb + rss_allowance_kb);

  ASSERT_TRUE(back_to_title(game, title));
  game.press_key(Key::escape);
  const auto status = game.wait_exit();
  ASSERT_TRUE(status) << "ESC did not end the game";
  EXPECT_TRUE(status->exited && status->code == 0) << status->describe() << "\n"
                                                   << game.output();
}

} // namespace
} // namespace e2e
