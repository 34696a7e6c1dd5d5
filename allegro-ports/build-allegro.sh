#!/usr/bin/env bash
# Builds the Allegro library for one of the game's ports, static, from
# Debian's own source package with the port's patches, and installs it with
# an allegro.pc.
#
#   build-allegro.sh PORT_DIR WORK_DIR
#
# PORT_DIR is windows/ (64-bit Windows, with the MinGW-w64 cross compiler)
# or web/ (web browsers, with Debian's Emscripten: the web platform is among
# its patches). Nothing of Allegro is kept in our tree: allegro-source.sh
# fetches and checks the upstream tarball and unpacks it, patched, in
# WORK_DIR; the library lands in WORK_DIR/prefix (the web page's side of the
# platform in WORK_DIR/prefix/share/allegro).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
port=$(cd "${1:?build-allegro.sh PORT_DIR WORK_DIR}" && pwd)
work=$(mkdir -p "${2:?build-allegro.sh PORT_DIR WORK_DIR}" && cd "$2" && pwd)
prefix=$work/prefix
jobs=${VESKARO_JOBS:-$(nproc)}

# The game needs the library alone: no add-ons, examples, tools, tests or
# documentation. The build folder's path stays out of the objects.
options=(-DSHARED=OFF -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF
  -DWANT_DOCS=OFF -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF
  -DWANT_JPGALLEG=OFF)
c_flags="-ffile-prefix-map=$work=."
case $(basename "$port") in
  windows) toolchain=$port/mingw-w64-x86_64.cmake ;;
  web)
    toolchain=$port/emscripten.cmake
    # The web platform alone: no X, no Unix sound drivers, no loadable
    # modules (a browser has no dlopen). Emscripten has no librt: its clock
    # is in libc.
    c_flags="-pthread $c_flags"
    options+=(-DRT_LIBRARY=m -DWANT_MODULES=OFF -DWANT_X11=OFF -DWANT_OSS=OFF
      -DWANT_ALSA=OFF -DWANT_JACK=OFF -DWANT_SGIAUDIO=OFF)
    ;;
  *)
    echo "build-allegro: no port in $port" >&2
    exit 2
    ;;
esac

# The patches, this script and the toolchain decide what gets built: a
# change to any of them builds the library again.
stamp=$(cat "$port"/patches/*.patch "$0" "$here"/allegro-source.sh \
  "$toolchain" "$port"/allegro.pc.in | sha256sum | cut -d' ' -f1)
if [[ -f $prefix/.stamp && $(cat "$prefix/.stamp") == "$stamp" ]]; then
  exit 0
fi

rm -rf "$work/build" "$prefix"
"$here"/allegro-source.sh "$work" "$port"/patches

# Runs a step with its output in a log, shown only when the step fails.
logged() {
  local log=$work/$1.log
  shift
  "$@" >"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    echo "build-allegro: failed, see $log" >&2
    exit 1
  }
}

logged configure cmake -Wno-dev -S "$work/src" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_C_FLAGS="$c_flags" "${options[@]}"
logged build cmake --build "$work/build" -j"$jobs"
logged install cmake --install "$work/build"

mkdir -p "$prefix/lib/pkgconfig"
sed "s|@prefix@|$prefix|" "$port/allegro.pc.in" >"$prefix/lib/pkgconfig/allegro.pc"
echo "$stamp" >"$prefix/.stamp"
