// Faults the desktop throws at the real game outside its files: the X server,
// or the game's connection to it, lost on the title or while the left button
// is held on the board; SIGTERM or SIGINT while the game is still starting;
// a library that does not start. Each run ends with its own status and words,
// no crash, in bounded time and memory.
#include "e2e_steps.h"

#include <csignal>
#include <string>
#include <vector>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

// Xlib's words for a lost server, as the game prints them before status 1.
bool says_x_connection_lost(const std::string &output) {
  return output.find("X connection to") != std::string::npos ||
         output.find("XIO:") != std::string::npos;
}

enum class Screen { title, left_button_held_on_the_board };
enum class Loss { server_killed, connection_killed };

struct LostDisplay {
  const char *name;
  Screen screen;
  Loss loss;
};

void PrintTo(const LostDisplay &c, std::ostream *out) { *out << c.name; }

class XServerGone : public testing::TestWithParam<LostDisplay> {};

TEST_P(XServerGone, ends_the_game_with_status_one_and_the_x_message) {
  const LostDisplay &c = GetParam();
  use_simple_drawing();
  Game game;
  open_game(game);
  const Image title = load_picture(title_file);
  ASSERT_FALSE(game.wait_for_screen(
                       [&](const Image &s) { return shows_title(s, title); })
                   .empty());
  if (c.screen == Screen::left_button_held_on_the_board) {
    choose_game(game, Key::digit_3, 3);
    // Held: the game waits for the release, and must not take the library's
    // shutdown for one.
    game.move_pointer(cell_centre(0));
    game.button_down();
    pause_for(second_look);
    ASSERT_TRUE(game.running());
  }

  if (c.loss == Loss::server_killed)
    ASSERT_TRUE(game.kill_x_server());
  else
    game.kill_window_client();
  const auto status = game.wait_exit();
  ASSERT_TRUE(status) << "the game went on without its display";
  EXPECT_TRUE(status->exited && status->code == 1) << status->describe();
  EXPECT_TRUE(says_x_connection_lost(game.output())) << game.output();
  EXPECT_FALSE(sanitizer_spoke(game.output())) << game.output();
  expect_bounded_run(*status);
}

INSTANTIATE_TEST_SUITE_P(
    LostDisplay, XServerGone,
    testing::Values(
        LostDisplay{"x_server_killed_on_the_title", Screen::title,
                    Loss::server_killed},
        LostDisplay{"x_server_killed_while_the_left_button_is_held",
                    Screen::left_button_held_on_the_board, Loss::server_killed},
        LostDisplay{"connection_killed_on_the_title", Screen::title,
                    Loss::connection_killed},
        LostDisplay{"connection_killed_while_the_left_button_is_held",
                    Screen::left_button_held_on_the_board,
                    Loss::connection_killed}),
    by_name);

// Start-up, from exec to the title, takes some tens of milliseconds: the
// signal goes at every step of this span, one run per step.
constexpr milliseconds signal_span(60);
constexpr milliseconds signal_step(2);

class SignalDuringStartUp : public testing::TestWithParam<int> {};

TEST_P(SignalDuringStartUp, ends_the_game_as_cleanly_as_later) {
  const int signal = GetParam();
  bool clean_end_before_the_window = false;
  for (milliseconds offset(0); offset <= signal_span; offset += signal_step) {
    Game game;
    ASSERT_TRUE(game.start());
    pause_for(offset);
    const bool window_up = game.wait_for_window(milliseconds(0));
    ASSERT_EQ(kill(game.pid(), signal), 0);
    const auto status = game.wait_exit(start_timeout);
    ASSERT_TRUE(status) << "still running " << offset.count()
                        << " ms after the signal";
    const std::string output = game.output();
    // Sent before the program's first instruction, the signal ends it by
    // its default action (no core dump): none of the game ran yet. The
    // library's own handler leaves its words.
    const bool clean =
        status->exited ? status->code == 0
                       : status->code == signal &&
                             output.find("Shutting down") == std::string::npos;
    EXPECT_TRUE(clean) << "signal at " << offset.count()
                       << " ms: " << status->describe() << "\n"
                       << output;
    EXPECT_FALSE(sanitizer_spoke(output)) << output;
    expect_bounded_run(*status);
    clean_end_before_the_window =
        clean_end_before_the_window || (!window_up && status->exited && clean);
  }
  EXPECT_TRUE(clean_end_before_the_window)
      << "no signal reached the game before its window was up";
}

INSTANTIATE_TEST_SUITE_P(StartUp, SignalDuringStartUp,
                         testing::Values(SIGTERM, SIGINT),
                         [](const auto &sent) {
                           return std::string(sent.param == SIGTERM
                                                  ? "terminated"
                                                  : "interrupted");
                         });

constexpr const char *display_hint = "is DISPLAY set?";
constexpr const char *no_start = "gfx error: the game library did not start";
// Far too little address space for the library to start in.
constexpr long starving_address_space_kib = 20L * 1024;

struct StartFailure {
  const char *name;
  GameOptions options;
  const char *words; // the game's message holds these
  bool hint;         // and names DISPLAY
};

void PrintTo(const StartFailure &c, std::ostream *out) { *out << c.name; }

std::vector<StartFailure> start_failures() {
  GameOptions unset;
  unset.unset_environment = {"DISPLAY"};
  GameOptions empty;
  empty.environment = {{"DISPLAY", ""}};
  GameOptions no_server;
  no_server.environment = {{"DISPLAY", ":999"}};
  GameOptions starved;
  starved.command = {"/bin/sh", "-c",
                     "ulimit -v " + std::to_string(starving_address_space_kib) +
                         " && exec \"$0\"",
                     game_binary()};
  return {
      {"display_unset", unset, display_hint, true},
      {"display_empty", empty, display_hint, true},
      {"display_naming_no_server", no_server, no_start, false},
      {"display_set_and_too_little_memory", starved, no_start, false},
  };
}

class LibraryDoesNotStart : public testing::TestWithParam<StartFailure> {};

TEST_P(LibraryDoesNotStart, says_why_and_names_display_only_when_unset) {
  const StartFailure &c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (!c.options.command.empty())
    GTEST_SKIP() << "AddressSanitizer needs terabytes of address space";
#endif
  Game game(c.options);
  ASSERT_TRUE(game.start());
  const auto status = game.wait_exit();
  ASSERT_TRUE(status) << "the game did not end";
  EXPECT_TRUE(status->exited && status->code == 1) << status->describe();
  const std::string output = game.output();
  EXPECT_NE(output.find(c.words), std::string::npos) << output;
  EXPECT_EQ(output.find("DISPLAY") != std::string::npos, c.hint) << output;
  EXPECT_FALSE(sanitizer_spoke(output)) << output;
  expect_bounded_run(*status);
  EXPECT_FALSE(game.wait_for_window(milliseconds(0)));
}

INSTANTIATE_TEST_SUITE_P(CannotStart, LibraryDoesNotStart,
                         testing::ValuesIn(start_failures()), by_name);

} // namespace
} // namespace e2e
