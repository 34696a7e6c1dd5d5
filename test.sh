#!/usr/bin/env bash
# Installs what VESKARO and its tests need, builds, lints and runs every test
# headless; each test starts its own X server.
#
#   VESKARO_JOBS=N           build and test jobs (all cores)
#   VESKARO_TEST_WINDOWS=0   leaves the Windows game out
#   VESKARO_TEST_WEB=0       leaves the web game out
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
jobs=${VESKARO_JOBS:-$(nproc)}
./install-deps.sh test
# Runs a build of another edition with its output kept aside: all of it
# shown when the build fails, else only its last line (what it made).
built() {
  local log status=0
  log=$(mktemp "${TMPDIR:-/tmp}/veskaro-build.XXXXXX")
  "$@" >"$log" 2>&1 || status=$?
  if [[ $status != 0 ]]; then
    cat "$log" >&2
    echo "test.sh: $* failed with status $status" >&2
  else
    tail -n 1 "$log"
  fi
  rm -f "$log"
  return "$status"
}
# The Windows zip is built too and its game played under Wine (the windows
# label; in this build only).
if [[ ${VESKARO_TEST_WINDOWS:-1} == 1 ]]; then
  built ./build-windows.sh >/dev/null
  windows=(-DVESKARO_WINDOWS_GAME="$PWD/build-windows/veskaro.exe")
else
  windows=(-DVESKARO_WINDOWS_GAME=)
fi
# The web zip is built too and played in headless Chromium (the web label;
# in this build only); VESKARO_TEST_WEB=0 leaves that out.
if [[ ${VESKARO_TEST_WEB:-1} == 1 ]]; then
  web_zip=$(built ./build-web.sh)
  web=(-DVESKARO_WEB_ZIP="$PWD/$web_zip")
else
  web=(-DVESKARO_WEB_ZIP=)
fi
# The lint (clang-format, shellcheck, clang-tidy) is part of this suite: the
# tests labelled lint.
cmake --preset tests "${windows[@]}" "${web[@]}"
cmake --build --preset tests -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The suite again on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, every test that runs the game's code (the
# asset files' checks, the lint and the other platforms' games are the plain
# build's); the sanitizers' settings are the tests' own (tests/CMakeLists.txt),
# so ctest needs nothing exported.
cmake --preset sanitize
cmake --build --preset sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
