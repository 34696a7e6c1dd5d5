#!/usr/bin/env bash
# Builds VESKARO for 64-bit Windows and packs the zip a player unzips and
# plays: build-windows/veskaro-VERSION-win64.zip (see build-edition.sh).
#
#   build-windows.sh [BUILD_DIR]    (default build-windows)
set -euo pipefail
exec "$(dirname "${BASH_SOURCE[0]}")/build-edition.sh" windows "$@"
