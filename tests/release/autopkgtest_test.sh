#!/usr/bin/env bash
# autopkgtest runs the package's own as-installed tests (debian/tests) against
# the .deb in a fresh Debian, which holds nothing but the base system and the
# packages that the package and its tests declare.
set -uo pipefail
debs=$1
version=$2
base=$3

. "$(dirname "$0")/lib.sh"

need_root autopkgtest
find_deb "$debs" "$version"
tree=$debs/checkercube-$version
[ -d "$tree/debian/tests" ] || fail "expected the package's source tree with its tests at $tree"
[ -f "$base" ] || fail "expected the base system $base"

root=$(mktemp -d "${TMPDIR:-/tmp}/checkercube-testbed.XXXXXX")
log=$(mktemp "${TMPDIR:-/tmp}/checkercube-autopkgtest.XXXXXX")
cleanup()
{
    umount "$root" 2>/dev/null
    rm -rf --one-file-system "$root"
    rm -f "$log"
}
trap cleanup EXIT
tar -C "$root" -xzf "$base" || fail "cannot unpack $base"
cp /etc/resolv.conf "$root/etc/" || fail "cannot give the testbed a resolver"
# the testbed needs /proc and /dev. They are mounted in a mount namespace of the
# test's own, under the namespace's private copy of a mount of the testbed, so
# that they reach no other namespace and end with the test however it ends.
# unshare cannot make / private itself when this runs in a chroot, hence the
# mount of the testbed on itself, which the cleanup unmounts everywhere
mount --bind "$root" "$root" || fail "cannot mount $root on itself"
timeout 900 unshare --mount --propagation unchanged sh -c '
    mount --make-private "$1" && mount -t proc proc "$1/proc" && mount --rbind /dev "$1/dev" &&
        exec autopkgtest "$2" "$3" -- chroot "$1"' sh "$root" "$deb" "$tree" >"$log" 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "autopkgtest: expected status 0 observed $rc; $(tail -n 40 "$log")"
sed -n '/@@@@ summary/,$p' "$log" | sed -n 2p
