#!/usr/bin/env bash
# Fuzzes the game's picture and sound loading for a bounded time.
#
#   tests/fuzz/run-fuzz.sh [SECONDS]     (default 60)
#   VESKARO_FUZZ_JOBS=N                  fuzzing processes (all cores)
#   VESKARO_JOBS=N                       build jobs (all cores)
#
# Builds build-fuzz/ with clang and the fuzz target, seeds a corpus with the
# game's small asset files, and runs libFuzzer on all cores for SECONDS.
# Findings (crash-*, timeout-*, oom-*) are written to build-fuzz/findings/;
# each one belongs in the bad asset table (tests/robust/bad_assets_test.cpp).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
seconds=${1:-60}
build="build-fuzz"
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || {
  echo "run-fuzz.sh: SECONDS must be a whole number above 0, not '$seconds'" >&2
  exit 2
}

# clang, libFuzzer's runtime and what the game builds with.
./install-deps.sh --check fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target veskaro_fuzz_assets \
  -j"${VESKARO_JOBS:-$(nproc)}"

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
started=$(mktemp "${TMPDIR:-/tmp}/veskaro-fuzz-start.XXXXXX")
trap 'rm -f "$started"' EXIT
ASAN_OPTIONS=allocator_may_return_null=0:detect_leaks=0 \
  "$fuzzer" "$corpus" -artifact_prefix="$findings/" \
  -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 \
  -malloc_limit_mb=1024 -max_len=16384 -fork="${VESKARO_FUZZ_JOBS:-$(nproc)}" \
  -ignore_crashes=1 || fuzz_status=$?

# The fuzzer goes on past a crash, so its status says nothing: a run that
# found something fails, naming what it found.
mapfile -t found < <(find "$findings" -type f -newer "$started")
if [[ ${#found[@]} -gt 0 ]]; then
  echo "run-fuzz.sh: ${#found[@]} finding(s):" >&2
  printf '  %s\n' "${found[@]}" >&2
  exit 1
fi
if [[ ${fuzz_status:-0} -ne 0 ]]; then
  echo "run-fuzz.sh: the fuzzer ended with status $fuzz_status" >&2
  exit 1
fi
echo "run-fuzz.sh: no finding in $seconds seconds"
