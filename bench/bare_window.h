// What the bare window program shows, so that the benchmark can tell when
// its window shows it, and the clock the start-up programs report.
#ifndef VESKARO_BENCH_BARE_WINDOW_H
#define VESKARO_BENCH_BARE_WINDOW_H

#include <chrono>

// A mid grey: neither the black of a window just opened nor a colour the
// 16-bit rounding moves.
constexpr int bare_window_grey = 0x80;

// The moment on the clock that the benchmark reads too (steady_clock, the
// same for every process of the machine), in nanoseconds: a program prints
// it when its first frame is presented.
inline long long clock_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

#endif
