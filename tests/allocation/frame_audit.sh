#!/usr/bin/env bash
# One run of the frame audit: PROGRAM answers "10 10 100" from a pipe and runs,
# on the X display that DISPLAY names, with the frame_audit library preloaded,
# until the audit's window of frames has closed and left its record. Prints the
# record as one line of key=value fields, size=100 first, each allocation site
# given as the library call that the program made there: alloc_in_CALL=COUNT.
# Fails if the program ends first or the window does not close within 120 s.
#
# usage: frame_audit.sh PROGRAM FRAME_AUDIT_LIB
set -euo pipefail
program=$1 audit=$2
size=100
. "$(dirname "$0")/../../scripts/lib-program.sh"

scratch_dir work audit
printf '10\n10\n%s\n' "$size" >"$work/answers"
start_program env LD_PRELOAD="$audit" FRAME_AUDIT_RECORD="$work/record" "$program" \
    <"$work/answers" >/dev/null 2>"$work/err"
at_exit kill "$program_pid"
for ((i = 0; i < 1200; i++)); do
    grep -qx 'complete 1' "$work/record" 2>/dev/null && break
    kill -0 "$program_pid" 2>/dev/null ||
        fail "frame audit of $program: it ended before the audit's window closed; stderr: $(cat "$work/err")"
    sleep 0.1
done
grep -qx 'complete 1' "$work/record" 2>/dev/null ||
    fail "frame audit of $program: no complete window of frames within 120 s"
# a site is a return address in the executable: the call just before it names
# the library function inside which the allocations happened
objdump -d --no-show-raw-insn "$program" >"$work/dis"
sed -n 's/^site_\([0-9a-f]*\) \([0-9]*\)$/\1 \2/p' "$work/record" |
    while read -r offset count; do
        call=$(awk -v a="$offset:" '$1 == a { print prev; exit } { prev = $0 }' "$work/dis" |
            grep -o '<[^>]*>' | tr -d '<>' | sed 's/@plt$//')
        echo "${call:-unknown_$offset} $count"
    done | awk '{ n[$1] += $2 } END { for (c in n) printf "alloc_in_%s=%d\n", c, n[c] }' |
    sort >"$work/calls"
echo "size=$size $(grep -v '^site_\|^complete ' "$work/record" | tr ' ' '=' | cat - "$work/calls" | paste -sd' ')"
