#!/usr/bin/env bash
# Installs what VESKARO and its tests need, builds, and runs every test
# headless; each test starts its own X server.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./install-deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
