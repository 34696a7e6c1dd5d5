#!/usr/bin/env bash
# Installs the Debian packages VESKARO needs that this machine lacks.
#   install-deps.sh game     what building and playing needs
#   install-deps.sh assets   that, plus what the asset generator needs
#   install-deps.sh bench    that, plus what the benchmarks need
#   install-deps.sh fuzz     that, plus what fuzzing needs
#   install-deps.sh screenshot   that, plus what take-screenshot.sh needs
#   install-deps.sh windows  that, plus what building the Windows zip and
#                            installer needs
#   install-deps.sh web      that, plus what building the web zip needs
#   install-deps.sh release  that, plus what release.sh needs
#   install-deps.sh test     all of the above but fuzzing, plus what the
#                            tests, their lint and the Debian package's
#                            build need
#   install-deps.sh --check KIND   only names what is missing (status 1 if any)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

check_only=false
if [[ ${1:-} == --check ]]; then
  check_only=true
  shift
fi
kind=${1:-game}

# The game's list is the package's Build-Depends, so the two cannot drift
# apart: every name in the field, without versions or architectures, the
# first of alternatives. The names a build without tests leaves out
# (<!nocheck>) are the package's tests' own and go to the test list.
# debhelper-compat only concerns the package's build (the test list has
# debhelper), and g++ and make come with build-essential, which Debian takes
# for granted in every build.
#   build_depends game|check
build_depends() {
  awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
       on && /^[ \t]/ { print; next }
       on && !/^#/ { on = 0 }' "$here/debian/control" |
    tr ',' '\n' |
    awk -v want="$1" '{ check = $0 ~ /<[^>]*!nocheck[^>]*>/ }
                      (want == "check") == check' |
    sed -e 's/|.*//' -e 's/[([<].*//' -e 's/[[:space:]]//g' |
    grep -v -e '^$' -e '^debhelper-compat$'
}
mapfile -t game_packages < <(build_depends game)
game_packages=(build-essential "${game_packages[@]}")
[[ ${#game_packages[@]} -gt 1 ]] || {
  echo "install-deps.sh: no Build-Depends in debian/control" >&2
  exit 1
}
mapfile -t check_packages < <(build_depends check)

assets_packages=(libsndfile1-dev imagemagick)
# The MinGW-w64 cross compiler, Wine to run its programs here, icoutils to
# pack the icon, zip and nsis to pack the zip and the installer.
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 icoutils zip nsis)
# The Windows tests also give Wine's message boxes their own fonts, unpack
# the zip, read the installer's shortcuts and sign a release with a
# certificate of their own.
windows_test_packages=("${windows_packages[@]}" fonts-wine unzip liblnk-utils osslsigncode openssl)
# The benchmarks drive the game through the test kit, which needs Xlib, XTest
# and XFixes, and time the Windows game under Wine.
bench_packages=(libbenchmark-dev libx11-dev libxtst-dev libxfixes-dev xvfb
  xdotool "${windows_packages[@]}")
screenshot_packages=(xvfb xdotool imagemagick)
fuzz_packages=(clang libclang-rt-dev)
# Emscripten (it brings Debian's node) builds for browsers, ImageMagick
# draws the page's icons, python3 packs the site.
web_packages=(emscripten imagemagick python3)
# A release packs the commit with git, builds the Debian package with its
# tests, the Windows game (signed, given a certificate) and the web game.
release_packages=(git debhelper osslsigncode "${windows_packages[@]}" "${web_packages[@]}")
# The linters the test command runs.
lint_packages=(clang-tidy clang-format shellcheck)
# The test list starts from the package's own test Build-Depends (GoogleTest,
# Xvfb and the X libraries the test kit drives the game through); the tests
# also play the Windows game under Wine, the web game in Debian's Chromium
# (driven from node by npm's puppeteer-core), and the game's sound through a
# PulseAudio server of their own (ALSA's pulse plugin); strace counts the
# files the game opens; as root, the package is tested with autopkgtest in a
# fresh Debian root (debootstrap). A node and npm from elsewhere than Debian
# are kept (Debian's would conflict).
test_packages=("${check_packages[@]}" "${assets_packages[@]}"
  "${bench_packages[@]}" debhelper devscripts git lintian xdotool x11-utils
  valgrind strace desktop-file-utils appstream appstream-util man-db file
  pulseaudio libasound2-plugins debootstrap "${lint_packages[@]}"
  "${windows_test_packages[@]}"
  "${web_packages[@]}" chromium)
command -v node >/dev/null || test_packages+=(nodejs)
command -v npm >/dev/null || test_packages+=(npm)

wanted=("${game_packages[@]}")
case $kind in
  game) ;;
  assets) wanted+=("${assets_packages[@]}") ;;
  bench) wanted+=("${bench_packages[@]}") ;;
  fuzz) wanted+=("${fuzz_packages[@]}") ;;
  screenshot) wanted+=("${screenshot_packages[@]}") ;;
  windows) wanted+=("${windows_packages[@]}") ;;
  web) wanted+=("${web_packages[@]}") ;;
  release) wanted+=("${check_packages[@]}" "${release_packages[@]}") ;;
  test) wanted+=("${test_packages[@]}") ;;
  *)
    echo "install-deps.sh: unknown kind '$kind' (game, assets, bench, fuzz, screenshot, windows, web, release, test)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed' ||
    missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if $check_only; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: ./install-deps.sh $kind" >&2
  exit 1
fi

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
