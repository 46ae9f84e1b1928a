#!/usr/bin/env bash
# Installs the Debian packages that a task needs, where any is missing:
#   run      building and running the program
#   preview  running it on a private Xvfb and recording it (no display at hand)
#   test     everything that any test in scripts/test.sh uses
#   bench    the benchmark
# As root it installs them with apt-get; as another user it prints the line to run.
set -euo pipefail

run_packages=(cmake make g++ freeglut3-dev libgl-dev libgl1-mesa-dri)
preview_packages=(xvfb xdotool imagemagick ffmpeg)
bench_packages=("${run_packages[@]}" libgtest-dev libx11-dev libxtst-dev xvfb binutils gnuplot-nox)
test_packages=("${bench_packages[@]}" "${preview_packages[@]}" xauth git clang-format apitrace)
# the package: dpkg-buildpackage, debhelper (dpkg-shlibdeps needs file), lintian, man
test_packages+=(build-essential dpkg-dev debhelper file lintian groff-base)
# Debian's QA of the package: the desktop files' validators, hardening-check
# (devscripts), piuparts and autopkgtest on a debootstrap base, and reprotest
# with what its variations and its report use
test_packages+=(desktop-file-utils appstream devscripts debootstrap piuparts autopkgtest)
test_packages+=(reprotest faketime disorderfs diffoscope-minimal)
# hardening: the fuzzer, the static checks and memcheck
test_packages+=(clang libfuzzer-14-dev libclang-rt-14-dev clang-tidy cppcheck valgrind)

case "${1:-}" in
run) wanted=("${run_packages[@]}") ;;
preview) wanted=("${preview_packages[@]}") ;;
test) wanted=("${test_packages[@]}") ;;
bench) wanted=("${bench_packages[@]}") ;;
*)
    echo "usage: $0 run|preview|test|bench" >&2
    exit 2
    ;;
esac

# one query for them all keeps a warm start quick
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
    awk '/ install ok installed$/ { print $1 }' || true)
missing=()
for p in "${wanted[@]}"; do
    grep -qxF "$p" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages; install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
fi
echo "Installing ${#missing[@]} Debian package(s) for '$1': ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
