#!/usr/bin/env bash
# Fuzzes the game's picture and sound loading for a bounded time.
#
#   tests/fuzz/run-fuzz.sh [SECONDS]     (default 60)
#
# Builds build-fuzz/ with clang and the fuzz target, seeds a corpus with the
# game's small asset files, and runs libFuzzer on all cores for SECONDS.
# Findings (crash-*, timeout-*, oom-*) are written to build-fuzz/findings/;
# each one belongs in the bad asset table (tests/robust/bad_assets_test.cpp).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
seconds=${1:-60}
build=build-fuzz

CXX=clang++ CC=clang cmake -S . -B "$build" -DVESKARO_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKARO_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" --target veskaro_fuzz_assets -j"$(nproc)"

corpus=$PWD/$build/corpus
findings=$PWD/$build/findings
fuzzer=$PWD/$build/tests/fuzz/veskaro_fuzz_assets
mkdir -p "$corpus" "$findings"
# Seeds: the tiles and sounds (the full-screen pictures are too big to be
# useful inputs; the tiles share their format).
find assets -maxdepth 1 -size -64k \( -name '*.bmp' -o -name '*.wav' \) \
  -exec cp {} "$corpus"/ \;

# A picture that spins or a header that asks for gigabytes is a finding too.
# The library's own leaks at shutdown are no finding (leak checking is the
# sanitizer suite's job).
cd "$build"
ASAN_OPTIONS=allocator_may_return_null=0:detect_leaks=0 \
  "$fuzzer" "$corpus" -artifact_prefix="$findings/" \
  -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 \
  -malloc_limit_mb=1024 -max_len=16384 -fork="$(nproc)" -ignore_crashes=1
