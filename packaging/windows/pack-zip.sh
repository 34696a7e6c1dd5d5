#!/usr/bin/env bash
# Packs the Windows release folder (stage-release.sh) into a zip that is the
# same bytes from every build of the same commit.
#
#   pack-zip.sh ZIP FOLDER
#
# The zip holds FOLDER itself at its top, so that "Extract here" makes one
# folder rather than scattering the files; its entries in a fixed order, as
# dated in FOLDER, with no extra fields (zip -X).
set -euo pipefail

zip_file=$(realpath -m "$1")
folder=$(realpath "$2")
# zip stores local time: UTC gives the same dates on every machine.
export TZ=UTC

rm -f "$zip_file" "$zip_file.tmp"
(cd "$(dirname "$folder")" &&
  { basename "$folder"; LC_ALL=C find "$(basename "$folder")" -mindepth 1 | LC_ALL=C sort; } |
  zip -X -9 -q -@ "$zip_file.tmp")
mv "$zip_file.tmp" "$zip_file"
