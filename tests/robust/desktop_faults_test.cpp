// Faults the desktop throws at the real game outside its files: the X server,
// or the game's connection to it, lost on the title or while the left button
// is held on the board; SIGTERM or SIGINT while the game is still starting;
// a library that does not start; a sound device that blocks, stalls, fails
// or dies; descriptors or memory running out as the game reads its files; a
// killed game's memory shared with the X server. Each run ends with its own
// status and words, no crash, in bounded time and memory. And the game opens
// each of its files once.
#include "e2e_sound.h"
#include "e2e_steps.h"
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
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

// Where the game is when its display goes.
enum class LostOn { title, left_button_held_on_the_board };
enum class Loss { server_killed, connection_killed };

struct LostDisplay {
  const char *name;
  LostOn screen;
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
  if (c.screen == LostOn::left_button_held_on_the_board) {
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
        LostDisplay{"x_server_killed_on_the_title", LostOn::title,
                    Loss::server_killed},
        LostDisplay{"x_server_killed_while_the_left_button_is_held",
                    LostOn::left_button_held_on_the_board, Loss::server_killed},
        LostDisplay{"connection_killed_on_the_title", LostOn::title,
                    Loss::connection_killed},
        LostDisplay{"connection_killed_while_the_left_button_is_held",
                    LostOn::left_button_held_on_the_board,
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
constexpr const char *no_window =
    "gfx error: cannot open an 800x600 window in 16-bit colour";
// Too little address space for the library to start in and open its
// window. Which of the two gives up first depends on the release's
// libraries (Debian 12's in allegro_init, Debian 13's from 19 MiB on in
// set_gfx_mode). Between about 16 and 21 MiB every release measured stops
// there; below, the game's own shared libraries cannot be mapped, and above,
// the run gets as far as the pictures, or Debian 12's Xlib aborts on the
// library's thread when its memory runs out.
constexpr long starving_address_space_kib = 18L * 1024;

struct StartFailure {
  const char *name;
  GameOptions options;
  std::vector<const char *> words; // the game's message holds one of these
  bool hint;                       // and names DISPLAY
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
      {"display_unset", unset, {display_hint}, true},
      {"display_empty", empty, {display_hint}, true},
      {"display_naming_no_server", no_server, {no_start}, false},
      // The display is there: what failed is the library, whichever of its
      // start-up calls it was.
      {"display_set_and_too_little_memory",
       starved,
       {no_start, no_window},
       false},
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
  EXPECT_TRUE(std::any_of(c.words.begin(), c.words.end(),
                          [&](const char *words) {
                            return output.find(words) != std::string::npos;
                          }))
      << output;
  EXPECT_EQ(output.find("DISPLAY") != std::string::npos, c.hint) << output;
  EXPECT_FALSE(sanitizer_spoke(output)) << output;
  expect_bounded_run(*status);
  EXPECT_FALSE(game.wait_for_window(milliseconds(0)));
}

INSTANTIATE_TEST_SUITE_P(CannotStart, LibraryDoesNotStart,
                         testing::ValuesIn(start_failures()), by_name);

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
        run.title_shown = game.wait_for_window(milliseconds(0)) &&
                          shows_title(game.screenshot(), title);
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
    by_name);

// What a sound device can do to a game, as desktops and careless set-ups
// do it: ALSA's file plugin writing into a FIFO nobody reads (it blocks on
// open) or whose reader stops in play (it blocks on a write), or onto a full
// disk (every write fails); a PulseAudio server stalled (SIGSTOP) before the
// start or in play, or killed in play.
enum class Trouble {
  blocks_on_open,
  stops_taking_samples_in_play,
  fails_every_write,
  server_stalled_before_the_start,
  server_stalled_in_play,
  server_killed_in_play,
};
// How the player or the desktop ends the game: ESC back to the title and ESC
// again, the close button in play, SIGTERM or SIGINT in play.
enum class Ending { escape, close_button, terminated, interrupted };

struct SoundFault {
  const char *name;
  Trouble trouble;
  Ending ending;
};

void PrintTo(const SoundFault &c, std::ostream *out) { *out << c.name; }

// Whatever the device does, the game answers each step of the player's or
// the desktop's within this: the title after the window opens, a click's
// board (its fall aside), the title after ESC, the end after ESC, the close
// button or a signal.
constexpr milliseconds response_bound(2000);
constexpr milliseconds longest_fall{board_grid::rows * fall_pass_pause_ms};
// Long enough for the device's buffers behind the trouble to fill: a FIFO
// holds 64 KiB, under half a second of the game's sound.
constexpr milliseconds trouble_settles(600);
// Time for a failing device to fail a few dozen times.
constexpr milliseconds failing_play(1000);

constexpr const char *fifo_name = ".sound.fifo";
constexpr const char *full_disk = "/dev/full";
// The game's report of a failing device.
constexpr const char *device_failed = "the sound device failed";

std::string in_test_folder(const std::string &name) {
  return std::filesystem::current_path().string() + "/" + name;
}

// A line the program wrote more than once: a report on every write. The
// rules of dashes that frame the leak checker's list of the suppressions it
// used are no words of the program's.
std::string repeated_line(const std::string &output) {
  std::map<std::string, int> seen;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const bool rule = line.find_first_not_of('-') == std::string::npos;
    if (!rule && ++seen[line] == 2)
      return line;
  }
  return "";
}

int count_of(const std::string &text, const std::string &words) {
  int count = 0;
  for (auto at = text.find(words); at != std::string::npos;
       at = text.find(words, at + 1))
    ++count;
  return count;
}

// Seconds since `start` on the steady clock.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

class SoundDeviceInTrouble : public testing::TestWithParam<SoundFault> {
protected:
  // The device of the case, set up before the game starts; the environment
  // entry that points the game at it.
  std::pair<std::string, std::string> set_up_device(Trouble trouble) {
    switch (trouble) {
    case Trouble::blocks_on_open:
    case Trouble::stops_taking_samples_in_play: {
      const std::string fifo = in_test_folder(fifo_name);
      std::remove(fifo.c_str());
      EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      if (trouble == Trouble::stops_taking_samples_in_play) {
        reader.emplace(fifo);
        EXPECT_TRUE(reader->start());
      }
      return sound_device(file_device(fifo));
    }
    case Trouble::fails_every_write:
      return sound_device(file_device(full_disk));
    case Trouble::server_stalled_before_the_start:
    case Trouble::server_stalled_in_play:
    case Trouble::server_killed_in_play:
      server.emplace();
      EXPECT_TRUE(server->start()) << server->log();
      if (trouble == Trouble::server_stalled_before_the_start)
        server->stall();
      return sound_device(server->device());
    }
    return {};
  }

  // The trouble that comes in play, given its time to take hold.
  void trouble_in_play(Trouble trouble) {
    if (trouble == Trouble::stops_taking_samples_in_play)
      reader->stop();
    else if (trouble == Trouble::server_stalled_in_play)
      server->stall();
    else if (trouble == Trouble::server_killed_in_play)
      server->kill();
    else
      return;
    pause_for(trouble_settles);
  }

  std::optional<FifoReader> reader;
  std::optional<SoundServer> server;
};

TEST_P(SoundDeviceInTrouble, never_holds_up_the_game) {
  const SoundFault &c = GetParam();
  use_simple_drawing();
  GameOptions options;
  options.environment = {set_up_device(c.trouble)};
  ASSERT_FALSE(testing::Test::HasFailure());
  Game game(options);
  ASSERT_TRUE(game.start());
  ASSERT_TRUE(game.wait_for_window()) << game.output();
  const Image title = load_picture(title_file);
  EXPECT_FALSE(game.wait_for_screen(
                       [&](const Image &s) { return shows_title(s, title); },
                       response_bound)
                   .empty())
      << "no title within " << response_bound.count() << " ms of the window";
  ASSERT_TRUE(game.wait_until_ready()) << game.output();
  ASSERT_FALSE(game.wait_for_screen(
                       [&](const Image &s) { return shows_title(s, title); })
                   .empty())
      << "the title did not show at all\n"
      << game.output();

  const Board board = choose_game(game, Key::digit_3, 3);
  ASSERT_TRUE(dealt(board, 3));
  trouble_in_play(c.trouble);
  if (c.trouble == Trouble::fails_every_write)
    pause_for(failing_play);
  // A click that removes a group plays its sound into the device in
  // trouble: the board still falls and settles.
  std::mt19937 random(1);
  const int cell = choose_group(board, Strategy::largest_group, random);
  ASSERT_GE(cell, 0) << board_text(board);
  const Image overlay = load_picture(game_over_file);
  const ClickOutcome outcome = predict_click(board, cell);
  const std::vector<int> seen_through = cells_seen_through(overlay);
  game.click_cell(cell);
  EXPECT_FALSE(game.wait_for_screen(
                       [&](const Image &s) {
                         return shows_board(s, outcome.settled, overlay,
                                            seen_through);
                       },
                       response_bound + longest_fall)
                   .empty())
      << "the click was not played out within "
      << (response_bound + longest_fall).count() << " ms; the screen shows\n"
      << board_text(read_board(game.screenshot()));

  auto ended_at = std::chrono::steady_clock::now();
  switch (c.ending) {
  case Ending::escape:
    EXPECT_TRUE(back_to_title(game, title, hold_time, response_bound))
        << "ESC did not bring the title back within " << response_bound.count()
        << " ms";
    ended_at = std::chrono::steady_clock::now();
    game.press_key(Key::escape);
    break;
  case Ending::close_button:
    game.close_window();
    break;
  case Ending::terminated:
    ASSERT_EQ(kill(game.pid(), SIGTERM), 0);
    break;
  case Ending::interrupted:
    ASSERT_EQ(kill(game.pid(), SIGINT), 0);
    break;
  }
  std::optional<ExitStatus> status = game.wait_exit(response_bound);
  EXPECT_TRUE(status) << "still running " << response_bound.count()
                      << " ms after the end was asked for";
  if (!status)
    status = game.wait_exit();
  if (!status) {
    ADD_FAILURE() << "still running " << seconds_since(ended_at)
                  << " s after the end was asked for: killed";
    kill(game.pid(), SIGKILL);
    status = game.wait_exit();
  }
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
  const std::string output = game.output();
  EXPECT_FALSE(sanitizer_spoke(output)) << output;
  EXPECT_EQ(repeated_line(output), "") << output;
  if (c.trouble == Trouble::fails_every_write) {
    EXPECT_EQ(count_of(output, device_failed), 1) << output;
  }
  expect_bounded_run(*status);
  std::printf("%s: %s, %.2f s to the end, %.2f s in all, %ld KiB at most\n",
              c.name, status->describe().c_str(), seconds_since(ended_at),
              status->seconds, status->peak_memory_kib);
}

INSTANTIATE_TEST_SUITE_P(
    SoundDevice, SoundDeviceInTrouble,
    testing::Values(
        SoundFault{"blocks_on_open_escape", Trouble::blocks_on_open,
                   Ending::escape},
        SoundFault{"blocks_on_open_terminated", Trouble::blocks_on_open,
                   Ending::terminated},
        SoundFault{"stops_taking_samples_in_play_escape",
                   Trouble::stops_taking_samples_in_play, Ending::escape},
        SoundFault{"stops_taking_samples_in_play_close_button",
                   Trouble::stops_taking_samples_in_play, Ending::close_button},
        SoundFault{"stops_taking_samples_in_play_interrupted",
                   Trouble::stops_taking_samples_in_play, Ending::interrupted},
        SoundFault{"fails_every_write_escape", Trouble::fails_every_write,
                   Ending::escape},
        SoundFault{"server_stalled_before_the_start_close_button",
                   Trouble::server_stalled_before_the_start,
                   Ending::close_button},
        SoundFault{"server_stalled_in_play_escape",
                   Trouble::server_stalled_in_play, Ending::escape},
        SoundFault{"server_stalled_in_play_terminated",
                   Trouble::server_stalled_in_play, Ending::terminated},
        SoundFault{"server_killed_in_play_escape",
                   Trouble::server_killed_in_play, Ending::escape}),
    by_name);

} // namespace
} // namespace e2e
