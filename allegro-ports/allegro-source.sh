#!/usr/bin/env bash
# Fetches Allegro 4.4.3.1's upstream source from Debian's own source package,
# checks it, and lays it out patched for one build of the library (the
# Windows and the web builds alike).
#
#   allegro-source.sh WORK_DIR PATCH_DIR
#
# Nothing of Allegro is kept in our tree: the upstream tarball is fetched
# with apt from the machine's own Debian sources (as deb-src, in a private
# apt configuration, since the system's has none), checked against its
# SHA-256, and kept in WORK_DIR for the next build. WORK_DIR/src is then
# unpacked anew from it, with PATCH_DIR/*.patch applied in order.
set -euo pipefail

work=$(mkdir -p "$1" && cd "$1" && pwd)
patches=$2
tarball=allegro4.4_4.4.3.1.orig.tar.gz
sha256=ec19dbc9a021244582b4819b3583ee594b50141f9fcf6944a4ed8069cbf8d4d4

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
  # apt's words go to a log, shown only when the tarball did not come: a
  # source index missing on some mirror, or Debian's own patch set missing
  # (apt then fails after fetching the upstream tarball, all we need), is
  # no reason to stop or to worry anyone. What counts is the tarball and
  # its checksum.
  fetch_log=$work/fetch.log
  {
    apt-get "${apt_options[@]}" update || true
    (cd "$apt" && apt-get "${apt_options[@]}" source --download-only allegro4.4) || true
  } >"$fetch_log" 2>&1
  [[ -f $apt/$tarball ]] && mv "$apt/$tarball" "$work/"
  if ! have_tarball; then
    cat "$fetch_log" >&2
    echo "build-allegro: could not fetch $tarball with SHA-256 $sha256" >&2
    exit 1
  fi
fi

rm -rf "$work/src"
mkdir -p "$work/src"
tar -xzf "$work/$tarball" -C "$work/src" --strip-components=1
for patch in "$patches"/*.patch; do
  patch -d "$work/src" -p1 --quiet --forward <"$patch"
done
