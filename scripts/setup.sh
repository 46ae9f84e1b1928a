#!/usr/bin/env bash
# Installs the Debian packages that a task needs, where any is missing:
#   run      building and running the program
#   preview  running it on a private Xvfb and recording it (no display at hand)
#   test     everything that any test in scripts/test.sh uses
#   bench    the benchmark
#   web      building and serving the web page
#   browser  the web page in Chromium, Firefox and WebKit, as its tests drive it
#   core-tests  the unit, render and e2e tests alone, as the package's
#               checks run them in a fresh i386 Debian
# As root it installs them with apt-get; as another user it prints the line to run.
# For browser, bench and test it then installs the browser tests' npm packages
# from their lock file (npm ci in tests/web), again only when that file changes.
set -euo pipefail

run_packages=(cmake make g++ freeglut3-dev libgl-dev libgl1-mesa-dri)
# jq reads the texts that the program is expected to show (scripts/lib-program.sh)
preview_packages=(xvfb xdotool imagemagick ffmpeg jq)
# the page: Debian's emscripten, and Debian's python3 to serve it
web_packages=(cmake make emscripten python3)
# driving the page from Node (tests/web/driver): chromium and firefox-esr
# through puppeteer-core, WebKitWebDriver and MiniBrowser on Xvfb, with X input
# through xdotool; netbase's /etc/hosts names localhost for the drivers
browser_packages=(chromium firefox-esr webkit2gtk-driver xvfb xdotool nodejs fonts-dejavu-core
    netbase)
# the native program beside the page, built in the web tree and watched on
# Xvfb through xdotool and jq (tests/web/native_windows.sh)
browser_packages+=("${run_packages[@]}" jq)
# Debian's nodejs comes without npm; another build of nodejs may bring its own
# and refuse Debian's
command -v npm >/dev/null || browser_packages+=(npm)
# the unit, render and e2e tests: GoogleTest, the harness's X libraries, Xvfb,
# and apitrace for the trace of the GL calls
core_test_packages=("${run_packages[@]}" libgtest-dev libx11-dev libxtst-dev xvfb apitrace)
bench_packages=("${run_packages[@]}" libgtest-dev libx11-dev libxtst-dev xvfb binutils gnuplot-nox)
bench_packages+=("${web_packages[@]}" "${browser_packages[@]}")
test_packages=("${bench_packages[@]}" "${preview_packages[@]}" xauth git clang-format apitrace)
# the package: dpkg-buildpackage, debhelper (dpkg-shlibdeps needs file), lintian, man
test_packages+=(build-essential dpkg-dev debhelper file lintian groff-base)
# Debian's QA of the package: the desktop files' validators, hardening-check and
# wrap-and-sort (devscripts), blhc, piuparts and autopkgtest on a debootstrap
# base, and reprotest with what its variations and its report use; the builds
# in a fresh Debian bring their own packages into it
test_packages+=(desktop-file-utils appstream devscripts blhc debootstrap piuparts autopkgtest)
test_packages+=(reprotest faketime disorderfs diffoscope-minimal)
# hardening: the fuzzer, the static checks and memcheck; the fuzzer's own runtime
# is named by clang's version and joins below
test_packages+=(clang libclang-rt-dev clang-tidy cppcheck valgrind)

case "${1:-}" in
run) wanted=("${run_packages[@]}") ;;
preview) wanted=("${preview_packages[@]}") ;;
test) wanted=("${test_packages[@]}") ;;
bench) wanted=("${bench_packages[@]}") ;;
web) wanted=("${web_packages[@]}") ;;
browser) wanted=("${web_packages[@]}" "${browser_packages[@]}") ;;
core-tests) wanted=("${core_test_packages[@]}") ;;
*)
    echo "usage: $0 run|preview|test|bench|web|browser|core-tests" >&2
    exit 2
    ;;
esac

export DEBIAN_FRONTEND=noninteractive
updated=false

# clang_version: the major version of Debian's default clang on this release,
# from the installed clang package or else from apt's candidate for it
clang_version()
{
    local depends
    depends=$(dpkg-query -W -f='${Status}|${Depends}' clang 2>/dev/null |
        sed -n 's/^install ok installed|//p' || true)
    [ -n "$depends" ] || depends=$(apt-cache depends clang 2>/dev/null |
        sed -n 's/^ *Depends: //p' || true)
    sed -n 's/^clang-\([0-9][0-9]*\).*/\1/p' <<<"$depends" | head -n 1
}

# Debian has no versionless package for the fuzzer's runtime; only the test
# task pays for the look-up of its name, so the run path stays as quick
if [ "$1" = test ]; then
    version=$(clang_version)
    if [ -z "$version" ] && [ "$(id -u)" -eq 0 ]; then
        # a fresh system knows no packages until its lists are fetched
        apt-get update -q
        updated=true
        version=$(clang_version)
    fi
    if [ -z "$version" ]; then
        echo "cannot tell the version of Debian's clang package; run apt-get update first" >&2
        exit 1
    fi
    wanted+=("libfuzzer-$version-dev")
fi

# one query for them all keeps a warm start quick
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
    awk '/ install ok installed$/ { print $1 }' || true)
missing=()
for p in "${wanted[@]}"; do
    grep -qxF "$p" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages; install them with:" >&2
        echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${#missing[@]} Debian package(s) for '$1': ${missing[*]}"
    $updated || apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# the browser tests' npm packages, exactly as the lock file has them; the copy
# of the lock file beside them says which lock file they came from.
# TLS verification is off for this one command: where the registry is reached
# through a proxy that re-signs its traffic, the certificate proves nothing,
# while the lock file's sha512 hashes authenticate every package (npm ci
# refuses a tarball whose hash differs), as apt's signatures do Debian's
# packages over plain http; tests/web/lockfile_test.js keeps every entry
# hashed. It is turned off here and not in tests/web/.npmrc, where it would
# also cover npm install, whose new packages no lock file vouches for yet.
# Without these packages no browser test can run, so a failure stops setup.
case $1 in
browser | bench | test)
    npm_dir=$(dirname "$0")/../tests/web
    if ! cmp -s "$npm_dir/package-lock.json" "$npm_dir/node_modules/.installed-lock.json"; then
        echo "Installing the browser tests' npm packages (npm ci in tests/web)"
        if ! (cd "$npm_dir" &&
            npm ci --strict-ssl=false --no-audit --no-fund --loglevel=error); then
            echo "npm ci in tests/web failed: the browser tests cannot run without its packages" >&2
            exit 1
        fi
        cp "$npm_dir/package-lock.json" "$npm_dir/node_modules/.installed-lock.json"
    fi
    ;;
esac
