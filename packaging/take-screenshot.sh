#!/usr/bin/env bash
# Retakes screenshots/board.png, the picture software centres show, from the
# game built in BUILD (default build/) with the pictures in assets/: a
# nine-kind board just dealt, no gem under the pointer.
#   packaging/take-screenshot.sh [BUILD]
# The picture is replaced only by one that was really taken of a board.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

# Xvfb, xdotool and ImageMagick, named before anything starts.
"$root/install-deps.sh" --check screenshot
build=${1:-$root/build}
game=$(cd "$build" 2>/dev/null && pwd)/veskaro || true
if [[ ! -x $game ]]; then
  echo "take-screenshot.sh: no game in '$build': build it first (./play.sh or cmake --build --preset default)" >&2
  exit 1
fi

shot=$(mktemp "${TMPDIR:-/tmp}/veskaro-board.XXXXXX.png")
trap 'rm -f "$shot"' EXIT
# Every wait is bounded; the game is ended whatever happens. The script is
# the inner shell's, expanded there.
# shellcheck disable=SC2016
"$root/tests/harness/run-in-x" bash -c '
  set -euo pipefail
  game=$1 shot=$2
  "$game" &
  pid=$!
  trap "kill -KILL $pid 2>/dev/null || true" EXIT
  timeout 20 xdotool search --sync --name "^VESKARO" >/dev/null || {
    echo "take-screenshot.sh: the game window did not appear" >&2
    exit 1
  }
  sleep 1
  xdotool mousemove 400 300 keydown 9 sleep 0.1 keyup 9 sleep 1
  xdotool mousemove 1000 760 sleep 0.5
  import -window root -depth 8 -crop 800x600+0+0 +repage -strip "$shot"
  xdotool mousemove 400 300 sleep 0.3 keydown Escape sleep 0.1 keyup Escape \
    sleep 0.8 keydown Escape sleep 0.1 keyup Escape
  for _ in $(seq 100); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $pid 2>/dev/null; then
    echo "take-screenshot.sh: the game did not quit on ESC" >&2
    exit 1
  fi
  wait $pid' bash "$game" "$shot"

# A board is not the title screen: a capture that still shows the title
# (the key was missed) is no screenshot of a game.
differs=$(compare -metric AE -fuzz 10% "$shot" "$root/assets/screen_game_01.bmp" null: 2>&1 || true)
if ! awk -v n="$differs" 'BEGIN { exit !(n ~ /^[0-9.e+]+$/ && n + 0 > 800 * 600 / 4) }'; then
  echo "take-screenshot.sh: the picture taken shows no board (compare: $differs); board.png is left as it was" >&2
  exit 1
fi
mv "$shot" "$here/screenshots/board.png"
trap - EXIT
echo "take-screenshot.sh: wrote $here/screenshots/board.png"
