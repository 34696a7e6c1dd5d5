# shellcheck shell=bash
# A fresh Debian root for the tests that need a new machine (the README's
# commands, the test command, the package's own tests): debootstrap minbase
# from the mirror this machine's apt sources name, with those same sources
# turned to the root's release. Sourced by bash scripts run as root; each
# function returns non-zero on failure.
#
#   can_make_debian_root TOOL...   root, debootstrap, git, taskset and the
#                                  TOOLs (commands) there, or a message on
#                                  standard error saying what is missing
#   debian_mirror SUITE            the mirror's address for SUITE
#   make_debian_root SUITE ROOT LOG [BASE]
#                                  a fresh root of SUITE (bookworm, trixie,
#                                  ...) in ROOT, debootstrap's output in LOG;
#                                  BASE keeps a copy of the bare debootstrap
#                                  result and is copied instead when it is
#                                  already there (minutes saved)
#   mount_debian_root ROOT         /proc, /sys, pseudo-terminals and shared
#                                  memory of the root's own
#   unmount_debian_root ROOT       undoes that; harmless when not mounted
#   prepare_debian_root SUITE ROOT LOG BASE REPO
#                                  all of that for the tests that run the
#                                  project's own commands: the root made and
#                                  mounted, a clone of REPO at its commit in
#                                  the root's /root/veskaro with the work
#                                  tree's changes to tracked files, what it
#                                  does said on standard error
#   run_in_debian_root ROOT CPUS SECONDS COMMAND [NAME=VALUE...]
#                                  COMMAND (a line of shell) run in ROOT at
#                                  /root/veskaro as root, in a plain
#                                  environment with the NAME=VALUE words, on
#                                  the first CPUS of the cores this shell
#                                  may use, no standard input, stopped
#                                  after SECONDS (status 124); waited for in
#                                  the background, its process in
#                                  $debian_root_runner meanwhile
#   debian_root_name ROOT          "Debian GNU/Linux 13 (trixie)"

can_make_debian_root() {
  local tool missing=()
  if [[ $(id -u) -ne 0 ]]; then
    echo "needs root (debootstrap, chroot, mounts)" >&2
    return 1
  fi
  for tool in debootstrap git taskset "$@"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  if [[ ${#missing[@]} -gt 0 ]]; then
    echo "missing: ${missing[*]} (Debian debootstrap, git, util-linux and the like)" >&2
    return 1
  fi
}

# A field of an os-release file, unquoted.
os_release_field() {
  sed -n -E "s/^$1=\"?([^\"]*)\"?\$/\1/p" "$2" | head -n 1
}

# The release this machine runs, as its apt sources name it.
own_debian_release() { os_release_field VERSION_CODENAME /etc/os-release; }

debian_root_name() { os_release_field PRETTY_NAME "$1/usr/lib/os-release"; }

# This machine's apt source files, in the one-line and the deb822 format.
apt_source_files() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] && echo "$f"
  done
  return 0
}

# The first apt source for Debian's SUITE, in either the one-line or the
# deb822 format; for a release this machine's sources do not name, the one of
# its own release (a Debian mirror serves them all).
debian_mirror() {
  local suite files=()
  mapfile -t files < <(apt_source_files)
  [[ ${#files[@]} -gt 0 ]] || return 1
  for suite in "$1" "$(own_debian_release)"; do
    [[ -n $suite ]] || continue
    awk -v suite="$suite" '
      /^[ \t]*deb[ \t]/ {
        n = 2; if ($n ~ /^\[/) while ($n !~ /\]$/) n++
        if ($n ~ /^\[/) n++
        if ($(n + 1) == suite) { print $n; exit }
      }
      /^Types:/ { deb = / deb( |$)/ }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) hit = 1 }
      /^[ \t]*$/ { if (deb && hit && uri != "") { print uri; exit } deb = hit = 0; uri = "" }
      END { if (deb && hit && uri != "") print uri }' "${files[@]}" | head -n 1 |
      grep . && return 0
  done
  return 1
}

make_debian_root() {
  local suite=$1 root=$2 log=$3 base=${4:-} mirror_url target f own
  mirror_url=$(debian_mirror "$suite" || true)
  if [[ -z $mirror_url ]]; then
    echo "no apt source for Debian $suite in /etc/apt" >"$log"
    return 1
  fi
  unmount_debian_root "$root"
  rm -rf "$root"
  if [[ -n $base && -d $base/usr ]]; then
    echo "copying the debootstrap root in $base" >"$log"
    cp -a "$base" "$root" || return 1
  else
    target=${base:-$root}
    rm -rf "$target"
    debootstrap --variant=minbase "$suite" "$target" "$mirror_url" \
      >"$log" 2>&1 || return 1
    if [[ -n $base ]]; then cp -a "$base" "$root" || return 1; fi
  fi

  # The same apt sources as this machine, each suite of its own release
  # turned to the root's (bookworm-security becomes trixie-security), and
  # its name service.
  own=$(own_debian_release)
  rm -f "$root/etc/apt/sources.list"
  while IFS= read -r f; do
    mkdir -p "$root$(dirname "$f")"
    if [[ -n $own && $own != "$suite" ]]; then
      sed -E "/^[ \t]*(Suites:|deb(-src)?[ \t])/ s/\\<$own\\>/$suite/g" "$f" >"$root$f"
    else
      cp "$f" "$root$f"
    fi
  done < <(apt_source_files)
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # The certificate authorities added on this machine, which its network may
  # need as it needs the name service (npm's registry over https, say):
  # ca-certificates takes them in when a command installs it.
  if [[ -d /usr/local/share/ca-certificates ]]; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
  fi
}

# debootstrap made the device nodes; the root gets pseudo-terminals and
# shared memory of its own, nothing of this machine's /dev.
mount_debian_root() {
  local root=$1
  mount -t proc proc "$root/proc" &&
    mount -t sysfs sysfs "$root/sys" &&
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" &&
    ln -sf pts/ptmx "$root/dev/ptmx" &&
    mount -t tmpfs tmpfs "$root/dev/shm"
}

unmount_debian_root() {
  local root=$1 m
  for m in dev/shm dev/pts sys proc; do
    if mountpoint -q "$root/$m" 2>/dev/null; then umount -l "$root/$m"; fi
  done
  return 0
}

prepare_debian_root() {
  local suite=$1 root=$2 log=$3 base=$4 repo=$5
  if [[ -n $base && -d $base/usr ]]; then
    echo "copying the debootstrap root in $base" >&2
  else
    echo "debootstrap --variant=minbase $suite from $(debian_mirror "$suite")" >&2
  fi
  make_debian_root "$suite" "$root" "$log" "$base" || {
    echo "the fresh root was not made; see $log" >&2
    return 1
  }
  mount_debian_root "$root" || return 1
  # As a new user has it: a clone, which the release test needs; the work
  # tree's changes to tracked files go over it, so that they are tried too.
  git clone -q --no-hardlinks "$repo" "$root/root/veskaro" &&
    git -C "$root/root/veskaro" checkout -q --detach "$(git -C "$repo" rev-parse HEAD)" ||
    return 1
  git -C "$repo" ls-files -z | tar -C "$repo" --null -T - -c --ignore-failed-read |
    tar -C "$root/root/veskaro" -x
}

# The first N of the cores this shell may run on, as taskset lists them, so
# that two runs started on different cores (taskset -c 0-5 ..., taskset -c
# 6-11 ...) keep apart.
first_cores() {
  local n=$1 range lo hi c ranges chosen=()
  IFS=, read -ra ranges <<<"$(taskset -pc $$ | sed 's/.*: //')"
  for range in "${ranges[@]}"; do
    lo=${range%-*} hi=${range#*-}
    for ((c = lo; c <= hi && ${#chosen[@]} < n; c++)); do chosen+=("$c"); done
  done
  local IFS=,
  echo "${chosen[*]}"
}

run_in_debian_root() {
  local root=$1 cpus=$2 seconds=$3 command=$4 status=0
  shift 4
  # timeout passes a signal on to the whole command; the caller's trap ends
  # $debian_root_runner.
  # shellcheck disable=SC2016 # $1 is the root's shell's
  taskset -c "$(first_cores "$cpus")" timeout -k 30 "$seconds" \
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive "$@" \
    bash -c 'cd /root/veskaro && eval "$1"' bash "$command" </dev/null &
  debian_root_runner=$!
  wait "$debian_root_runner" || status=$?
  debian_root_runner=
  return "$status"
}
