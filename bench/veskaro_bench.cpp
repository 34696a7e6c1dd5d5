// VESKARO's benchmarks: each costly thing the game does next to the least
// that gives the same result (the library's bare copy to the screen, a plain
// flood fill, a bare library start), timed in the same run so that their
// ratio holds on any machine. The game is driven through the test kit:
// in process for the drawing and the rules, as a child process (e2e::Game)
// for the start-up.
#include "bare_window.h"
#include "e2e_game.h"
#include "in_process.h"
#include "x_window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kit;
using namespace std::chrono_literals;

// XCOMPOSEFILE as the benchmark found it, before the game's own start-up
// (made once in this process) set it: the floors are run with the library's
// own keyboard set-up under it, or with the game's.
std::optional<std::string> player_compose_file;

// A benchmark that cannot go on says why.
void skip(benchmark::State &state, const std::string &why) {
  // Debian 12's Google Benchmark takes the message as a C string only.
  // NOLINTNEXTLINE(readability-redundant-string-cstr)
  state.SkipWithError(why.c_str());
}

// How the library's keyboard is set up in a floor program: as the game
// sets it up (an empty Compose table), or as the library does by itself.
enum class Keyboard { as_the_game, library_default };

e2e::GameOptions quiet_run(const char *program, Keyboard keyboard,
                           std::vector<std::string> words = {}) {
  e2e::GameOptions options;
  options.command = {program};
  options.command.insert(options.command.end(), words.begin(), words.end());
  options.output_file = "/dev/null";
  if (keyboard == Keyboard::as_the_game)
    options.environment = {{"XCOMPOSEFILE", "/dev/null"}};
  else if (player_compose_file)
    options.environment = {{"XCOMPOSEFILE", *player_compose_file}};
  else
    options.unset_environment = {"XCOMPOSEFILE"};
  return options;
}

// One controller for the whole run: the library starts once per process, and
// the drawing mode (tiles or circles) is fixed by the files found at start.
VESKARO *game = nullptr;

constexpr int kinds = 3;
constexpr unsigned dealing_seed = 7;
// A cell in the middle of the board, where the player's pointer rests.
constexpr int hovered_cell = 50;
constexpr int first_cell = 0;

// The move test at its worst while a move is left: every walk from cells 0
// to 105 finds a lone gem, and only the last walk finds the pair.
const Board only_last_pair = parse_board("1 2 1 2 1 2 1 2 1 2 1 2\n"
                                         "2 1 2 1 2 1 2 1 2 1 2 1\n"
                                         "1 2 1 2 1 2 1 2 1 2 1 2\n"
                                         "2 1 2 1 2 1 2 1 2 1 2 1\n"
                                         "1 2 1 2 1 2 1 2 1 2 1 2\n"
                                         "2 1 2 1 2 1 2 1 2 1 2 1\n"
                                         "1 2 1 2 1 2 1 2 1 2 1 2\n"
                                         "2 1 2 1 2 1 2 1 2 1 2 1\n"
                                         "1 2 1 2 1 2 1 2 1 2 3 3\n");

// The longest single walk: one group covering the board.
const Board one_value = parse_board(std::string(board_cells, '1'));

void deal_full_board() {
  VeskaroProbe::mode(*game) = kinds;
  srand(dealing_seed);
  game->RESET();
  clear_to_color(game->screen_buffer, black());
}

int hover_x() { return game->get_cx(hovered_cell) + CELL::cell_size / 2; }
int hover_y() { return game->get_cy(hovered_cell) + CELL::cell_size / 2; }

void label_drawing(benchmark::State &state) {
  state.SetLabel(game->get_GFX_MODE() ? "tiles" : "simple");
}

// The same question answered by a plain flood fill, the kit's rules model,
// for scale: the size of a gem's group, and whether any group of two or
// more exists, found by filling from every gem in turn as the game does.
bool flood_fill_has_move(const Board &board) {
  for (int i = 0; i < board_cells; ++i)
    if (board[i] != 0 && model::region_size(board, i) > 1)
      return true;
  return false;
}

// ---------------------------------------------------------------------------
// Drawing: the floor is the copy of the buffer to the screen that every frame
// makes.

void BM_Present(benchmark::State &state) {
  deal_full_board();
  label_drawing(state);
  for ([[maybe_unused]] auto _ : state)
    game->present();
}

// One iteration of the play loop with the pointer resting on a gem.
void BM_PlayFrame(benchmark::State &state) {
  deal_full_board();
  label_drawing(state);
  const int x = hover_x();
  const int y = hover_y();
  for ([[maybe_unused]] auto _ : state) {
    game->cell_hover(x, y);
    game->present();
  }
}

void BM_Draw(benchmark::State &state) {
  deal_full_board();
  label_drawing(state);
  for ([[maybe_unused]] auto _ : state)
    game->draw();
}

// ---------------------------------------------------------------------------
// The move test and the walk, against the plain flood fill.

void BM_CheckBoardWorst(benchmark::State &state) {
  set_board(*game, only_last_pair);
  for ([[maybe_unused]] auto _ : state)
    game->check_board();
}

void BM_FloodFillWorst(benchmark::State &state) {
  const Board board = only_last_pair;
  for ([[maybe_unused]] auto _ : state)
    benchmark::DoNotOptimize(flood_fill_has_move(board));
}

// A walk over the whole board, with the marks cleared as its callers do.
void BM_WalkOneValue(benchmark::State &state) {
  set_board(*game, one_value);
  for ([[maybe_unused]] auto _ : state) {
    VeskaroProbe::active_gem(*game) = game->get_value(first_cell);
    game->c0(first_cell);
    clear_marks(*game);
  }
}

void BM_FloodFillOneValue(benchmark::State &state) {
  const Board board = one_value;
  for ([[maybe_unused]] auto _ : state)
    benchmark::DoNotOptimize(model::region_size(board, first_cell));
}

// ---------------------------------------------------------------------------
// Start-up: a whole process each time, from its start to its end, in the
// benchmark's own working directory (a copy of the game's files).

constexpr milliseconds run_timeout = 60000ms;

// The whole run of a program, its output thrown away.
bool run_to_end(const char *program, const char *word, Keyboard keyboard) {
  std::vector<std::string> words;
  if (word)
    words.emplace_back(word);
  e2e::Game run(quiet_run(program, keyboard, words));
  const auto status = run.start() ? run.wait_exit(run_timeout) : std::nullopt;
  return status && status->exited_with(0);
}

void start_up(benchmark::State &state, const char *program,
              const char *word = nullptr,
              Keyboard keyboard = Keyboard::library_default) {
  for ([[maybe_unused]] auto _ : state) {
    if (!run_to_end(program, word, keyboard)) {
      skip(state, std::string(program) + " failed");
      break;
    }
  }
}

void BM_StartUpGame(benchmark::State &state) {
  start_up(state, VESKARO_START_GAME);
}

void BM_StartUpBare(benchmark::State &state) {
  start_up(state, VESKARO_BARE_WINDOW);
}

// The bare start with the keyboard, sound and mouse the game also installs,
// the keyboard set up as the game sets it up: what is left above it is the
// game's own files.
void BM_StartUpDevices(benchmark::State &state) {
  start_up(state, VESKARO_BARE_WINDOW, "devices", Keyboard::as_the_game);
}

// ---------------------------------------------------------------------------
// Start-up as the player meets it: from the start of a program to its
// picture in the window, watched through an X connection of the benchmark's
// own. The benchmark has a window of its own on the same server, so the
// started program's is the one that was not there before.

// What a program's first picture holds at a pixel of its window.
using Sight = std::function<Rgb(int x, int y)>;

// Rows of the window compared with the picture: spread over its height so
// that a half-copied frame does not count.
constexpr int watched_rows = 7;
constexpr double share_to_be_seen = 0.99;
constexpr auto poll_pause = std::chrono::microseconds(200);
constexpr auto sight_timeout = std::chrono::seconds(10);

// The watched rows of `onlooker`'s window show `sight`.
bool shows(XWindow &onlooker, const Sight &sight) {
  long matching = 0;
  for (int k = 1; k <= watched_rows; ++k) {
    const int y = sy_size * k / (watched_rows + 1);
    const Image row = onlooker.capture_row(y);
    if (row.width < sx_size)
      return false;
    for (int x = 0; x < sx_size; ++x)
      matching += shows_colour(row.at(x, 0), sight(x, y));
  }
  return static_cast<double>(matching) >=
         share_to_be_seen * watched_rows * sx_size;
}

// Seconds from the start of the program to its picture in its window; a
// negative figure when it never came.
double seconds_to_sight(const Sight &sight, const e2e::GameOptions &options) {
  using clock = std::chrono::steady_clock;
  XWindow onlooker;
  const std::vector<unsigned long> before = onlooker.top_level_windows();
  double seconds = -1;
  {
    e2e::Game run(options);
    const clock::time_point start = clock::now();
    const bool started = run.start();
    while (started && clock::now() - start < sight_timeout) {
      if (onlooker.find(milliseconds(0), before) && shows(onlooker, sight)) {
        seconds = std::chrono::duration<double>(clock::now() - start).count();
        break;
      }
      std::this_thread::sleep_for(poll_pause);
    }
  } // the program is killed here
  // The server hands the next program the ids of the one gone: its window
  // must be gone too before the next program's can be told from it.
  const clock::time_point ended = clock::now();
  while (onlooker.top_level_windows() != before &&
         clock::now() - ended < sight_timeout)
    std::this_thread::sleep_for(poll_pause);
  return seconds;
}

// Until the windows on the server are those of `before` again: the next
// program's window must not be taken for the last one's.
void wait_for_windows_gone(XWindow &onlooker,
                           const std::vector<unsigned long> &before) {
  const auto ended = std::chrono::steady_clock::now();
  while (onlooker.top_level_windows() != before &&
         std::chrono::steady_clock::now() - ended < sight_timeout)
    std::this_thread::sleep_for(poll_pause);
}

// Seconds from the start of the program to the moment it reports, once it
// has presented its first frame: it prints the clock (clock_ns) as its first
// present returns, and ends. A negative figure when it did not report.
double seconds_to_report(const e2e::GameOptions &quiet) {
  e2e::GameOptions options = quiet;
  options.output_file = ".first_present";
  XWindow onlooker;
  const std::vector<unsigned long> before = onlooker.top_level_windows();
  const long long start = clock_ns();
  long long presented = 0;
  {
    e2e::Game run(options);
    const auto status = run.start() ? run.wait_exit(run_timeout) : std::nullopt;
    if (status && status->exited_with(0))
      presented = std::atoll(run.output().c_str());
  }
  wait_for_windows_gone(onlooker, before);
  return presented > start ? static_cast<double>(presented - start) / 1e9 : -1;
}

// One start of a program, timed by what the onlooker sees or the program
// reports.
struct StartUp {
  e2e::GameOptions options;
  Sight sight; // empty: the program reports its first present
  double seconds() const {
    return sight ? seconds_to_sight(sight, options)
                 : seconds_to_report(options);
  }
};

// The game's start-up and its floor's, side by side: each iteration starts
// one right after the other (which one first alternates), so that both meet
// the same moment of a busy machine. The game's time is the benchmark's,
// the floor's the counter floor_ms, a mean per iteration.
void side_by_side(benchmark::State &state, const StartUp &ours,
                  const StartUp &floor) {
  if (!XWindow().connected()) {
    state.SkipWithError("no X display to watch");
    return;
  }
  static unsigned pairs_started = 0;
  double floor_seconds = 0;
  for ([[maybe_unused]] auto _ : state) {
    double ours_seconds = -1, floor_time = -1;
    if (pairs_started++ % 2 == 0) {
      ours_seconds = ours.seconds();
      floor_time = floor.seconds();
    } else {
      floor_time = floor.seconds();
      ours_seconds = ours.seconds();
    }
    if (ours_seconds < 0 || floor_time < 0) {
      skip(state, (ours_seconds < 0 ? ours : floor).options.command[0] +
                      " never showed its first frame");
      break;
    }
    state.SetIterationTime(ours_seconds);
    floor_seconds += floor_time;
  }
  state.counters["floor_ms"] =
      1e3 * floor_seconds /
      static_cast<double>(
          std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// The game's title as it shows on the screen.
Sight title_sight() {
  const auto title = std::make_shared<Image>(image_of(game->screen_game_01));
  return [title](int x, int y) { return title->at(x, y); };
}

Rgb bare_grey(int, int) {
  return {bare_window_grey, bare_window_grey, bare_window_grey};
}

// The bare window with the game's devices: until its grey buffer is in the
// window, or it reports its first present.
StartUp bare_devices(Keyboard keyboard, const Sight &sight = {}) {
  return {quiet_run(VESKARO_BARE_WINDOW, keyboard,
                    {"devices", sight ? "stay" : "report"}),
          sight};
}

// The game until its title screen is in the window, against the bare
// window with the game's devices, its keyboard set up as the game sets it
// up ...
void BM_TitleVisible(benchmark::State &state) {
  side_by_side(
      state,
      {quiet_run(VESKARO_GAME, Keyboard::library_default), title_sight()},
      bare_devices(Keyboard::as_the_game, bare_grey));
}

// ... and as the library sets it up by itself, reading the Compose table.
void BM_TitleVisibleOverDefault(benchmark::State &state) {
  side_by_side(
      state,
      {quiet_run(VESKARO_GAME, Keyboard::library_default), title_sight()},
      bare_devices(Keyboard::library_default, bare_grey));
}

// The game until its first present returns, against the same floor.
void BM_FirstPresent(benchmark::State &state) {
  side_by_side(
      state, {quiet_run(VESKARO_FIRST_PRESENT, Keyboard::library_default), {}},
      bare_devices(Keyboard::as_the_game));
}

// ---------------------------------------------------------------------------
// Under Wine, when bench/run names the Windows builds of the game and of the
// bare window: each until its picture is in its window, the bare window
// making every set-up call of the game but the reading of its files. Both
// run in one Wine prefix whose server stays up.

std::string from_environment(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

e2e::GameOptions under_wine(const std::string &program,
                            std::vector<std::string> words = {}) {
  e2e::GameOptions options;
  options.command = {"wine", program};
  options.command.insert(options.command.end(), words.begin(), words.end());
  options.output_file = "/dev/null";
  return options;
}

void BM_WineTitleVisible(benchmark::State &state) {
  if (from_environment("VESKARO_BENCH_WINE_GAME").empty() ||
      from_environment("VESKARO_BENCH_WINE_BARE").empty()) {
    state.SkipWithError("no Windows game to start: bench/run names it in "
                        "VESKARO_BENCH_WINE_GAME and VESKARO_BENCH_WINE_BARE");
    return;
  }
  side_by_side(
      state,
      {under_wine(from_environment("VESKARO_BENCH_WINE_GAME")), title_sight()},
      {under_wine(from_environment("VESKARO_BENCH_WINE_BARE"),
                  {"setup", "stay"}),
       bare_grey});
}

constexpr int start_ups_per_repetition = 3;

BENCHMARK(BM_Present)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckBoardWorst)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloodFillWorst)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkOneValue)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloodFillOneValue)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartUpGame)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(start_ups_per_repetition);
BENCHMARK(BM_StartUpBare)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(start_ups_per_repetition);
BENCHMARK(BM_StartUpDevices)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(start_ups_per_repetition);
// A round of a side-by-side pair is the mean of a few pairs of starts: one
// start the machine holds up does not make a round.
constexpr int pairs_per_repetition = 5;

BENCHMARK(BM_TitleVisible)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(pairs_per_repetition);
BENCHMARK(BM_TitleVisibleOverDefault)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(pairs_per_repetition);
BENCHMARK(BM_FirstPresent)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(pairs_per_repetition);

// A start under Wine takes a second: one pair a repetition.
BENCHMARK(BM_WineTitleVisible)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---------------------------------------------------------------------------
// What the game's own pictures, tiles and samples hold in memory, for the
// peak-memory goal. The drawing buffer is left out: the floor programs make
// and paint one just like it.

std::size_t bitmap_bytes(const BITMAP *bitmap) {
  if (!bitmap)
    return 0;
  const int bytes_per_pixel =
      (bitmap_color_depth(const_cast<BITMAP *>(bitmap)) + 7) / 8;
  return std::size_t(bitmap->w) * bitmap->h * bytes_per_pixel;
}

std::size_t sample_bytes(const SAMPLE *sample) {
  if (!sample)
    return 0;
  const int channels = sample->stereo ? 2 : 1;
  return std::size_t(sample->len) * channels * (sample->bits / 8);
}

std::size_t media_bytes(const VESKARO &media) {
  std::size_t total =
      bitmap_bytes(media.screen_game_01) + bitmap_bytes(media.screen_game_02) +
      sample_bytes(media.sample_sound_01) + sample_bytes(media.sample_sound_02);
  for (const BITMAP *tile : media.tiles_array)
    total += bitmap_bytes(tile);
  for (const BITMAP *tile : media.tiles_array_h)
    total += bitmap_bytes(tile);
  return total;
}

// Takes "--media_bytes_out=FILE" off the command line, before the
// benchmark library reads the rest.
std::string take_media_bytes_out(int &argc, char **argv) {
  static const char flag[] = "--media_bytes_out=";
  std::string path;
  int kept = 1;
  for (int k = 1; k < argc; ++k) {
    if (std::strncmp(argv[k], flag, sizeof flag - 1) == 0)
      path = argv[k] + sizeof flag - 1;
    else
      argv[kept++] = argv[k];
  }
  argc = kept;
  return path;
}

} // namespace

int main(int argc, char **argv) {
  if (const char *compose = std::getenv("XCOMPOSEFILE"))
    player_compose_file = compose;
  const std::string media_bytes_out = take_media_bytes_out(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;

  VESKARO controller;
  game = &controller;
  if (!media_bytes_out.empty()) {
    if (FILE *out = std::fopen(media_bytes_out.c_str(), "w")) {
      std::fprintf(out, "%zu\n", media_bytes(controller));
      std::fclose(out);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
END_OF_MAIN()
