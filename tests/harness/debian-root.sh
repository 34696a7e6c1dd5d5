# shellcheck shell=bash
# A fresh Debian root for the tests that need a new machine (the README's
# commands, the package's own tests): debootstrap minbase from the mirror
# this machine's apt sources name, with those same sources. Sourced by bash
# scripts run as root; each function returns non-zero on failure.
#
#   debian_mirror SUITE            the mirror's address for SUITE
#   make_debian_root SUITE ROOT LOG [BASE]
#                                  a fresh root in ROOT, debootstrap's output
#                                  in LOG; BASE keeps a copy of the bare
#                                  debootstrap result and is copied instead
#                                  when it is already there (minutes saved)
#   mount_debian_root ROOT         /proc, /sys, pseudo-terminals and shared
#                                  memory of the root's own
#   unmount_debian_root ROOT       undoes that; harmless when not mounted

# The first apt source for Debian's SUITE, in either the one-line or the
# deb822 format.
debian_mirror() {
  local suite=$1 files=()
  [[ -f /etc/apt/sources.list ]] && files+=(/etc/apt/sources.list)
  shopt -s nullglob
  files+=(/etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  shopt -u nullglob
  [[ ${#files[@]} -gt 0 ]] || return 1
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
    END { if (deb && hit && uri != "") print uri }' "${files[@]}" | head -n 1
}

make_debian_root() {
  local suite=$1 root=$2 log=$3 base=${4:-} mirror_url target f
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

  # The same apt sources as this machine, and its name service.
  rm -f "$root/etc/apt/sources.list"
  shopt -s nullglob
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    mkdir -p "$root$(dirname "$f")"
    cp "$f" "$root$f"
  done
  shopt -u nullglob
  cp /etc/resolv.conf "$root/etc/resolv.conf"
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
