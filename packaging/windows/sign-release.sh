#!/usr/bin/env bash
# The Windows release of a build signed: veskaro.exe, its uninstaller and
# its installer (sign.sh, with the certificate and key it names).
#
#   sign-release.sh BUILD_DIR OUT_DIR
#
# BUILD_DIR is a build-windows.sh build; OUT_DIR gets the signed zip and
# installer under the unsigned ones' names. The build itself is left as it
# is.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(realpath "$1")
out=$(realpath -m "$2")
mapfile -t folders < <(find "$build/release" -mindepth 1 -maxdepth 1 -type d -name 'veskaro-*')
[[ ${#folders[@]} -eq 1 ]] || { echo "sign-release.sh: no one release folder in $build/release" >&2; exit 1; }
name=$(basename "${folders[0]}")

mkdir -p "$out"
work=$(mktemp -d "$out/.signing.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -a "${folders[0]}" "$work/"
"$here/sign.sh" "$work/$name/veskaro.exe"
"$here/pack-zip.sh" "$out/$name-win64.zip" "$work/$name"
"$build/make-installer" "$work/$name" "$out/$name-win64-setup.exe" \
  -DSIGN="$here/sign.sh"
