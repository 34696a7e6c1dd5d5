#!/usr/bin/env bash
# Builds the Allegro library for web browsers, static, with Debian's
# Emscripten, from Debian's own source package with our patches (the web
# platform among them), and installs it with an allegro.pc.
#
#   build-allegro.sh WORK_DIR
#
# ../allegro-source.sh fetches and checks the upstream tarball and unpacks
# it, patched, in WORK_DIR; the library lands in WORK_DIR/prefix, the
# page's side of the platform in WORK_DIR/prefix/share/allegro.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$work/prefix

# What decides the library's bytes: a change to any of it builds it again.
stamp=$(cat "$here"/patches/*.patch "$0" "$here"/../allegro-source.sh \
  "$here"/emscripten.cmake "$here"/allegro.pc.in | sha256sum | cut -d' ' -f1)
[[ -f $prefix/.stamp && $(cat "$prefix/.stamp") == "$stamp" ]] && exit 0

rm -rf "$work/build" "$prefix"
"$here"/../allegro-source.sh "$work" "$here"/patches

# The library alone, on the web platform: no X, no Unix sound drivers, no
# loadable modules (a browser has no dlopen), no add-ons, examples, tools,
# tests or documentation. Emscripten has no librt: its clock is in libc.
log=$work/build.log
if ! {
  cmake -Wno-dev -S "$work/src" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$here/emscripten.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS="-pthread -ffile-prefix-map=$work=." -DRT_LIBRARY=m \
    -DSHARED=OFF -DWANT_MODULES=OFF -DWANT_X11=OFF -DWANT_OSS=OFF \
    -DWANT_ALSA=OFF -DWANT_JACK=OFF -DWANT_SGIAUDIO=OFF \
    -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF \
    -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF &&
    cmake --build "$work/build" -j"${VESKARO_JOBS:-$(nproc)}" &&
    cmake --install "$work/build"
} >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "build-allegro: failed, see $log" >&2
  exit 1
fi
mkdir -p "$prefix/lib/pkgconfig"
sed "s|@prefix@|$prefix|" "$here/allegro.pc.in" >"$prefix/lib/pkgconfig/allegro.pc"
echo "$stamp" >"$prefix/.stamp"
