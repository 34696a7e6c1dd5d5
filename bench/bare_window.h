// What the bare window program shows, so that the benchmark can tell when
// its window shows it.
#ifndef VESKARO_BENCH_BARE_WINDOW_H
#define VESKARO_BENCH_BARE_WINDOW_H

// A mid grey: neither the black of a window just opened nor a colour the
// 16-bit rounding moves.
constexpr int bare_window_grey = 0x80;

#endif
