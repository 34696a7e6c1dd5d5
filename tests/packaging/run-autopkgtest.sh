#!/usr/bin/env bash
# Runs the package's own tests (debian/tests) with autopkgtest on a built
# .deb, the way Debian's CI does, in a fresh Debian 12 root: debootstrap
# minbase from this machine's mirror (tests/harness/debian-root.sh), with
# autopkgtest installed inside and its null runner, so the root is the
# testbed and this machine is left as it was.
#
#   run-autopkgtest.sh DEB SOURCE_DIR [WORK_DIR]     (as root)
#
# SOURCE_DIR is the source tree the .deb was built from (its debian/tests);
# WORK_DIR (default: a new folder under $TMPDIR) keeps the root, autopkgtest's
# output in WORK_DIR/output and its summary. VESKARO_AUTOPKGTEST_BASE=DIR
# keeps the bare debootstrap result there for the next run.
# Status 0 only when every test passed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
suite=bookworm

say() { echo "run-autopkgtest: $*" >&2; }
[[ $# -ge 2 && -f $1 && -f $2/debian/tests/control ]] || {
  say "usage: run-autopkgtest.sh DEB SOURCE_DIR [WORK_DIR] (SOURCE_DIR with debian/tests)"
  exit 2
}
[[ $(id -u) -eq 0 ]] || {
  say "needs root (debootstrap, chroot, mounts)"
  exit 1
}
command -v debootstrap >/dev/null || {
  say "missing: debootstrap (Debian debootstrap)"
  exit 1
}
deb=$(realpath "$1")
source_dir=$(realpath "$2")
work=${3:-$(mktemp -d "${TMPDIR:-/tmp}/veskaro-autopkgtest.XXXXXX")}
mkdir -p "$work"
work=$(realpath "$work")
root=$work/root

# shellcheck source=SCRIPTDIR/../harness/debian-root.sh
source "$here/../harness/debian-root.sh"
trap 'unmount_debian_root "$root"' EXIT
trap 'exit 143' TERM INT

say "a fresh Debian $suite root in $root"
make_debian_root "$suite" "$root" "$work/debootstrap.log" \
  "${VESKARO_AUTOPKGTEST_BASE:-}" || {
  say "the fresh root was not made; see $work/debootstrap.log"
  exit 1
}
mount_debian_root "$root"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive "$@"
}
say "installing autopkgtest in the root"
if ! { in_root apt-get update -qq && in_root apt-get install -y -qq \
  --no-install-recommends autopkgtest; } >"$work/setup.log" 2>&1; then
  say "autopkgtest did not install; see $work/setup.log"
  exit 1
fi

# The package and the tests' part of its source; nothing else of the tree.
mkdir -p "$root/srv/veskaro/source"
cp "$deb" "$root/srv/veskaro/"
cp -a "$source_dir/debian" "$root/srv/veskaro/source/"

say "autopkgtest $(basename "$deb") -- null"
status=0
in_root autopkgtest --output-dir /srv/veskaro/output \
  "/srv/veskaro/$(basename "$deb")" /srv/veskaro/source/ -- null \
  >"$work/autopkgtest.log" 2>&1 || status=$?
rm -rf "$work/output"
cp -a "$root/srv/veskaro/output" "$work/output" 2>/dev/null || true
if [[ -f $work/output/summary ]]; then
  cat "$work/output/summary"
else
  tail -n 30 "$work/autopkgtest.log" >&2
fi
# autopkgtest's own statuses: 0 all passed, 2 some skipped, 8 none ran.
[[ $status -eq 0 ]] || say "autopkgtest ended with status $status; see $work/autopkgtest.log"
exit "$status"
