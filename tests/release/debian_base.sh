#!/usr/bin/env bash
# Makes a fresh Debian for the package's checks to build, install and test in:
# a minimal base of this machine's release from its Debian mirror (debootstrap
# --variant=minbase) for ARCH (this machine's by default), kept as TARBALL
# (.tar.gz, as piuparts takes it). An existing TARBALL is kept, so that only a
# new build tree fetches it; delete it to fetch a newer one.
. "$(dirname "$0")/lib.sh"
tarball=$1
arch=${2:-$(dpkg --print-architecture)}

need_root debootstrap
if [ -f "$tarball" ]; then
    echo "keeping $tarball"
    exit 0
fi
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || fail "/etc/os-release names no release (VERSION_CODENAME)"
mirror=$(debian_mirror) || fail "apt uses no Debian mirror here"
scratch_dir work debootstrap
base=$work/base
log=$work/log
timeout 900 debootstrap --arch="$arch" --variant=minbase "$release" "$base" "$mirror" >"$log" 2>&1 ||
    fail "debootstrap $release $arch from $mirror failed: $(tail -n 20 "$log")"
rm -f "$base"/var/cache/apt/archives/*.deb
mkdir -p "$(dirname "$tarball")"
# written aside and renamed, so that a check never reads half a tarball
tar -C "$base" -czf "$tarball.new" . && mv "$tarball.new" "$tarball" || fail "cannot write $tarball"
echo "$tarball: minimal Debian $release $arch from $mirror"
