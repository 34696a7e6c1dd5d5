#!/usr/bin/env bash
# Makes a release of the commit checked out, into dist/:
#   veskaro-VERSION.tar.gz           the commit's source archive (git archive)
#   veskaro_VERSION_ARCH.deb         the Debian package, built from the archive
#   veskaro-VERSION-win64.zip        the Windows game, built from the archive
#   veskaro-VERSION-win64-setup.exe  its installer
#   veskaro-VERSION-web.zip          the game in a browser
#   SHA256SUMS                       the checksums of all of them
#
#   release.sh [--no-fresh-roots]
#
# The work tree must be clean; the commit may be tagged or not, but its tag,
# if any, is vVERSION: the metadata fetches its screenshot from that tag.
# Everything is built in build-release/ from the archive, never from the
# work tree, each build in a fresh copy of its own. Two runs on the same
# commit write the same dist/, byte for byte: every file is dated to the
# commit (SOURCE_DATE_EPOCH), the package to its changelog entry.
#
# With a certificate and its key (VESKARO_SIGN_CERT, VESKARO_SIGN_KEY; an
# RFC 3161 time-stamp server in VESKARO_SIGN_TIMESTAMP_URL, if any), the
# Windows game, its uninstaller and its installer are signed
# (packaging/windows/sign-release.sh); without them nothing is, and the
# Windows files too are the same bytes from run to run.
#
# Before dist/ is written, the README's test command runs in a fresh root of
# each Debian release the game supports (as root; hours). --no-fresh-roots
# leaves that out (CI's end-to-end run of this script), and says so.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$repo"

# The README's test command in a fresh root of one Debian release:
#   FRESH_ROOT_TEST SUITE     (status 0: every test passed)
# VESKARO_FRESH_ROOT_TEST names another script of the same kind.
fresh_root_test=${VESKARO_FRESH_ROOT_TEST:-tests/readme/run-test-in-fresh-root.sh}
fresh_root_suites=(bookworm trixie)
[[ $fresh_root_test == /* ]] || fresh_root_test=$repo/$fresh_root_test

say() { echo "release: $*" >&2; }
die() {
  say "$*"
  exit 1
}

fresh_roots=true
for arg in "$@"; do
  case $arg in
  --no-fresh-roots) fresh_roots=false ;;
  *) die "unknown argument '$arg' (usage: release.sh [--no-fresh-roots])" ;;
  esac
done

./install-deps.sh release

signing=false
if [[ -n ${VESKARO_SIGN_CERT:-} || -n ${VESKARO_SIGN_KEY:-} ]]; then
  [[ -r ${VESKARO_SIGN_CERT:-} && -r ${VESKARO_SIGN_KEY:-} ]] ||
    die "signing needs both VESKARO_SIGN_CERT and VESKARO_SIGN_KEY, readable files"
  # The signing runs in other folders (makensis signs the uninstaller).
  VESKARO_SIGN_CERT=$(realpath "$VESKARO_SIGN_CERT")
  VESKARO_SIGN_KEY=$(realpath "$VESKARO_SIGN_KEY")
  export VESKARO_SIGN_CERT VESKARO_SIGN_KEY
  signing=true
fi

# --- The commit. ---
[[ -z $(git status --porcelain --untracked-files=no) ]] ||
  die "the work tree has changes: a release is made from a commit (commit or stash them)"
version=$(sed -nE 's/^project\(veskaro VERSION ([^ )]+).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || die "no version in project() of CMakeLists.txt"
tag=v$version
commit=$(git rev-parse HEAD)
tags=$(git tag --points-at HEAD)
if [[ -z $tags ]]; then
  say "commit $commit is not tagged: publish it as tag $tag, which the metadata's screenshot names"
elif ! grep -qxF "$tag" <<<"$tags"; then
  die "commit $commit is tagged $(echo "$tags" | tr '\n' ' ')but not $tag, the tag the metadata's screenshot names"
fi
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(env -u SOURCE_DATE_EPOCH packaging/release-date.sh "$repo")
jobs=${VESKARO_JOBS:-$(nproc)}
export VESKARO_JOBS=$jobs
stem=veskaro-$version

stage=$repo/build-release
rm -rf "$stage"
mkdir -p "$stage/out"
out=$stage/out

# --- The source archive: the commit's tracked files, nothing built. ---
archive=$out/$stem.tar.gz
git archive --format=tar --prefix="$stem/" "$commit" | gzip -9n >"$archive"
say "wrote $stem.tar.gz"

# A fresh copy of the archive's tree for one build: prints its folder.
unpacked() {
  mkdir -p "$stage/$1"
  tar -C "$stage/$1" -xzf "$archive"
  echo "$stage/$1/$stem"
}

# The one file named $2 that a build made somewhere in the tree $1.
built_file() {
  local found
  mapfile -t found < <(find "$1" -name "$2" -type f)
  [[ ${#found[@]} -eq 1 ]] || die "expected one $2 in $1, found ${#found[@]}"
  echo "${found[0]}"
}

# --- The Debian package. ---
tree=$(unpacked deb)
# Dated the Debian way, to its changelog entry: the same bytes as the
# package the README's commands build from this tree.
(cd "$tree" && env -u SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS="parallel=$jobs" \
  dpkg-buildpackage -us -uc -b) >"$stage/deb.log" 2>&1 ||
  die "the package did not build; see $stage/deb.log"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
cp "$stage/deb/veskaro_${version}_$arch.deb" "$out/"
say "wrote veskaro_${version}_$arch.deb"

# --- The Windows game and its installer. ---
tree=$(unpacked windows)
(cd "$tree" && ./build-windows.sh) >"$stage/windows.log" 2>&1 ||
  die "the Windows game did not build; see $stage/windows.log"
cp "$(built_file "$tree" "$stem-win64.zip")" "$out/"
say "wrote $stem-win64.zip"
setup=$(built_file "$tree" "$stem-win64-setup.exe")
cp "$setup" "$out/"
say "wrote $stem-win64-setup.exe"
if $signing; then
  "$tree/packaging/windows/sign-release.sh" "$(dirname "$setup")" "$out" \
    >>"$stage/windows.log" 2>&1 ||
    die "the Windows game could not be signed; see $stage/windows.log"
  say "signed veskaro.exe, its uninstaller and its installer, in $stem-win64.zip and $stem-win64-setup.exe"
else
  say "not signed: no VESKARO_SIGN_CERT and VESKARO_SIGN_KEY"
fi

# --- The game in a browser. ---
tree=$(unpacked web)
(cd "$tree" && ./build-web.sh) >"$stage/web.log" 2>&1 ||
  die "the web game did not build; see $stage/web.log"
cp "$(built_file "$tree" "$stem-web.zip")" "$out/"
say "wrote $stem-web.zip"

# Written beside the files first, so that it does not sum itself.
(cd "$out" && find . -maxdepth 1 -type f -printf '%P\0' | LC_ALL=C sort -z |
  xargs -0 sha256sum --) >"$stage/SHA256SUMS"
mv "$stage/SHA256SUMS" "$out/"

# --- The README's test command on every supported release. ---
if $fresh_roots; then
  [[ -x $fresh_root_test ]] ||
    die "no $fresh_root_test to run the tests in fresh roots (--no-fresh-roots leaves them out)"
  for suite in "${fresh_root_suites[@]}"; do
    say "the README's test command in a fresh $suite root ($fresh_root_test $suite)"
    "$fresh_root_test" "$suite" || die "the tests failed in a fresh $suite root"
  done
else
  say "left out: the tests in fresh roots of ${fresh_root_suites[*]} (--no-fresh-roots)"
fi

rm -rf dist
mv "$out" dist
say "dist/ of $commit:"
(cd dist && ls -l -- * >&2)
