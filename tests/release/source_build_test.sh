#!/usr/bin/env bash
# The source package builds as Debian's build daemons build it: unpacked
# (dpkg-source -x) in a fresh Debian that holds only build-essential and the
# package's Build-Depends, so that a missing Build-Depends or a file that the
# source package leaves out fails here. First with the nocheck profile, without
# the Build-Depends marked <!nocheck>, and running no test; then, with them, a
# second build in the same tree after debian/rules clean, whose dh_auto_test
# runs the unit tests. The two builds make the same package, and debian/rules
# clean leaves the tree as the source package had it.
. "$(dirname "$0")/lib.sh"
package_args "$@"

need_root "the build in a fresh Debian"
find_dsc "$debs" "$version"
scratch_dir work source-build
log=$work/log
testbed_open "$base"
testbed_unpack "$dsc"
arch=$(in_testbed dpkg --print-architecture)
deb=checkercube_${version}_$arch.deb

# build NAME [OPTIONS...]: dpkg-buildpackage -b in the tree with OPTIONS, its
# output in $log.NAME; the package is kept as NAME.deb beside the tree
build()
{
    local name=$1
    shift
    in_testbed sh -c "cd $tree && timeout 600 \"\$@\" dpkg-buildpackage -b -us -uc" sh "$@" \
        >"$log.$name" 2>&1 || fail "the $name build failed: $(tail -n 40 "$log.$name")"
    mv "$testbed/build/$deb" "$testbed/build/$name.deb" || fail "the $name build made no $deb"
}

step "apt-get build-dep -P nocheck" testbed_apt build-dep -P nocheck "$tree"
gtest=$(in_testbed dpkg-query -W -f '${db:Status-Status}' libgtest-dev 2>/dev/null)
[ "$gtest" != installed ] || fail "the nocheck profile installed libgtest-dev, which only the tests use"
build nocheck env DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck
! grep -E 'unit_test|tests passed' "$log.nocheck" ||
    fail "the nocheck build built or ran tests (lines above)"

step "apt-get build-dep" testbed_apt build-dep "$tree"
# dpkg-buildpackage cleans the tree with debian/rules clean first
build check env
grep -E '^[0-9]+% tests passed, 0 tests failed out of [1-9]' "$log.check" ||
    fail "expected dh_auto_test to run and pass the unit tests; the build log ends: $(tail -n 40 "$log.check")"
cmp "$testbed/build/nocheck.deb" "$testbed/build/check.deb" ||
    fail "the nocheck profile changed the package: $(diffoscope --text - "$testbed/build/nocheck.deb" "$testbed/build/check.deb" 2>&1 | head -n 40)"

step "debian/rules clean" in_testbed sh -c "cd $tree && debian/rules clean"
step "dpkg-source -x once more" in_testbed dpkg-source -x "/build/$(basename "$dsc")" /build/pristine
changed=$(diff -r "$testbed/build/pristine" "$testbed$tree" 2>&1) ||
    fail "after the builds and debian/rules clean the tree differs from the source package: $changed"
echo "built twice from $(basename "$dsc") in a fresh Debian, with nocheck and without; the tree as unpacked"
