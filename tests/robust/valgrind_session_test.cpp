// A whole scripted session of the real game under valgrind's memcheck:
// title, a three-kind game played to its game-over picture, SPACE, ESC, a
// nine-kind game, ESC, ESC. No memory error and no definite leak may come
// from the game's own code: the Allegro library's own leaks are suppressed
// one by one (valgrind.supp), and reports whose every frame lies in the
// libraries (a library thread's own) are shown but not counted.
#include "e2e_steps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

// Under valgrind the game runs tens of times slower: every wait is longer
// and every key and button is held until its loop has surely seen it.
constexpr milliseconds slow_start(90000);
constexpr milliseconds slow_screen(30000);
// On a loaded machine valgrind can leave the library's input thread
// unscheduled for a few hundred milliseconds, so that a shorter press and
// its release reach the game together and the click is never seen.
constexpr milliseconds slow_hold(1000);
// ESC that leaves a game must be let go before the title screen looks at it
// again after its pause, or it ends the program too.
constexpr milliseconds leave_game_hold(after_game_pause_ms * 3 / 4);
constexpr milliseconds slow_steady(1000);
constexpr milliseconds slow_exit(60000);
constexpr int valgrind_error_status = 97;
constexpr const char *valgrind_log = ".valgrind.log";

// One report of the log: an error or a leak, its lines up to the blank one.
std::vector<std::string> reports(const std::string &log) {
  std::vector<std::string> found;
  std::istringstream lines(log);
  std::string line, block;
  while (std::getline(lines, line)) {
    const std::size_t body = line.find("== ");
    const std::string text =
        body == std::string::npos ? "" : line.substr(body + 3);
    if (text.empty()) {
      if (!block.empty())
        found.push_back(block);
      block.clear();
    } else {
      block += text + "\n";
    }
  }
  if (!block.empty())
    found.push_back(block);
  return found;
}

bool is_error_or_definite_leak(const std::string &report) {
  if (report.find("definitely lost in loss record") != std::string::npos)
    return true;
  static const char *const errors[] = {"Invalid read",
                                       "Invalid write",
                                       "Invalid free",
                                       "Mismatched free",
                                       "uninitialised",
                                       "Conditional jump",
                                       "Source and destination overlap",
                                       "Argument 'size' of function",
                                       "Use of uninitialised",
                                       "Syscall param"};
  for (const char *e : errors)
    if (report.find(e) != std::string::npos)
      return true;
  return false;
}

// A frame of the game's own code: in its program, or in its sources when
// the program carries line information.
bool mentions_our_code(const std::string &report) {
  const std::string ours[] = {"(in " + game_binary() + ")", "(board_media.h:",
                              "(veskaro.cpp:", "(veskaro.h:", "(main.cpp:"};
  for (const std::string &o : ours)
    if (report.find(o) != std::string::npos)
      return true;
  return false;
}

void click_slowly(Game &game, int cell) {
  game.click(cell_centre(cell), 1, slow_hold);
  game.park_pointer();
}

Image wait_slowly(Game &game, const std::function<bool(const Image &)> &seen) {
  return game.wait_for_screen(seen, slow_screen);
}

TEST(RobustMemcheck, a_whole_session_has_no_memory_error_or_leak_in_the_game) {
  use_simple_drawing();
  const Image title = load_picture(title_file);
  const Image overlay = load_picture(game_over_file);
  ASSERT_FALSE(title.empty() || overlay.empty());
  const std::vector<int> seen_through = cells_seen_through(overlay);

  GameOptions options;
  options.command = {"valgrind",
                     "--error-exitcode=" +
                         std::to_string(valgrind_error_status),
                     "--leak-check=full",
                     "--fair-sched=yes",
                     "--show-leak-kinds=definite",
                     "--errors-for-leak-kinds=definite",
                     "--num-callers=40",
                     std::string("--suppressions=") + VESKARO_SOURCE_DIR +
                         "/tests/robust/valgrind.supp",
                     std::string("--log-file=") + valgrind_log,
                     game_binary()};
  Game game(options);
  ASSERT_TRUE(game.start());
  ASSERT_TRUE(game.wait_until_ready(slow_start)) << game.output();
  ASSERT_FALSE(wait_slowly(game, [&](const Image &s) {
                 return shows_title(s, title);
               }).empty());

  // A three-kind game: a lone gem, then the largest group until no move is
  // left.
  game.press_key(Key::digit_3, slow_hold);
  Image shot =
      wait_slowly(game, [](const Image &s) { return dealt(read_board(s), 3); });
  ASSERT_FALSE(shot.empty()) << "no three-kind board";
  Board board = read_board(shot);
  bool lone_gem_clicked = false;
  int clicks = 0;
  while (has_move(board)) {
    ASSERT_LE(++clicks, board_cells) << "the game does not end";
    int cell = lone_gem_clicked ? -1 : first_cell_of_region(board, false);
    lone_gem_clicked = true;
    if (cell < 0) {
      std::mt19937 not_used_for_the_largest;
      cell = choose_group(board, Strategy::largest_group,
                          not_used_for_the_largest);
    }
    const Board next = predict_click(board, cell).settled;
    const auto shows = [&](const Board &b) {
      return [&](const Image &s) {
        return shows_board(s, b, overlay, seen_through);
      };
    };
    click_slowly(game, cell);
    Image answer = wait_slowly(game, shows(next));
    // Even a long press can go unseen when valgrind leaves the input thread
    // unscheduled on a loaded machine: a click the board never answered is
    // given once more.
    if (answer.empty() && shows(board)(game.screenshot())) {
      click_slowly(game, cell);
      answer = wait_slowly(game, shows(next));
    }
    ASSERT_FALSE(answer.empty()) << "expected\n"
                                 << board_text(next) << "after a click on cell "
                                 << cell << "; the screen shows\n"
                                 << board_text(read_board(game.screenshot()));
    board = next;
  }
  ASSERT_FALSE(wait_slowly(game, [&](const Image &s) {
                 return shows_game_over(s, overlay);
               }).empty());

  game.press_key(Key::space, slow_hold);
  ASSERT_FALSE(wait_slowly(game,
                           [&](const Image &s) {
                             return dealt(read_board(s), 3) &&
                                    !shows_most_of(s, overlay, mask_colour);
                           })
                   .empty())
      << "SPACE dealt no new board";
  ASSERT_TRUE(back_to_title(game, title, leave_game_hold, slow_screen));

  // A nine-kind game with one group removed and refilled.
  game.press_key(Key::digit_9, slow_hold);
  shot =
      wait_slowly(game, [](const Image &s) { return dealt(read_board(s), 9); });
  ASSERT_FALSE(shot.empty()) << "no nine-kind board";
  const int group = first_cell_of_region(read_board(shot), true);
  if (group >= 0) {
    click_slowly(game, group);
    ASSERT_TRUE(wait_for_steady_board(game, slow_steady, slow_screen));
  }
  ASSERT_TRUE(back_to_title(game, title, leave_game_hold, slow_screen));
  game.press_key(Key::escape, slow_hold);
  const auto status = game.wait_exit(slow_exit);
  ASSERT_TRUE(status) << "ESC did not end the game";

  std::ifstream in(valgrind_log);
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  ASSERT_NE(log.find("ERROR SUMMARY"), std::string::npos) << log;
  std::string ours, theirs;
  for (const std::string &r : reports(log))
    if (is_error_or_definite_leak(r))
      (mentions_our_code(r) ? ours : theirs) += r + "\n";
  if (!theirs.empty())
    std::printf("reports from the libraries alone:\n%s", theirs.c_str());
  EXPECT_EQ(ours, "") << "memcheck found in the game's code";
  EXPECT_TRUE(status->exited &&
              (status->code == 0 ||
               (status->code == valgrind_error_status && ours.empty())))
      << status->describe();
  const std::size_t summary = log.rfind("LEAK SUMMARY");
  std::printf("%d clicks in the three-kind game\n%s", clicks,
              summary == std::string::npos ? "" : log.substr(summary).c_str());
}

} // namespace
} // namespace e2e
