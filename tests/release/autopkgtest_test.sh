#!/usr/bin/env bash
# autopkgtest runs the package's own as-installed tests (debian/tests) against
# the .deb in a fresh Debian, which holds nothing but the base system and the
# packages that the package and its tests declare.
. "$(dirname "$0")/lib.sh"
package_args "$@"

need_root autopkgtest
find_deb "$debs" "$version"
tree=$debs/checkercube-$version
[ -d "$tree/debian/tests" ] || fail "expected the package's source tree with its tests at $tree"

scratch_dir work autopkgtest
log=$work/log
testbed_open "$base"
with_testbed timeout 900 autopkgtest "$deb" "$tree" -- chroot "$testbed" >"$log" 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "autopkgtest: expected status 0 observed $rc; $(tail -n 40 "$log")"
sed -n '/@@@@ summary/,$p' "$log" | sed -n 2p
