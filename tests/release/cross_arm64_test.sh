#!/usr/bin/env bash
# The arm64 package as Debian's cross-build check makes it: in a fresh Debian of
# this machine's architecture that takes arm64 packages beside its own
# (multiarch), the source package is cross-built (dpkg-buildpackage -a arm64)
# with Debian's cross toolchain and the arm64 build dependencies; every compile
# and link line of its log carries Debian's hardening flags (blhc) and the
# package is clean to lintian. Then the unit tests, cross-built by CMake's
# arm64-unit preset with warnings as errors, pass under Debian's qemu-user-static, which the preset
# names as CMake's cross-compiling emulator: this machine has no binfmt
# registration to run arm64 binaries by itself, and the check makes none.
. "$(dirname "$0")/lib.sh"
package_args "$@"

need_root "the arm64 cross-build"
find_dsc "$debs" "$version"
scratch_dir work cross
log=$work/log
testbed_open "$base"
step "dpkg --add-architecture arm64" in_testbed dpkg --add-architecture arm64
testbed_unpack "$dsc"
# the build dependencies with the tests' own, which the unit tests need below;
# qemu-user-static recommends what registers it with the kernel, which is left out
step "installing the cross toolchain and the arm64 build dependencies" \
    testbed_apt install crossbuild-essential-arm64 qemu-user-static
step "apt-get build-dep -a arm64" testbed_apt build-dep -a arm64 "$tree"

# a cross-build runs no test, as Debian's cross-builds do not
in_testbed sh -c "cd $tree && DEB_BUILD_OPTIONS=nocheck timeout 600 dpkg-buildpackage -a arm64 -Pcross,nocheck -b -us -uc" \
    >"$log.build" 2>&1 || fail "dpkg-buildpackage -a arm64 failed: $(tail -n 40 "$log.build")"
deb=$testbed/build/checkercube_${version}_arm64.deb
[ "$(dpkg-deb -f "$deb" Architecture 2>&1)" = arm64 ] ||
    fail "expected an arm64 package at $deb, observed: $(ls "$testbed/build")"
blhc_check "$log.build"
lintian --fail-on error,warning "$deb" >>"$log" 2>&1 || fail "lintian on $deb: $(tail -n 20 "$log")"

step "the unit tests cross-built" in_testbed sh -c "cd $tree && cmake --preset arm64-unit -DCMAKE_COMPILE_WARNING_AS_ERROR=ON && cmake --build --preset arm64-unit -j$(nproc)"
step "the unit tests under qemu-user-static" in_testbed sh -c "cd $tree && ctest --preset arm64-unit -j$(nproc)"
echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
grep -E '^[0-9]+% tests passed' "$log"
