#!/usr/bin/env bash
# The package and its tests on 32-bit x86, which an amd64 kernel runs natively:
# in a fresh i386 Debian, the source package builds (dpkg-buildpackage -b, its
# unit tests through dh_auto_test) with the i386 compiler and every compile and
# link line carries Debian's hardening flags (blhc); then the unit, render and
# e2e tests, built there with warnings as errors, pass on a private Xvfb.
. "$(dirname "$0")/lib.sh"
package_args "$@"

need_root "the i386 build"
find_dsc "$debs" "$version"
scratch_dir work i386
log=$work/log
testbed_open "$base"
arch=$(in_testbed dpkg --print-architecture)
[ "$arch" = i386 ] || fail "expected an i386 base at $base, observed $arch"
testbed_unpack "$dsc"
step "apt-get build-dep" testbed_apt build-dep "$tree"

# in_i386 COMMAND: runs the shell command COMMAND in the source tree with the
# machine named i686, as Debian's build daemons run i386 builds on amd64
in_i386()
{
    in_testbed setarch i686 sh -c "cd $tree && $1"
}
in_i386 "timeout 600 dpkg-buildpackage -b -us -uc && debian/rules clean" >"$log.build" 2>&1 ||
    fail "dpkg-buildpackage on i386 failed: $(tail -n 40 "$log.build")"
blhc_check "$log.build"
deb=$testbed/build/checkercube_${version}_i386.deb
[ -f "$deb" ] || fail "expected $deb, observed: $(ls "$testbed/build")"

step "scripts/setup.sh core-tests" in_testbed "$tree/scripts/setup.sh" core-tests
step "the tests built" in_i386 "cmake --preset default -DCMAKE_COMPILE_WARNING_AS_ERROR=ON && cmake --build --preset default -j$(nproc)"
step "the unit, render and e2e tests" in_i386 "ctest --preset default -j$(nproc) -L '^(unit|render|e2e)\$'"
echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
grep -E '^[0-9]+% tests passed' "$log"
