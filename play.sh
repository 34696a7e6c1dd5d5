#!/usr/bin/env bash
# Installs what VESKARO needs, builds it, and starts it beside its pictures
# and sounds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./install-deps.sh game
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVESKARO_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target veskaro
cd assets
exec ../build/veskaro
