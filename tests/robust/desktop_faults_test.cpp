// Faults the desktop throws at the real game outside its files: the X server,
// or the game's connection to it, lost on the title or while the left button
// is held on the board; SIGTERM or SIGINT while the game is still starting;
// a library that does not start. Each run ends with its own status and words,
// no crash, in bounded time and memory.
#include "e2e_steps.h"
#include "files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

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
    [](const auto &info) { return std::string(info.param.name); });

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
                         [](const auto &info) {
                           return std::string(info.param == SIGTERM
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
                         testing::ValuesIn(start_failures()),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

// Each file is read through one open: a file swapped for another between
// two opens would be read unchecked. The system's own trace of the game
// counts them, from its start to the title.
TEST(FileReading, each_of_the_22_files_is_opened_once_at_start_up) {
  const std::string trace = "opens.trace";
  GameOptions options;
  options.command = {
      "strace", "-f",  "-qq",        "-e", "trace=open,openat,openat2",
      "-o",     trace, game_binary()};
#if defined(__SANITIZE_ADDRESS__)
  // The leak check stops the program's threads with ptrace, which a traced
  // program cannot: every other run checks for leaks.
  const char *asan = std::getenv("ASAN_OPTIONS");
  options.environment = {
      {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
#endif
  Game game(options);
  open_game(game);
  const std::string opens = read_file(trace);
  game.press_key(Key::escape);
  const auto status = game.wait_exit();
  ASSERT_TRUE(status) << "ESC did not end the game";
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
  for (const std::string &name : game_files::all()) {
    const std::string quoted = "\"" + name + "\"";
    int count = 0;
    for (std::size_t at = opens.find(quoted); at != std::string::npos;
         at = opens.find(quoted, at + 1))
      ++count;
    EXPECT_EQ(count, 1) << name << " opened " << count << " times";
  }
}

// The System V memory segments a process made, from the kernel's list.
std::vector<long> segments_made_by(pid_t pid) {
  std::ifstream list("/proc/sysvipc/shm");
  std::string header;
  std::getline(list, header);
  std::vector<long> made;
  long key = 0, id = 0, perms = 0, size = 0, creator = 0;
  std::string rest;
  while (list >> key >> id >> perms >> size >> creator &&
         std::getline(list, rest))
    if (creator == pid)
      made.push_back(id);
  return made;
}

bool segment_exists(long id) {
  std::ifstream list("/proc/sysvipc/shm");
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    long key = 0, shmid = 0;
    if (fields >> key >> shmid && shmid == id)
      return true;
  }
  return false;
}

// The window's picture is shared with the X server through a System V
// memory segment: a game killed on the title leaves none behind (each one
// left was 1.9 MB of the machine's memory until the next boot).
TEST(KilledGame, leaves_no_memory_shared_with_the_x_server_behind) {
  Game game;
  open_game(game);
  const std::vector<long> shared = segments_made_by(game.pid());
  if (shared.empty())
    GTEST_SKIP() << "the X server shares no memory with the game here";
  ASSERT_EQ(kill(game.pid(), SIGKILL), 0);
  ASSERT_TRUE(game.wait_exit());
  for (const long id : shared)
    EXPECT_TRUE(wait_until([id] { return !segment_exists(id); }, exit_timeout))
        << "segment " << id << " is still there";
}

// The game under `ulimit -LETTER LIMIT`.
GameOptions limited(char letter, long limit) {
  GameOptions options;
  options.command = {"/bin/sh", "-c",
                     std::string("ulimit -") + letter + " " +
                         std::to_string(limit) + " && exec \"$0\"",
                     game_binary()};
  return options;
}

// A run of the game, until its title shows or it ends.
struct TitleRun {
  bool title_shown = false;
  std::optional<ExitStatus> status;
  std::string output;
};

TitleRun run_until_the_title(const GameOptions &options, const Image &title) {
  Game game(options);
  TitleRun run;
  if (!game.start())
    return run;
  wait_until(
      [&] {
        run.title_shown =
            game.wait_for_window(0ms) && shows_title(game.screenshot(), title);
        return run.title_shown || !game.running();
      },
      start_timeout);
  if (!run.title_shown)
    run.status = game.wait_exit();
  run.output = game.output();
  return run;
}

// A resource the system runs out of while the game reads its files: below
// some limit the library cannot start, above it the game plays. Just under
// the least limit it plays with, the reading of a file is the first thing
// to fail: the game names the file and the system's reason. How much a run
// needs moves a little from run to run (the library's threads take memory
// when they start), so the few limits below it are tried in turn.
struct Shortage {
  const char *name;
  char ulimit_letter;
  long starved, plenty, step; // the limit: too little to start, enough
  int steps_tried;            // below the least limit the game plays with
  int error;                  // the reason the game gives
};

void PrintTo(const Shortage &c, std::ostream *out) { *out << c.name; }

bool names_a_file_with_reason(const std::string &output, int error) {
  const std::string reason = std::string("\n") + std::strerror(error);
  for (const char *message :
       {"gfx file not found!", "sound_01.wav file not found!",
        "sound_02.wav file not found!"})
    if (output.find(message + reason) != std::string::npos)
      return true;
  return false;
}

class ResourceRunsOut : public testing::TestWithParam<Shortage> {};

TEST_P(ResourceRunsOut, while_reading_a_file_it_is_named_with_the_reason) {
  const Shortage &c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << (c.ulimit_letter == 'v'
                       ? "AddressSanitizer needs terabytes of address space"
                       : "the sanitizers open descriptors of their own to "
                         "look at memory, and take the game's last ones");
#endif
  const Image title = load_picture(title_file);
  ASSERT_FALSE(title.empty());
  ASSERT_TRUE(run_until_the_title(limited(c.ulimit_letter, c.plenty), title)
                  .title_shown);
  // The least limit the game plays with, between starved and plenty.
  long low = c.starved, high = c.plenty;
  while (high - low > c.step) {
    const long middle = low + (high - low) / 2 / c.step * c.step;
    (run_until_the_title(limited(c.ulimit_letter, middle), title).title_shown
         ? high
         : low) = middle;
  }
  bool named = false;
  for (int k = 1; k <= c.steps_tried && !named; ++k) {
    const long limit = high - k * c.step;
    const TitleRun run =
        run_until_the_title(limited(c.ulimit_letter, limit), title);
    if (run.title_shown)
      continue;
    ASSERT_TRUE(run.status) << "the game hangs under " << limit;
    // Whatever fails first, the game ends cleanly with its message.
    EXPECT_TRUE(run.status->exited_with(start_up_failure_status))
        << run.status->describe() << " under " << limit << "\n"
        << run.output;
    EXPECT_FALSE(sanitizer_spoke(run.output)) << run.output;
    expect_bounded_run(*run.status);
    named = names_a_file_with_reason(run.output, c.error);
    if (named)
      std::printf("plays from a limit of %ld, not under %ld\n", high, limit);
  }
  EXPECT_TRUE(named) << "no file named with \"" << std::strerror(c.error)
                     << "\" in " << c.steps_tried << " limits under " << high;
}

// Descriptors: standard input, output and error, the X connection, the
// sound device. Address space: the library's own needs some tens of MiB,
// and the title's reading 1 MiB.
INSTANTIATE_TEST_SUITE_P(
    StartUp, ResourceRunsOut,
    testing::Values(Shortage{"file_descriptors", 'n', 3, 64, 1, 2, EMFILE},
                    Shortage{"address_space", 'v', 16L * 1024, 64L * 1024, 256,
                             8, ENOMEM}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
