#!/usr/bin/env bash
# debian/ is as wrap-and-sort -ast leaves it, as Debian's pipeline checks it:
# every list wrapped one item a line, with a trailing comma, and sorted, the
# build system (debhelper-compat) first in Build-Depends. Debian 12's
# wrap-and-sort sorts the build system among the rest instead, which the
# pipeline's current one would undo; where a fixture shows that sort, the
# check is skipped.
. "$(dirname "$0")/lib.sh"
src=$1

scratch_dir work wrap-and-sort

# the fixture: two build dependencies, the build system second
mkdir -p "$work/probe/debian"
printf 'Source: probe\nBuild-Depends: cmake, debhelper-compat (= 13)\n' >"$work/probe/debian/control"
said=$(cd "$work/probe" && wrap-and-sort -ast 2>&1) || fail "wrap-and-sort -ast failed on a fixture: $said"
if [ "$(sed -n 3p "$work/probe/debian/control")" != ' debhelper-compat (= 13),' ]; then
    echo "this wrap-and-sort sorts debhelper-compat among the rest: $(tr '\n' ' ' <"$work/probe/debian/control"); skipped"
    exit 77
fi

# on a copy: the check leaves the sources alone
cp -r "$src/debian" "$work/" || fail "cannot copy $src/debian"
said=$(cd "$work" && wrap-and-sort -ast 2>&1) || fail "wrap-and-sort -ast failed: $said"
changed=$(diff -ru "$src/debian" "$work/debian") ||
    fail "wrap-and-sort -ast would change debian/ (run it there): $changed"
echo "debian/ is as wrap-and-sort -ast leaves it"
