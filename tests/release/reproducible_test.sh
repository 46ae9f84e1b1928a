#!/usr/bin/env bash
# reprotest builds the package twice, the second time with a different build
# path, time, time zone, kernel name, CPU count, umask, locale variables,
# environment, home, PATH, host name and file order (where this machine can),
# and finds the .deb files alike.
. "$(dirname "$0")/lib.sh"
src=$1
version=$2

scratch_dir work reprotest
copy_sources "$src" "$work/checkercube-$version" || fail "cannot copy the sources to $work"
# every variation but the build user, which needs a second user and sudo; the
# host name needs a user namespace (none can be made in a chroot), and the file
# order FUSE (disorderfs). The output names the variations made
vary=-user_group
unshare --user --map-root-user --uts true 2>/dev/null || vary+=,-domain_host
[ -w /dev/fuse ] || vary+=,-fileordering
(cd "$work/checkercube-$version" &&
    timeout 900 reprotest --verbosity 1 --vary="$vary" . -- null) >"$work/log" 2>&1 ||
    fail "reprotest, from its last step on: $(awk '/^INFO:reprotest/ { n = NR } { line[NR] = $0 }
        END { for (i = n; i <= NR && i < n + 60; i++) print line[i] }' "$work/log")"
grep -E '^INFO:reprotest:build "experiment|^Reproduction successful' "$work/log"
