#!/usr/bin/env bash
# Builds the Debian package the Debian way (dpkg-buildpackage, debhelper) from a
# copy of the sources, holds it to lintian's errors and warnings, inspects what it
# ships, then unpacks it into a throwaway root and runs the binary's dialogue there.
set -uo pipefail
src=$1
version=$2
expected_text=$3

. "$(dirname "$0")/lib.sh"

if ! git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "not a git checkout, so there is no list of the sources to package"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/checkercube-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

# the working tree's sources, tracked or new, without build trees; the package
# lands beside the source directory
tree=$work/checkercube-$version
mkdir "$tree"
(cd "$src" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -c) |
    tar -x -C "$tree" || fail "cannot copy the sources to $tree"
(cd "$tree" && timeout 600 dpkg-buildpackage -b -us -uc) >"$work/build.log" 2>&1 ||
    fail "dpkg-buildpackage failed: $(tail -n 40 "$work/build.log")"

arch=$(dpkg --print-architecture)
deb=$work/checkercube_${version}_${arch}.deb
[ -f "$deb" ] || fail "expected $deb, observed: $(ls "$work")"
[ -f "$work/checkercube-dbgsym_${version}_${arch}.deb" ] ||
    fail "expected the debug symbols apart in checkercube-dbgsym, observed: $(ls "$work")"

lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"

contents=$(dpkg-deb -c "$deb")
for path in usr/bin/checkercube usr/share/man/man1/checkercube.1.gz \
    usr/share/doc/checkercube/copyright usr/share/doc/checkercube/changelog.gz; do
    grep -q " \./$path\$" <<<"$contents" || fail "expected ./$path in the package, observed: $contents"
done

root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x $deb failed"
# the dependencies come from the libraries the binary links: the GLUT one among them
binary=$root/usr/bin/checkercube
lib=$(readlink -f "$(ldd "$binary" | awk '/libglut/ { print $3; exit }')")
owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "${lib#/usr}" 2>/dev/null)
glut_package=${owner%%:*}
[ -n "$glut_package" ] || fail "no package owns the GLUT library $lib of $binary"
depends=$(dpkg-deb -f "$deb" Depends)
tr ',' '\n' <<<"$depends" | awk '{ print $1 }' | grep -qx "$glut_package" ||
    fail "Depends: expected $glut_package (owner of $lib) observed '$depends'"
grep -q 'Permission is hereby granted' "$root/usr/share/doc/checkercube/copyright" ||
    fail "the copyright file does not hold the licence: $(cat "$root/usr/share/doc/checkercube/copyright")"
check_dialogue "$binary" "$expected_text"
echo "$(basename "$deb") ok: lintian clean; Depends: $depends"
