#!/usr/bin/env bash
# Builds VESKARO for web browsers and packs the static site a host serves
# as it is: build-web/veskaro-VERSION-web.zip.
#
#   build-web.sh [BUILD_DIR]    (default build-web)
#   VESKARO_JOBS=N              build jobs (all cores)
#
# Installs Debian's Emscripten and ImageMagick if missing; fetches Allegro's
# source from Debian's source package, checks it, patches it with our web
# platform and builds it in the build folder (packaging/web/build-allegro.sh),
# then the game with the web preset.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./install-deps.sh web
build=${1:-build-web}
cmake --preset web -B "$build" >/dev/null
cmake --build "$build" -j"${VESKARO_JOBS:-$(nproc)}"
ls "$build"/veskaro-*-web.zip
