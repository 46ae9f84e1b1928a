#!/usr/bin/env bash
# A frame of checkercube allocates nothing and makes no GL query: under the
# benchmark's frame audit (bench/frame_audit.sh), the program's own code
# allocates nothing and calls none of the audited queries, and the libraries
# allocate as much inside each of its calls, and off its stack, as for the
# clear-and-swap baseline; only inside the buffer swap may they allocate more.
#
# usage: frame_allocations_test.sh CHECKERCUBE BASELINE BENCH_RUN FRAME_AUDIT_LIB
set -euo pipefail
program=$1 baseline=$2 runner=$3 audit=$4
root=$(dirname "$0")/../..
. "$root/scripts/lib-program.sh"

tmp=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$tmp"' EXIT
xvfb_start 640x480

failures=0
fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

declare -A binary=([program]=$program [baseline]=$baseline)
for name in program baseline; do
    line=$(bash "$root/bench/frame_audit.sh" "${binary[$name]}" "$runner" "$audit") || {
        echo "FAIL: $name: the audit did not complete"
        exit 1
    }
    echo "$name: $line"
    tr ' ' '\n' <<<"$line" >"$tmp/$name.fields"
done

field()
{
    sed -n "s/^$2=//p" "$tmp/$1.fields"
}

# first_own: the program's first allocation or query of its own, with its size
# and the function and line that made it
first_own()
{
    local what bytes site where
    what=$(field program first_own)
    bytes=$(field program first_own_bytes)
    site=$(field program first_own_site)
    # a return address follows its call: the byte before it lies in the call
    where=$(addr2line -f -C -e "$program" "$(printf '%x' $((0x$site - 1)))" | paste -sd ' ')
    [ "$bytes" = 0 ] || what="$what of $bytes bytes"
    echo "$what, called from ${where/ / at }"
}

for key in allocs_own calls_own; do
    observed=$(field program $key)
    [ "$observed" = 0 ] || fail "program: expected $key 0, observed $observed (first: $(first_own))"
done
# drawing triangles makes llvmpipe allocate inside the swap, where the
# baseline's frame has only a clear to flush; everywhere else the two match
for call in $(sed -n 's/^alloc_in_\([^=]*\)=.*/\1/p' "$tmp/program.fields" "$tmp/baseline.fields" | sort -u); do
    [ "$call" = glutSwapBuffers ] && continue
    p=$(field program "alloc_in_$call")
    b=$(field baseline "alloc_in_$call")
    [ "${p:-0}" = "${b:-0}" ] ||
        fail "expected as many allocations inside $call as the baseline's (${b:-0}), observed ${p:-0}"
done
p=$(field program allocs_outside)
b=$(field baseline allocs_outside)
[ "$p" = "$b" ] ||
    fail "expected as many allocations off the program's stack as the baseline's ($b), observed $p"

[ "$failures" -eq 0 ] && echo "PASS" && exit 0
exit 1
