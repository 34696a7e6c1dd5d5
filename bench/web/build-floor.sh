#!/usr/bin/env bash
# Builds the web edition's floor program (floor.c) with the game's own
# Emscripten flags and lays its page out in OUT_DIR, as a host serves it.
#
#   build-floor.sh OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
# Debian 12's emcc needs the machine's node to find acorn.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
cd "$root/assets"
emcc -O3 -pthread -sPROXY_TO_PTHREAD -sPTHREAD_POOL_SIZE=4 -sEXIT_RUNTIME=1 \
  -sINITIAL_MEMORY=67108864 -sENVIRONMENT=web,worker \
  --preload-file=screen_game_01.bmp@/screen_game_01.bmp \
  --pre-js "$here/floor-page.js" "$here/floor.c" -o "$out/floor.js"
# Its page is the bare page's, with the floor's script.
sed -e 's|<title>bare page</title>|<title>floor program</title>|' \
  -e 's|src="bare.js"|src="floor.js"|' "$here/bare.html" >"$out/floor.html"
