#!/usr/bin/env bash
# Installs the build into a temporary prefix: the program, its manual page and
# the README land where GNUInstallDirs puts them, and the installed program asks
# its questions.
set -uo pipefail
build=$1
expected_text=$2

. "$(dirname "$0")/lib.sh"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/checkercube-prefix.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install into $prefix failed"
installed=$(cd "$prefix" && find . -type f | sort)
expected=$(printf '%s\n' ./bin/checkercube ./share/doc/checkercube/README.md \
    ./share/man/man1/checkercube.1)
[ "$installed" = "$expected" ] ||
    fail "installed files: expected $(tr '\n' ' ' <<<"$expected") observed $(tr '\n' ' ' <<<"$installed")"
[ -x "$prefix/bin/checkercube" ] || fail "$prefix/bin/checkercube is not executable"
here=$(dirname "$0")/../..
cmp -s "$prefix/share/doc/checkercube/README.md" "$here/README.md" || fail "the installed README differs"
cmp -s "$prefix/share/man/man1/checkercube.1" "$here/docs/checkercube.1" ||
    fail "the installed manual page differs"

check_dialogue "$prefix/bin/checkercube" "$expected_text"
echo "installed tree ok: $(tr '\n' ' ' <<<"$installed")"
