#!/usr/bin/env bash
# The one rule for the date of every file a release packs, so that every
# build of a commit makes the same bytes: SOURCE_DATE_EPOCH when it is set,
# else the time of the last commit of SOURCE_DIR (0 outside a checkout),
# never before 1980, before which a zip cannot date a file. Prints it in
# seconds since 1970.
#
#   release-date.sh [SOURCE_DIR]    (default: this tree)
set -euo pipefail
source_dir=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 0)}
zip_epoch_min=315532800
echo $((epoch < zip_epoch_min ? zip_epoch_min : epoch))
