# shellcheck shell=bash
# The Wine settings of the Windows tests, set in one place: sourced by
# make-wine-prefix and run-under-wine. No Mono or Gecko installers, no menu
# entries made on this machine, and Wine's own messages left out.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDEBUG=-all
