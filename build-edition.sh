#!/usr/bin/env bash
# Builds one of VESKARO's other editions and packs what a player or a host
# is given: the zip a Windows player unzips and plays, or the static site a
# web host serves as it is.
#
#   build-edition.sh windows|web [BUILD_DIR]  (default build-windows, build-web)
#   VESKARO_JOBS=N                            build jobs (all cores)
#
# Installs what the edition needs if missing (the cross compiler, Wine and
# zip; Debian's Emscripten and ImageMagick); fetches Allegro's source from
# Debian's source package, checks it, patches it with the edition's port and
# builds it in the build folder (allegro-ports/), then the game with the
# edition's preset. build-windows.sh and build-web.sh are this script for
# their edition.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
edition=${1:-}
case $edition in
  windows) zip_suffix=win64 ;;
  web) zip_suffix=web ;;
  *)
    echo "usage: build-edition.sh windows|web [BUILD_DIR]" >&2
    exit 2
    ;;
esac
./install-deps.sh "$edition"
build=${2:-build-$edition}
cmake --preset "$edition" -B "$build" >/dev/null
cmake --build "$build" -j"${VESKARO_JOBS:-$(nproc)}"
ls "$build"/veskaro-*-"$zip_suffix".zip
