#!/usr/bin/env bash
# Installs what VESKARO needs, builds it, and starts it beside its pictures
# and sounds. VESKARO_JOBS=N sets the build jobs (all cores).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./install-deps.sh game
cmake --preset default >/dev/null
cmake --build --preset default -j"${VESKARO_JOBS:-$(nproc)}" --target veskaro
cd assets
exec ../build/veskaro
