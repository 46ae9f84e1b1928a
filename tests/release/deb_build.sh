#!/usr/bin/env bash
# Builds the Debian package the Debian way into OUT, once for all the package's
# checks: first the source package (dpkg-buildpackage -S) from a copy of the
# sources, then, from that source package unpacked (dpkg-source -x), the binary
# packages (dpkg-buildpackage -b, debhelper, the unit tests through
# dh_auto_test). OUT then holds the source package, the .deb files, the cleaned
# source tree they came from and the build's log, build.log.
. "$(dirname "$0")/lib.sh"
src=$1
version=$2
out=$3

# a package from an earlier run must not stand in for this one
rm -rf "$out"
tree=$out/checkercube-$version
copy_sources "$src" "$tree" || fail "cannot copy the sources to $tree"
# the source package lands beside the tree, which then gives way to what the
# source package holds, so that a file it leaves out fails the build
(cd "$tree" && timeout 300 dpkg-buildpackage -S -us -uc) >"$out/source.log" 2>&1 ||
    fail "dpkg-buildpackage -S failed: $(tail -n 40 "$out/source.log")"
rm -rf "$tree"
dpkg-source -x "$out/checkercube_$version.dsc" "$tree" >>"$out/source.log" 2>&1 ||
    fail "dpkg-source -x failed: $(tail -n 20 "$out/source.log")"
(cd "$tree" && timeout 600 dpkg-buildpackage -b -us -uc && debian/rules clean) >"$out/build.log" 2>&1 ||
    fail "dpkg-buildpackage failed: $(tail -n 40 "$out/build.log")"
ls "$out"/*.dsc "$out"/*.deb
