#!/usr/bin/env bash
# Installs the build into a temporary prefix: the program, its manual page, the
# README, the desktop entry, the AppStream metainfo and the icons land where
# GNUInstallDirs and the desktop's standards put them, each file as it is in the
# sources, and the installed program asks its questions.
. "$(dirname "$0")/lib.sh"
build=$1

scratch_dir prefix prefix

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install into $prefix failed"
installed=$(cd "$prefix" && find . -type f | sort)
# installed file: the source it is a copy of
declare -A copies=(
    [share/doc/checkercube/README.md]=README.md
    [share/man/man1/checkercube.1]=docs/checkercube.1
)
while read -r path source; do
    copies[share/$path]=$source
done < <(desktop_files)
expected=$(printf './%s\n' bin/checkercube "${!copies[@]}" | sort)
[ "$installed" = "$expected" ] ||
    fail "installed files: expected $(tr '\n' ' ' <<<"$expected") observed $(tr '\n' ' ' <<<"$installed")"
[ -x "$prefix/bin/checkercube" ] || fail "$prefix/bin/checkercube is not executable"
here=$(dirname "$0")/../..
for path in "${!copies[@]}"; do
    cmp -s "$prefix/$path" "$here/${copies[$path]}" || fail "installed $path differs from ${copies[$path]}"
done

check_dialogue "$prefix/bin/checkercube"
echo "installed tree ok: $(tr '\n' ' ' <<<"$installed")"
