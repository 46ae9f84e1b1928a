#!/usr/bin/env bash
# One run of the frame audit: PROGRAM answers "10 10 100" and runs, on the X
# display that DISPLAY names, through the window of frames that the frame_audit
# preload counts. Prints bench_run's line of fields, each allocation site
# given as the library call that the program made there: alloc_in_CALL=COUNT,
# with size=100 first. Fails if the audit's window did not close.
#
# usage: bench/frame_audit.sh PROGRAM BENCH_RUN FRAME_AUDIT_LIB
set -euo pipefail
program=$1 runner=$2 audit=$3
size=100

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! line=$("$runner" --preload "$audit" --record "$work/record" --answers "10 10 $size" \
    --timeout 120 --until-complete -- "$program"); then
    echo "frame audit of $program: $line" >&2
    exit 1
fi
if [[ " $line " != *" complete=1 "* ]]; then
    echo "frame audit of $program: no complete window of frames within 120 s: $line" >&2
    exit 1
fi
# a site is a return address in the executable: the call just before it names
# the library function inside which the allocations happened
objdump -d --no-show-raw-insn "$program" >"$work/dis"
tr ' ' '\n' <<<"$line" | sed -n 's/^site_\([0-9a-f]*\)=\([0-9]*\)$/\1 \2/p' |
    while read -r offset count; do
        call=$(awk -v a="$offset:" '$1 == a { print prev; exit } { prev = $0 }' "$work/dis" |
            grep -o '<[^>]*>' | tr -d '<>' | sed 's/@plt$//')
        echo "${call:-unknown_$offset} $count"
    done | awk '{ n[$1] += $2 } END { for (c in n) printf "alloc_in_%s=%d\n", c, n[c] }' |
    sort >"$work/calls"
echo "size=$size $(tr ' ' '\n' <<<"$line" | grep -v '^site_' | cat - "$work/calls" | paste -sd' ')"
