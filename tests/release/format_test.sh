#!/usr/bin/env bash
# Every C/C++ file that git tracks is formatted as the checked-in .clang-format says.
. "$(dirname "$0")/lib.sh"

need_checkout "$1"
cd "$1" || exit 1
mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')
[ ${#files[@]} -gt 0 ] || fail "git lists no C/C++ files in $PWD"
clang-format --dry-run -Werror "${files[@]}" || fail "run clang-format -i on the files above"
echo "${#files[@]} files formatted"
