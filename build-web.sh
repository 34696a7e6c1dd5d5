#!/usr/bin/env bash
# Builds VESKARO for web browsers and packs the static site a host serves
# as it is: build-web/veskaro-VERSION-web.zip (see build-edition.sh).
#
#   build-web.sh [BUILD_DIR]    (default build-web)
set -euo pipefail
exec "$(dirname "${BASH_SOURCE[0]}")/build-edition.sh" web "$@"
