#!/usr/bin/env bash
# Installs what VESKARO and its tests need, builds, and runs every test
# headless; each test starts its own X server.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./install-deps.sh test
# The Windows zip is built too and its game played under Wine (the windows
# label; in this build only); VESKARO_TEST_WINDOWS=0 leaves that out.
if [[ ${VESKARO_TEST_WINDOWS:-1} == 1 ]]; then
  ./build-windows.sh >/dev/null
  windows=(-DVESKARO_WINDOWS_GAME="$PWD/build-windows/veskaro.exe")
else
  windows=(-DVESKARO_WINDOWS_GAME=)
fi
cmake --preset tests "${windows[@]}"
cmake --build --preset tests -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The whole suite again on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; the sanitizers' settings are the tests' own
# (tests/CMakeLists.txt), so ctest needs nothing exported.
cmake --preset sanitize
cmake --build --preset sanitize -j"$(nproc)"
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
