#!/usr/bin/env bash
# Installs what VESKARO needs, builds it, and starts it beside its pictures
# and sounds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./install-deps.sh game
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target veskaro
cd assets
exec ../build/veskaro
