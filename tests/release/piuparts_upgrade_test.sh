#!/usr/bin/env bash
# piuparts' upgrade between releases: the package built here on Debian 12 is
# installed into a fresh Debian 12 with its dependencies, the system is upgraded
# to Debian 13 with the package on it, and then the package is removed and
# purged; nothing may be left behind and nothing broken, against the same
# system upgraded without it. The upgrade runs from Debian 12 alone, so on any
# other release the check is skipped.
. "$(dirname "$0")/lib.sh"
package_args "$@"

need_root piuparts
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
if [ "$release" != bookworm ]; then
    echo "the upgrade starts from a package built on Debian 12 (bookworm), not $release; skipped"
    exit 77
fi
find_deb "$debs" "$version"
[ -f "$base" ] || fail "expected the base system $base"
mirror=$(debian_mirror) || fail "apt uses no Debian mirror here"
scratch_dir work upgrade
# piuparts installs the package by name in Debian 12, from a repository of its
# own that piuparts' chroots see at the same path
chmod 755 "$work" && mkdir "$work/repo" && cp "$deb" "$work/repo/" &&
    (cd "$work/repo" && dpkg-scanpackages . >Packages 2>/dev/null) || fail "cannot make a repository of $deb"
timeout 1800 piuparts --basetgz "$base" --distribution bookworm --distribution trixie --mirror "$mirror" \
    --bindmount "$work/repo" --extra-repo "deb [trusted=yes] file://$work/repo ./" --apt checkercube \
    >"$work/log" 2>&1 ||
    fail "piuparts: $(grep -E 'ERROR|FAIL' "$work/log" | head -n 20)"$'\n'"its log ends: $(tail -n 30 "$work/log")"
# piuparts tests only what apt knows, and passes without it: the package must
# have been installed in Debian 12 and found installed after the upgrade
for said in "Setting up checkercube ($version)" "checkercube is already the newest version ($version)" \
    'PASS: Upgrading between Debian distributions.'; do
    grep -qF "$said" "$work/log" || fail "expected '$said' in piuparts' log, which ends: $(tail -n 30 "$work/log")"
done
grep -F 'PASS: All tests.' "$work/log"
