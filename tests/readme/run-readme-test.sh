#!/usr/bin/env bash
# Runs every command of the README and of docs/*.md, as a new user would on
# a fresh Debian 12 or 13 machine, and fails unless each one succeeds.
#
#   tests/readme/run-readme-test.sh [SUITE]    (as root; takes a while)
#
# SUITE is the root's Debian release: bookworm (Debian 12, the default) or
# trixie (Debian 13).
#
# - The commands are the lines of the ```sh blocks of the README and then
#   of docs/*.md by name, taken from the files themselves, in order; a line
#   ending in \ goes on on the next one. The
#   test command (./test.sh) runs last: every other block must work on a
#   fresh machine without it, each with what its install-deps.sh kind
#   installs.
# - The machine is a fresh root made with debootstrap (minbase, SUITE) from
#   the Debian mirror this machine's apt sources name, with those same apt
#   sources turned to SUITE (tests/harness/debian-root.sh); a clone of the
#   repository at its commit, with the work tree's changes to tracked files,
#   is /root/veskaro in it, and every command runs there as root, with
#   `sudo ` dropped, no standard input and a plain root environment.
# - The game needs a display: the commands get one X server of this test's
#   own (DISPLAY), and while each runs a watcher presses ESC on any game
#   window that shows up (ESC quits from the title screen). A command that
#   starts the game passes only if the game then ends by itself with status 0.
# - Every command has a time limit (VESKARO_README_TIMEOUT seconds, 3600), so
#   a hang fails instead of waiting.
#
# Settings, from the environment:
#   VESKARO_README_WORK=DIR   where the root is made (build-readme/SUITE in
#                             the repository); kept afterwards for a look
#                             inside
#   VESKARO_README_BASE=DIR   a debootstrap result of SUITE to copy instead of
#                             making one (made there when missing): saves
#                             minutes when run again; the copy is still fresh
#   VESKARO_README_CPUS=N     cores the commands may use (6): their
#                             -j"$(nproc)" and the scripts' VESKARO_JOBS
#                             follow it
# The benchmarks and the fuzzer run shorter than by default
# (VESKARO_BENCH_REPETITIONS=5, VESKARO_BENCH_ROUNDS=1, VESKARO_FUZZ_JOBS=2);
# the commands are the README's all the same.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
suite=${1:-bookworm}
work=${VESKARO_README_WORK:-$repo/build-readme/$suite}
cpus=${VESKARO_README_CPUS:-6}
timeout_seconds=${VESKARO_README_TIMEOUT:-3600}

say() { echo "run-readme-test: $*" >&2; }
# shellcheck source=SCRIPTDIR/../harness/debian-root.sh
source "$repo/tests/harness/debian-root.sh"
can_make_debian_root Xvfb xdotool
mirror_url=$(debian_mirror "$suite" || true)
[[ -n $mirror_url ]] || {
  say "no apt source for Debian $suite in /etc/apt"
  exit 1
}

# --- The commands, from the README and the documents beside it. ---
mapfile -t commands < <(awk '
  /^```sh[ \t]*$/ { on = 1; next }
  /^```/ { on = 0; next }
  on && /[^ \t]/ {
    line = line $0
    if (line ~ /\\$/) { sub(/\\$/, "", line); next }
    print line; line = ""
  }' "$repo/README.md" "$repo"/docs/*.md | sed -E 's/(^|[;&|(][ \t]*)sudo /\1/g')
[[ ${#commands[@]} -gt 0 ]] || {
  say "no \`\`\`sh block in README.md"
  exit 1
}
# The test command last: it installs and builds all the rest needs, which
# would hide a block that lacks something.
test_command=./test.sh
others=()
for command in "${commands[@]}"; do
  [[ $command == "$test_command" ]] || others+=("$command")
done
[[ ${#others[@]} -lt ${#commands[@]} ]] || {
  say "no $test_command in README.md"
  exit 1
}
commands=("${others[@]}" "$test_command")
say "${#commands[@]} commands from README.md, $test_command last"

# --- The fresh root. ---
root=$work/root
xpid=
watcher=
debian_root_runner=
cleanup() {
  set +e
  # timeout passes the signal on to the whole command.
  for pid in "$debian_root_runner" "$watcher" "$xpid"; do
    if [[ -n $pid ]]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  done
  unmount_debian_root "$root"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

mkdir -p "$work"
prepare_debian_root "$suite" "$root" "$work/debootstrap.log" "${VESKARO_README_BASE:-}" "$repo"
system=$(debian_root_name "$root")

# --- A display, and a watcher that quits any game shown on it. ---
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 200); do
  [[ -s $work/display ]] && break
  sleep 0.05
done
[[ -s $work/display ]] || {
  say "Xvfb did not start"
  exit 1
}
display=":$(tr -d '[:space:]' <"$work/display")"

# Holds ESC over each game window for a moment, now and then, and notes that
# it saw one. The pointer goes over the window first: without a window
# manager the keyboard follows the pointer.
watch_for_games() {
  local seen=$1
  while true; do
    for w in $(DISPLAY=$display xdotool search --name '^VESKARO' 2>/dev/null); do
      touch "$seen"
      sleep 1
      DISPLAY=$display xdotool mousemove --window "$w" 400 300 keydown Escape \
        sleep 0.15 keyup Escape 2>/dev/null || true
    done
    sleep 1
  done
}

# --- The run. ---
results=()
failed=0
i=0
for command in "${commands[@]}"; do
  i=$((i + 1))
  seen=$work/game-seen.$i
  rm -f "$seen"
  watch_for_games "$seen" &
  watcher=$!
  say "[$i/${#commands[@]}] $command"
  start=$(date +%s)
  status=0
  run_in_debian_root "$root" "$cpus" "$timeout_seconds" "$command" \
    DISPLAY="$display" VESKARO_BENCH_REPETITIONS=5 VESKARO_BENCH_ROUNDS=1 \
    VESKARO_FUZZ_JOBS=2 >"$work/command.$i.log" 2>&1 || status=$?
  seconds=$(($(date +%s) - start))
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null || true
  watcher=
  note=
  [[ -e $seen ]] && note=", game window shown and quit with ESC"
  if DISPLAY=$display xdotool search --name '^VESKARO' >/dev/null 2>&1; then
    [[ $status -eq 0 ]] && status=1
    note="$note, a game window was left open"
  fi
  if [[ $status -eq 0 ]]; then
    results+=("PASS  ${seconds}s  $command$note")
  else
    [[ $status -eq 124 ]] && note="$note, timed out after ${timeout_seconds}s"
    results+=("FAIL  ${seconds}s  status $status  $command$note (log: $work/command.$i.log)")
    failed=$((failed + 1))
    tail -n 20 "$work/command.$i.log" >&2
  fi
  say "${results[-1]}"
done

echo
echo "README commands on a fresh root of $system ($suite, $mirror_url):"
printf '  %s\n' "${results[@]}"
passed=$((${#commands[@]} - failed))
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
