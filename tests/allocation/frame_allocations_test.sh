#!/usr/bin/env bash
# A frame of checkercube allocates nothing and makes no GL query: under the
# frame audit (frame_audit.sh), the program's own code allocates nothing and
# calls none of the audited queries, and the libraries allocate as much inside
# each of its calls, and off its stack, as for the clear-and-swap baseline;
# only inside the buffer swap may they allocate more.
#
# usage: frame_allocations_test.sh CHECKERCUBE BASELINE FRAME_AUDIT_LIB
set -euo pipefail
program=$1 baseline=$2 audit=$3
here=$(dirname "$0")
. "$here/../../scripts/lib-program.sh"

scratch_dir tmp allocations
xvfb_start 640x480

declare -A binary=([program]=$program [baseline]=$baseline)
for name in program baseline; do
    line=$(bash "$here/frame_audit.sh" "${binary[$name]}" "$audit") ||
        fail "$name: the audit did not complete"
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

# every difference is listed before the test fails
problems=()
for key in allocs_own calls_own; do
    observed=$(field program $key)
    [ "$observed" = 0 ] ||
        problems+=("program: expected $key 0, observed $observed (first: $(first_own))")
done
# drawing triangles makes llvmpipe allocate inside the swap, where the
# baseline's frame has only a clear to flush; everywhere else the two match
for call in $(sed -n 's/^alloc_in_\([^=]*\)=.*/\1/p' "$tmp/program.fields" "$tmp/baseline.fields" | sort -u); do
    [ "$call" = glutSwapBuffers ] && continue
    p=$(field program "alloc_in_$call")
    b=$(field baseline "alloc_in_$call")
    [ "${p:-0}" = "${b:-0}" ] ||
        problems+=("expected as many allocations inside $call as the baseline's (${b:-0}), observed ${p:-0}")
done
p=$(field program allocs_outside)
b=$(field baseline allocs_outside)
[ "$p" = "$b" ] ||
    problems+=("expected as many allocations off the program's stack as the baseline's ($b), observed $p")

if [ ${#problems[@]} -gt 0 ]; then
    printf -v all '%s; ' "${problems[@]}"
    fail "${all%; }"
fi
echo "PASS"
