#!/usr/bin/env bash
# Lays out the Windows release once, as the player gets it from the zip and
# from the installer alike:
#
#   stage-release.sh FOLDER EXE FILE...
#
# FOLDER (made anew) holds EXE and the FILEs. Text files (.txt, and LICENSE,
# which becomes LICENSE.txt so that Windows opens it) get Windows line ends.
# Every file is dated to the last commit (or SOURCE_DATE_EPOCH), so that
# what is packed from here is the same bytes from every build of a commit.
set -euo pipefail

folder=$(realpath -m "$1")
exe=$2
shift 2
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
epoch=$("$source_dir"/packaging/release-date.sh "$source_dir")

rm -rf "$folder"
mkdir -p "$folder"
cp "$exe" "$folder/"
for f in "$@"; do
  case $(basename "$f") in
  *.txt) sed 's/\r*$/\r/' "$f" >"$folder/$(basename "$f")" ;;
  LICENSE) sed 's/\r*$/\r/' "$f" >"$folder/LICENSE.txt" ;;
  *) cp "$f" "$folder/" ;;
  esac
done
chmod 644 "$folder"/*
chmod 755 "$folder/$(basename "$exe")"
touch -d "@$epoch" "$folder"/* "$folder"
