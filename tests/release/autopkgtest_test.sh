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

log=$(mktemp "${TMPDIR:-/tmp}/checkercube-autopkgtest.XXXXXX")
trap 'testbed_close; rm -f "$log"' EXIT
testbed_open "$base"
with_testbed timeout 900 autopkgtest "$deb" "$tree" -- chroot "$testbed" >"$log" 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "autopkgtest: expected status 0 observed $rc; $(tail -n 40 "$log")"
sed -n '/@@@@ summary/,$p' "$log" | sed -n 2p
