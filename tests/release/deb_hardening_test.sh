#!/usr/bin/env bash
# The packaged binary carries the hardening that debian/rules asks for, as
# hardening-check finds it: PIE, the stack protector, fortified functions, RELRO
# and immediate binding.
. "$(dirname "$0")/lib.sh"
package_args "$@"

find_deb "$debs" "$version"
scratch_dir root hardening
dpkg -x "$deb" "$root" || fail "dpkg -x $deb failed"

# control-flow protection (x86 IBT and shadow stack, arm64 branch protection)
# holds only if every object in the link has it, and the C library's start
# files on Debian 12 and 13 do not, so no program there passes those two checks
skip=(--nocfprotection)
# the arm64 check came with Debian 13's; --help exits 1 as it shows the options
usage=$(hardening-check --help 2>&1)
if grep -q -- --nobranchprotection <<<"$usage"; then
    skip+=(--nobranchprotection)
fi
report=$(hardening-check "${skip[@]}" "$root/usr/bin/checkercube") ||
    fail "hardening-check: $report"
echo "$report"
