#!/usr/bin/env bash
# Packs the Windows game into a zip that is the same bytes from every build
# of the same commit.
#
#   pack-zip.sh ZIP EXE FILE...
#
# The zip holds EXE and the FILEs side by side at its top (Windows' "Extract
# all" already makes a folder named after the zip), entries in a fixed order,
# every file dated to the last commit (or SOURCE_DATE_EPOCH), with no extra
# fields (zip -X). Text files (.txt and LICENSE) get Windows line ends.
set -euo pipefail

zip_file=$(realpath -m "$1")
exe=$2
shift 2
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 0)}
# zip stores local time: UTC gives the same dates on every machine. Before
# 1980 a zip cannot date a file.
export TZ=UTC
((epoch < 315532800)) && epoch=315532800

stage=$(mktemp -d "${TMPDIR:-/tmp}/veskaro-zip.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/"
for f in "$@"; do
  case $(basename "$f") in
  *.txt | LICENSE) sed 's/\r*$/\r/' "$f" >"$stage/$(basename "$f")" ;;
  *) cp "$f" "$stage/" ;;
  esac
done
chmod 644 "$stage"/*
chmod 755 "$stage/$(basename "$exe")"
touch -d "@$epoch" "$stage"/*

rm -f "$zip_file"
# The stage holds only the names listed above, sorted as bytes.
# shellcheck disable=SC2012
(cd "$stage" && LC_ALL=C ls | zip -X -9 -q -@ "$zip_file.tmp")
mv "$zip_file.tmp" "$zip_file"
