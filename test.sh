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
# UndefinedBehaviorSanitizer; the sanitizers' settings are the tests' own
# (tests/CMakeLists.txt), so ctest needs nothing exported.
cmake --preset sanitize
cmake --build --preset sanitize -j"$(nproc)"
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
