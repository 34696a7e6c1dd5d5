#!/usr/bin/env bash
# Builds the Allegro library for 64-bit Windows, static, from Debian's own
# source package, with our patches, and installs it with an allegro.pc.
#
#   build-allegro.sh WORK_DIR
#
# Nothing of Allegro is kept in our tree: the upstream tarball is fetched
# with apt from the machine's own Debian sources (as deb-src, in a private
# apt configuration, since the system's has none), checked against its
# SHA-256, and unpacked in WORK_DIR. The result lands in WORK_DIR/prefix.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
tarball=allegro4.4_4.4.3.1.orig.tar.gz
sha256=ec19dbc9a021244582b4819b3583ee594b50141f9fcf6944a4ed8069cbf8d4d4
prefix=$work/prefix
jobs=${VESKARO_JOBS:-$(nproc)}

# The patches, this script and the toolchain decide what gets built: a
# change to any of them builds the library again.
stamp=$(cat "$here"/patches/*.patch "$0" "$here"/mingw-w64-x86_64.cmake \
  "$here"/allegro.pc.in | sha256sum | cut -d' ' -f1)
if [[ -f $prefix/.stamp && $(cat "$prefix/.stamp") == "$stamp" ]]; then
  exit 0
fi

have_tarball() {
  [[ -f $work/$tarball ]] &&
    echo "$sha256  $work/$tarball" | sha256sum --check --status
}

if ! have_tarball; then
  rm -f "$work/$tarball"
  apt=$(mktemp -d "${TMPDIR:-/tmp}/veskaro-apt.XXXXXX")
  trap 'rm -rf "$apt"' EXIT
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  # The machine's own Debian sources, each also as a source repository.
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    sed -E 's/^Types:.*/Types: deb deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >>"$apt/sources.list.d/system-src.list"
    grep -E '^[[:space:]]*deb[[:space:]]' "$f" >>"$apt/sources.list.d/system-src.list" || true
  done
  apt_options=(-o Dir::Etc::SourceList=/dev/null
    -o Dir::Etc::SourceParts="$apt/sources.list.d"
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
    -o APT::Sandbox::User="$(id -un)" -qq)
  # A source index missing on some mirror is no reason to stop: what counts
  # is the tarball and its checksum below.
  apt-get "${apt_options[@]}" update || true
  # Debian's own patch set may be missing on the mirror; apt then fails
  # after fetching the upstream tarball, which is all we need.
  (cd "$apt" && apt-get "${apt_options[@]}" source --download-only allegro4.4) || true
  [[ -f $apt/$tarball ]] && mv "$apt/$tarball" "$work/"
  if ! have_tarball; then
    echo "build-allegro: could not fetch $tarball with SHA-256 $sha256" >&2
    exit 1
  fi
fi

rm -rf "$work/src" "$work/build" "$prefix"
mkdir -p "$work/src"
tar -xzf "$work/$tarball" -C "$work/src" --strip-components=1
for patch in "$here"/patches/*.patch; do
  patch -d "$work/src" -p1 --quiet --forward <"$patch"
done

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
