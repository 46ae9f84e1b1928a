#!/usr/bin/env bash
# Builds the Debian package the Debian way (dpkg-buildpackage -b, debhelper)
# from a copy of the sources into OUT, once for all the package's checks: OUT
# then holds the .deb files and the cleaned source tree they came from.
set -uo pipefail
src=$1
version=$2
out=$3

. "$(dirname "$0")/lib.sh"

# a package from an earlier run must not stand in for this one
rm -rf "$out"
tree=$out/checkercube-$version
copy_sources "$src" "$tree" || fail "cannot copy the sources to $tree"
# the package lands beside the source tree
(cd "$tree" && timeout 600 dpkg-buildpackage -b -us -uc && debian/rules clean) >"$out/build.log" 2>&1 ||
    fail "dpkg-buildpackage failed: $(tail -n 40 "$out/build.log")"
ls "$out"/*.deb
