#!/usr/bin/env bash
# Builds VESKARO for 64-bit Windows and packs the zip a player unzips and
# plays: build-windows/veskaro-VERSION-win64.zip.
#
#   build-windows.sh [BUILD_DIR]    (default build-windows)
#   VESKARO_JOBS=N                  build jobs (all cores)
#
# Installs the cross compiler, Wine and zip if missing; fetches Allegro's
# source from Debian's source package, checks it, patches it and builds it
# static in the build folder (packaging/windows/build-allegro.sh), then the
# game with the windows preset.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./install-deps.sh windows
build=${1:-build-windows}
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j"${VESKARO_JOBS:-$(nproc)}"
ls "$build"/veskaro-*-win64.zip
