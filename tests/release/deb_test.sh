#!/usr/bin/env bash
# Holds what deb_build.sh made, the source package and the .deb, to lintian's
# errors and warnings, inspects what the .deb ships (the desktop's files as they
# are in the sources), then unpacks it into a throwaway root and runs the
# binary's dialogue there.
. "$(dirname "$0")/lib.sh"
debs=$1
version=$2
src=$3

scratch_dir work deb

find_deb "$debs" "$version"
find_dsc "$debs" "$version"
[ -f "$debs/checkercube-dbgsym_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "expected the debug symbols apart in checkercube-dbgsym, observed: $(ls "$debs")"

lintian --fail-on error,warning "$dsc" "$deb" >"$work/lintian.log" 2>&1 ||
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
glut_package=$(glut_package "$binary") ||
    fail "no package owns the GLUT library of $binary: $(ldd "$binary" 2>&1 | grep libglut)"
depends=$(dpkg-deb -f "$deb" Depends)
tr ',' '\n' <<<"$depends" | awk '{ print $1 }' | grep -qx "$glut_package" ||
    fail "Depends: expected $glut_package (owner of its GLUT library) observed '$depends'"
while read -r path source; do
    cmp -s "$root/usr/share/$path" "$src/$source" ||
        fail "the package's /usr/share/$path: expected a copy of $source"
done < <(desktop_files)
grep -q 'Permission is hereby granted' "$root/usr/share/doc/checkercube/copyright" ||
    fail "the copyright file does not hold the licence: $(cat "$root/usr/share/doc/checkercube/copyright")"
check_dialogue "$binary"
echo "$(basename "$deb") ok: lintian clean; Depends: $depends"
