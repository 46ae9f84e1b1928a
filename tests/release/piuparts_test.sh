#!/usr/bin/env bash
# piuparts installs the package into a fresh Debian with the dependencies that
# the package declares, removes and purges it, and finds nothing left behind
# and nothing broken.
. "$(dirname "$0")/lib.sh"
package_args "$@"

need_root piuparts
find_deb "$debs" "$version"
[ -f "$base" ] || fail "expected the base system $base"
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=$(debian_mirror) || fail "apt uses no Debian mirror here"
scratch_dir work piuparts
log=$work/log
timeout 900 piuparts --basetgz "$base" --distribution "$release" --mirror "$mirror" "$deb" >"$log" 2>&1 ||
    fail "piuparts: $(grep -E 'ERROR|FAIL' "$log" | head -n 20)"$'\n'"its log ends: $(tail -n 30 "$log")"
grep -F 'PASS: All tests.' "$log"
