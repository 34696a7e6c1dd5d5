#!/usr/bin/env bash
# Installs the Debian packages VESKARO needs that this machine lacks.
#   install-deps.sh game   what building and playing needs
#   install-deps.sh test   that, plus what the tests, benchmarks and packaging need
set -euo pipefail

game_packages=(cmake g++ make pkg-config liballegro4-dev)
test_packages=(xvfb xdotool x11-utils imagemagick libgtest-dev libbenchmark-dev
  libsndfile1-dev libx11-dev libxtst-dev valgrind desktop-file-utils appstream
  man-db dpkg-dev file)

wanted=("${game_packages[@]}")
[[ ${1:-game} == test ]] && wanted+=("${test_packages[@]}")

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed' ||
    missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
