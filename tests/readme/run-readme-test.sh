#!/usr/bin/env bash
# Runs every command of the README, as a new user would on a fresh Debian 12
# machine, and fails unless each one succeeds.
#
#   tests/readme/run-readme-test.sh            (as root; takes a while)
#
# - The commands are the lines of the README's ```sh blocks, taken from the
#   README itself, in order; a line ending in \ goes on on the next one. The
#   test command (./test.sh) runs last: every other block must work on a
#   fresh machine without it, each with what its install-deps.sh kind
#   installs.
# - The machine is a fresh root made with debootstrap (minbase, bookworm) from
#   the Debian mirror this machine's apt sources name, with those same apt
#   sources; the repository's tracked files are copied to /root/veskaro in
#   it, and every command runs there as root, with `sudo ` dropped, no
#   standard input and a plain root environment.
# - The game needs a display: the commands get one X server of this test's
#   own (DISPLAY), and while each runs a watcher presses ESC on any game
#   window that shows up (ESC quits from the title screen). A command that
#   starts the game passes only if the game then ends by itself with status 0.
# - Every command has a time limit (VESKARO_README_TIMEOUT seconds, 3600), so
#   a hang fails instead of waiting.
#
# Settings, from the environment:
#   VESKARO_README_WORK=DIR   where the root is made (build-readme/ in the
#                             repository); kept afterwards for a look inside
#   VESKARO_README_BASE=DIR   a debootstrap result to copy instead of making
#                             one (made there when missing): saves minutes
#                             when run again; the copy is still fresh
#   VESKARO_README_CPUS=N     cores the commands may use (6): their
#                             -j"$(nproc)" and the scripts' VESKARO_JOBS
#                             follow it
# The benchmarks and the fuzzer run shorter than by default
# (VESKARO_BENCH_REPETITIONS=5, VESKARO_BENCH_ROUNDS=1, VESKARO_FUZZ_JOBS=2);
# the commands are the README's all the same.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=${VESKARO_README_WORK:-$repo/build-readme}
cpus=${VESKARO_README_CPUS:-6}
timeout_seconds=${VESKARO_README_TIMEOUT:-3600}
suite=bookworm

say() { echo "run-readme-test: $*" >&2; }
[[ $(id -u) -eq 0 ]] || {
  say "needs root (debootstrap, chroot, mounts)"
  exit 1
}
missing=()
for tool in debootstrap Xvfb xdotool git taskset; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  say "missing: ${missing[*]} (Debian debootstrap, xvfb, xdotool, git, util-linux)"
  exit 1
fi

# shellcheck source=SCRIPTDIR/../harness/debian-root.sh
source "$repo/tests/harness/debian-root.sh"
mirror_url=$(debian_mirror "$suite" || true)
[[ -n $mirror_url ]] || {
  say "no apt source for Debian $suite in /etc/apt"
  exit 1
}

# --- The commands, from the README. ---
mapfile -t commands < <(awk '
  /^```sh[ \t]*$/ { on = 1; next }
  /^```/ { on = 0; next }
  on && /[^ \t]/ {
    line = line $0
    if (line ~ /\\$/) { sub(/\\$/, "", line); next }
    print line; line = ""
  }' "$repo/README.md" | sed -E 's/(^|[;&|(][ \t]*)sudo /\1/g')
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
runner=
cleanup() {
  set +e
  # timeout passes the signal on to the whole command.
  if [[ -n $runner ]]; then kill "$runner" 2>/dev/null; wait "$runner" 2>/dev/null; fi
  if [[ -n $watcher ]]; then kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null; fi
  if [[ -n $xpid ]]; then kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; fi
  unmount_debian_root "$root"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

mkdir -p "$work"
base=${VESKARO_README_BASE:-}
if [[ -n $base && -d $base/usr ]]; then
  say "copying the debootstrap root in $base"
else
  say "debootstrap --variant=minbase $suite from $mirror_url"
fi
make_debian_root "$suite" "$root" "$work/debootstrap.log" "$base" || {
  say "the fresh root was not made; see $work/debootstrap.log"
  exit 1
}
mount_debian_root "$root"

# The repository as a clone would have it: the tracked files.
mkdir -p "$root/root/veskaro"
git -C "$repo" ls-files -z | tar -C "$repo" --null -T - -c --ignore-failed-read |
  tar -C "$root/root/veskaro" -x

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
  # In the background, so that a signal to this script ends the command too.
  # The command is the inner shell's, expanded there.
  # shellcheck disable=SC2016
  taskset -c "0-$((cpus - 1))" timeout -k 30 "$timeout_seconds" \
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb DISPLAY="$display" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive VESKARO_BENCH_REPETITIONS=5 \
    VESKARO_BENCH_ROUNDS=1 VESKARO_FUZZ_JOBS=2 \
    bash -c 'cd /root/veskaro && eval "$1"' bash "$command" \
    </dev/null >"$work/command.$i.log" 2>&1 &
  runner=$!
  wait "$runner" || status=$?
  runner=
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
echo "README commands on a fresh Debian 12 root ($suite, $mirror_url):"
printf '  %s\n' "${results[@]}"
passed=$((${#commands[@]} - failed))
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
