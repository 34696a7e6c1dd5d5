#!/usr/bin/env bash
# Installs what VESKARO and its tests need, builds, and runs every test
# headless; each test starts its own X server.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./install-deps.sh test
cmake --preset tests
cmake --build --preset tests -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The whole suite again on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer: any report ends the program that made it with a
# failure, and so fails its test. Only leaks inside the Allegro library itself
# are suppressed (tests/robust/lsan.supp); the slow unwinder lets the
# suppressions see through the library's sound driver, which has no frame
# pointers.
cmake --preset sanitize
cmake --build --preset sanitize -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:fast_unwind_on_malloc=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/robust/lsan.supp" \
  ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
