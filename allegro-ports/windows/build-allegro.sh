#!/usr/bin/env bash
# Builds the Allegro library for 64-bit Windows, static, from Debian's own
# source package, with our patches, and installs it with an allegro.pc.
#
#   build-allegro.sh WORK_DIR
#
# Nothing of Allegro is kept in our tree: ../allegro-source.sh fetches and
# checks the upstream tarball and unpacks it, patched, in WORK_DIR. The
# result lands in WORK_DIR/prefix.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$work/prefix
jobs=${VESKARO_JOBS:-$(nproc)}

# The patches, this script and the toolchain decide what gets built: a
# change to any of them builds the library again.
stamp=$(cat "$here"/patches/*.patch "$0" "$here"/../allegro-source.sh \
  "$here"/mingw-w64-x86_64.cmake \
  "$here"/allegro.pc.in | sha256sum | cut -d' ' -f1)
if [[ -f $prefix/.stamp && $(cat "$prefix/.stamp") == "$stamp" ]]; then
  exit 0
fi

rm -rf "$work/build" "$prefix"
"$here"/../allegro-source.sh "$work" "$here"/patches

# Runs a step with its output in a log, shown only when the step fails.
logged() {
  local log=$work/$1.log
  shift
  "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "build-allegro: failed, see $log" >&2; exit 1; }
}

# The game needs the library alone: no add-ons, examples, tools, tests or
# documentation. The build folder's path stays out of the objects.
logged configure cmake -Wno-dev -S "$work/src" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_C_FLAGS="-ffile-prefix-map=$work=." \
  -DSHARED=OFF -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF \
  -DWANT_DOCS=OFF -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF \
  -DWANT_JPGALLEG=OFF
logged build cmake --build "$work/build" -j"$jobs"
logged install cmake --install "$work/build"
mkdir -p "$prefix/lib/pkgconfig"
sed "s|@prefix@|$prefix|" "$here/allegro.pc.in" >"$prefix/lib/pkgconfig/allegro.pc"
echo "$stamp" >"$prefix/.stamp"
