#!/bin/sh
# Retakes screenshots/board.png, the picture software centres show, from the
# game built in BUILD (default build/) with the pictures in assets/: a
# nine-kind board just dealt, no gem under the pointer.
#   packaging/take-screenshot.sh [BUILD]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
game=$(cd "${1:-$here/../build}" && pwd)/veskaro
exec "$here/../tests/harness/run-in-x" sh -c '
  "$1" &
  sleep 1.5
  xdotool mousemove 400 300 keydown 9 sleep 0.1 keyup 9 sleep 1
  xdotool mousemove 1000 760 sleep 0.5
  import -window root -depth 8 -crop 800x600+0+0 +repage -strip "$2"
  xdotool mousemove 400 300 sleep 0.3 keydown Escape sleep 0.1 keyup Escape \
    sleep 0.8 keydown Escape sleep 0.1 keyup Escape
  wait' sh "$game" "$here/screenshots/board.png"
