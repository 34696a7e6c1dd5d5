// Peak memory and processor use of a whole program of the library, the way
// bench/run reports them: the program started through the test kit's
// e2e::Game, its window waited for, then /proc read on the title screen and,
// after the 3 key, in play (a program without the game ignores the key).
//
//   veskaro_bench_session [--peak] PROGRAM [ARGS...]
//
// prints "PEAK_KIB TITLE_CPU_PERCENT PLAY_CPU_PERCENT" on one line, or with
// --peak only the peak, once the program has settled.
#include "e2e_game.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace kit;
using namespace std::chrono_literals;

// Long enough for the start-up to be over and the loop to be running.
constexpr milliseconds settle = 1000ms;
// Processor use is averaged over this long.
constexpr milliseconds cpu_window = 3000ms;
constexpr milliseconds into_play = 500ms;

// Per cent of one core the process uses over the next cpu_window.
double cpu_percent(pid_t pid) {
  const auto start = std::chrono::steady_clock::now();
  const double before = cpu_seconds(pid);
  pause_for(cpu_window);
  const double used = cpu_seconds(pid) - before;
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  return 100.0 * used / took.count();
}

} // namespace

int main(int argc, char **argv) {
  const bool peak_only = argc > 1 && std::string(argv[1]) == "--peak";
  const int first = peak_only ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s [--peak] PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  GameOptions options;
  options.command.assign(argv + first, argv + argc);
  options.output_file = "/dev/null";
  Game game(options);
  if (!game.start() || !game.wait_for_window()) {
    std::fprintf(stderr, "%s: no window\n", argv[first]);
    return 1;
  }
  game.window().focus();
  game.move_pointer(window_centre);
  pause_for(settle);
  const long peak = peak_resident_kib(game.pid());
  if (peak_only) {
    std::printf("%ld\n", peak);
    return 0;
  }
  const double title = cpu_percent(game.pid());
  game.press_key(Key::digit_3);
  pause_for(into_play);
  const double play = cpu_percent(game.pid());
  std::printf("%ld %.1f %.1f\n", peak, title, play);
  return 0;
}
