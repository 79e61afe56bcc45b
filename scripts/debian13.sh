#!/usr/bin/env bash
# Debian 13 (trixie) hosts beside this machine, made from Debian's archive with debootstrap and
# kept between runs: a minimal base, and from it one chroot per purpose with only that purpose's
# package set of scripts/deps.sh installed (so a plain Kodi host holds nothing that Wine brings).
#
#   scripts/debian13.sh make <name> <deps.sh set>...   make (or reuse) the chroot <name>
#   scripts/debian13.sh run <name> <command> [args]    run a command in it, as root
#
# While a command runs, /proc, /sys, /dev, /dev/pts and /dev/shm are mounted in the chroot and the
# repository is mounted at its own path, so build outputs keep their paths; all of it is unmounted
# when the command ends. Needs root and Debian's archive.
#
# ORVANE_DEBIAN13_DIR  where the chroots are kept (default /var/tmp/orvane-debian13)
# ORVANE_DEBIAN_MIRROR the archive (default http://deb.debian.org/debian)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
home=${ORVANE_DEBIAN13_DIR:-/var/tmp/orvane-debian13}
mirror=${ORVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}

fail() {
  echo "debian13.sh: $*" >&2
  exit 1
}

usage() { fail "usage: debian13.sh make <name> <package set>... | run <name> <command> [args]"; }

need_root() {
  [ "$(id -u)" -eq 0 ] || fail "a Debian 13 chroot needs root (debootstrap, mounts); run as root"
}

make_base() {
  local base=$home/base
  [ -f "$base/.complete" ] && return
  command -v debootstrap >/dev/null || bash "$repo/scripts/deps.sh" debootstrap
  rm -rf "$base"
  mkdir -p "$home"
  echo "Making the Debian 13 base in $base from $mirror"
  local log=$home/debootstrap.log
  if ! debootstrap --variant=minbase trixie "$base" "$mirror" >"$log" 2>&1; then
    fail "debootstrap of Debian 13 from $mirror failed: $(grep -E '^(E|W):' "$log" | tail -n 1 || tail -n 1 "$log")"
  fi
  touch "$base/.complete"
}

mounted=()
unmount_all() {
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
    umount -l "${mounted[index]}" 2>/dev/null || true
  done
  mounted=()
}

mount_into() {
  local root=$1
  trap unmount_all EXIT
  local pair source target
  for pair in proc:/proc sysfs:/sys; do
    source=${pair%%:*}
    target=$root${pair#*:}
    mkdir -p "$target"
    mount -t "$source" "$source" "$target"
    mounted+=("$target")
  done
  for target in /dev /dev/pts /dev/shm "$repo"; do
    mkdir -p "$root$target"
    mount --bind "$target" "$root$target"
    mounted+=("$root$target")
  done
  # Name lookups for apt, as on this machine.
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
}

run_in() {
  local root=$1
  shift
  mount_into "$root"
  local status=0
  chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" CI="${CI:-}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@" || status=$?
  unmount_all
  trap - EXIT
  return "$status"
}

[ $# -ge 2 ] || usage
action=$1
name=$2
shift 2
[[ $name =~ ^[a-z0-9-]+$ && $name != base ]] || fail "'$name' is not a chroot name (lower case letters, digits, -)"
root=$home/$name

case $action in
  make)
    [ $# -ge 1 ] || usage
    need_root
    make_base
    if [ ! -f "$root/.complete" ]; then
      rm -rf "$root"
      cp -a "$home/base" "$root"
    fi
    # deps.sh installs only what is missing, so a kept chroot costs a few dpkg queries.
    run_in "$root" bash "$repo/scripts/deps.sh" "$@" ||
      fail "installing the package sets '$*' in the Debian 13 chroot $name failed (see above)"
    ;;
  run)
    [ $# -ge 1 ] || usage
    need_root
    [ -f "$root/.complete" ] || fail "there is no Debian 13 chroot '$name' in $home: make it first"
    run_in "$root" "$@"
    ;;
  *)
    usage
    ;;
esac
