#!/usr/bin/env bash
# Runs the README's test command on a fresh machine of a Debian release, as
# CI runs it: exit status 0 when it passes.
#
#   tests/readme/run-test-in-fresh-root.sh SUITE    (as root; takes a while)
#
# SUITE: bookworm (Debian 12) or trixie (Debian 13).
#
# - The machine is a fresh root made with debootstrap (minbase) from the
#   Debian mirror this machine's apt sources name, with those same apt
#   sources turned to SUITE (tests/harness/debian-root.sh, as the README
#   test makes its root); a clone of the repository at its commit, with the
#   work tree's changes to tracked files, is /root/veskaro in it.
# - The command is the one of the README's "Test" section, taken from the
#   README; it runs there as root in a plain environment, with no display
#   and nothing installed beforehand, and with VESKARO_TEST_SYSTEM_PACKAGE=1
#   as in CI (.ci/run): the root is the test's own, so the Debian package is
#   built, checked by lintian, installed and purged in it.
# - The last line says PASS or FAIL, the release and the time taken; the
#   command's whole output is kept in the work folder.
#
# Settings, from the environment:
#   VESKARO_FRESH_ROOT_WORK=DIR    where the root is made (build-fresh-root/
#                                  SUITE in the repository); kept afterwards
#                                  for a look inside
#   VESKARO_FRESH_ROOT_BASES=DIR   debootstrap results to copy instead of
#                                  making one, in DIR/SUITE (made there when
#                                  missing): saves minutes when run again;
#                                  the copy is still fresh
#   VESKARO_FRESH_ROOT_CPUS=N      cores the command may use (6): its
#                                  -j"$(nproc)" follows it
#   VESKARO_FRESH_ROOT_TIMEOUT=S   time limit in seconds (5400, CI's limit)
#   VESKARO_TEST_WINDOWS           passed on to the command when set
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
say() { echo "run-test-in-fresh-root: $*" >&2; }

suite=${1:-}
if [[ ! $suite =~ ^[a-z]+$ ]]; then
  echo "usage: $0 SUITE   (a Debian release: bookworm, trixie)" >&2
  exit 2
fi
work=${VESKARO_FRESH_ROOT_WORK:-$repo/build-fresh-root/$suite}
bases=${VESKARO_FRESH_ROOT_BASES:-}
cpus=${VESKARO_FRESH_ROOT_CPUS:-6}
timeout_seconds=${VESKARO_FRESH_ROOT_TIMEOUT:-5400}
# shellcheck source=SCRIPTDIR/../harness/debian-root.sh
source "$repo/tests/harness/debian-root.sh"
can_make_debian_root chroot timeout

# The README's test command: the ```sh block of its "Test" section.
command=$(awk '
  /^## / { section = $0; next }
  section == "## Test" && /^```sh[ \t]*$/ { on = 1; next }
  on && /^```/ { exit }
  on && /[^ \t]/ { print }' "$repo/README.md")
if [[ -z $command ]]; then
  say "no \`\`\`sh block in the README's Test section"
  exit 1
fi

root=$work/root
debian_root_runner=
# shellcheck disable=SC2317 # called by the trap
cleanup() {
  set +e
  if [[ -n $debian_root_runner ]]; then
    kill "$debian_root_runner" 2>/dev/null
    wait "$debian_root_runner" 2>/dev/null
  fi
  unmount_debian_root "$root"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

mkdir -p "$work"
prepare_debian_root "$suite" "$root" "$work/debootstrap.log" "${bases:+$bases/$suite}" "$repo"
system=$(debian_root_name "$root")

settings=(VESKARO_TEST_SYSTEM_PACKAGE=1)
[[ -n ${VESKARO_TEST_WINDOWS:-} ]] &&
  settings+=(VESKARO_TEST_WINDOWS="$VESKARO_TEST_WINDOWS")
log=$work/test-command.log
say "$command, on $system, $cpus cores (log: $log)"
start=$(date +%s)
status=0
run_in_debian_root "$root" "$cpus" "$timeout_seconds" "$command" \
  "${settings[@]}" >"$log" 2>&1 || status=$?
seconds=$(($(date +%s) - start))

if [[ $status -eq 0 ]]; then
  echo "PASS  ${seconds}s  $command on $system"
else
  tail -n 40 "$log" >&2
  note=
  [[ $status -eq 124 ]] && note=", timed out after ${timeout_seconds}s"
  echo "FAIL  ${seconds}s  status $status$note  $command on $system (log: $log)"
fi
exit "$status"
