# shellcheck shell=bash
# What the release checks share, and their common opening: sourced first, it
# sets -u and pipefail (each check says itself what failed, so not -e) and
# brings the shell library, scripts/lib-program.sh, with its fail and
# scratch_dir.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib-program.sh"

# package_args DEBS VERSION [BASE]: the arguments of the checks of the package:
# the directory that deb_build.sh made, the package's version and the
# debian_base.sh tarball; sets debs, version and base.
package_args()
{
    debs=$1 version=$2 base=${3:-}
}

# check_dialogue BINARY: runs an installed or unpacked binary with its answers
# on a pipe and no display; it must ask the three questions byte for byte and
# then end in GLUT's own complaint about the display, not a crash.
check_dialogue()
{
    local binary=$1 dir rc expected observed
    scratch_dir dir dialogue
    printf '50\n60\n300\n' | env -u DISPLAY timeout 30 "$binary" >"$dir/out" 2>"$dir/err"
    rc=$?
    expected=$(program_text '.prompts | join("")' && echo x)
    expected=${expected%x}
    observed=$(cat "$dir/out"; echo x)
    observed=${observed%x}
    local err
    err=$(cat "$dir/err")
    [ "$observed" = "$expected" ] ||
        fail "$binary stdout: expected $(printf %q "$expected") observed $(printf %q "$observed")"
    [ "$rc" -ne 0 ] || fail "$binary: expected a non-zero status without a display, observed 0"
    [ "$rc" -lt 124 ] || fail "$binary: expected GLUT's own exit, observed status $rc (timeout or signal)"
    grep -q 'failed to open display' <<<"$err" ||
        fail "$binary stderr: expected GLUT's 'failed to open display', observed $(printf %q "$err")"
}

# desktop_files: what a desktop needs of the program, one file a line as
# "PATH-UNDER-share SOURCE": the menu entry, the AppStream metainfo and the icon
# at the hicolor theme's usual sizes.
desktop_files()
{
    echo applications/checkercube.desktop desktop/checkercube.desktop
    echo metainfo/org.example.checkercube.metainfo.xml desktop/org.example.checkercube.metainfo.xml
    local size icon
    for size in 16 32 48 64 128 256; do
        icon=icons/hicolor/${size}x${size}/apps/checkercube.png
        echo "$icon desktop/$icon"
    done
}

# need_checkout SRC: skips the check (status 77) unless SRC is a git checkout,
# whose list of tracked files is the list of the sources.
need_checkout()
{
    if ! git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        echo "not a git checkout, so there is no list of the sources; skipped"
        exit 77
    fi
}

# copy_sources SRC DEST: copies the working tree's sources, tracked or new but
# not ignored (so no build trees), into DEST, as a package is built from them;
# skips the check (status 77) outside a git checkout.
copy_sources()
{
    need_checkout "$1"
    mkdir -p "$2" || return 1
    (cd "$1" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -c) | tar -x -C "$2"
}

# find_deb DEBS VERSION: sets deb to the package that deb_build.sh made in DEBS;
# skips the check (status 77) if deb_build.sh skipped and so made no DEBS.
find_deb()
{
    if ! [ -d "$1" ]; then
        echo "no package was built (deb_build skipped); skipped"
        exit 77
    fi
    deb=$1/checkercube_$2_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || fail "expected $deb, observed: $(ls "$1")"
}

# find_dsc DEBS VERSION: sets dsc to the source package that deb_build.sh made
# in DEBS; skips the check (status 77) if deb_build.sh skipped and so made no DEBS.
find_dsc()
{
    if ! [ -d "$1" ]; then
        echo "no package was built (deb_build skipped); skipped"
        exit 77
    fi
    dsc=$1/checkercube_$2.dsc
    [ -f "$dsc" ] || fail "expected $dsc, observed: $(ls "$1")"
}

# blhc_check LOG: every compile and link line of the dpkg-buildpackage log LOG
# carries Debian's hardening flags, as blhc finds them for the log's host
# architecture; PIE is left to Debian's compiler, which makes it by default.
blhc_check()
{
    local said
    said=$(blhc --debian --line-numbers "$1" 2>&1) || fail "blhc on $1: $said"
}

# need_root WHAT: skips the check (status 77) unless it runs as root, which WHAT
# needs for its chroots.
need_root()
{
    if [ "$(id -u)" -ne 0 ]; then
        echo "$1 makes chroots, which needs root; skipped"
        exit 77
    fi
}

# debian_mirror: prints the Debian mirror that this machine's apt uses; fails
# if it uses none.
debian_mirror()
{
    local uris
    # either file may be missing; only the last grep's verdict counts
    uris=$(
        grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{ print $2 }'
        grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
            sed 's/\[[^]]*\]//' | awk '{ print $2 }'
    )
    grep -m 1 '/debian/\?$' <<<"$uris"
}

# step WHAT COMMAND...: runs COMMAND with its output added to the file $log;
# if COMMAND fails, so does the check, with WHAT and the end of the log.
step()
{
    local what=$1
    shift
    "$@" >>"$log" 2>&1 || fail "$what failed; its log ends: $(tail -n 40 "$log")"
}

# testbed_open BASE: unpacks BASE, a debian_base.sh tarball, into a new
# directory, $testbed, for the check to build, install and test in, with this
# machine's resolver for apt. It is unmounted and removed when the check exits.
testbed_open()
{
    [ -f "$1" ] || fail "expected the base system $1"
    scratch_dir testbed testbed
    # its / as a system's, open to the users that apt and man-db switch to
    chmod 755 "$testbed" || fail "cannot open $testbed to its users"
    # the base's own user ids, not this machine's for the same names (apt's _apt)
    tar -C "$testbed" --numeric-owner -xzf "$1" || fail "cannot unpack $1"
    cp /etc/resolv.conf "$testbed/etc/" || fail "cannot give the testbed a resolver"
    # with_testbed needs the testbed to be a mount of its own: unshare cannot
    # make / private when this runs in a chroot
    mount --bind "$testbed" "$testbed" || fail "cannot mount $testbed on itself"
    # before the scratch directory's removal, which stays on one file system
    at_exit umount "$testbed"
}

# with_testbed COMMAND...: runs COMMAND (on this machine) while $testbed has
# /proc and /dev. They are mounted in a mount namespace of COMMAND's own, under
# the namespace's private copy of the testbed's mount, so that they reach no
# other namespace and end with COMMAND however it ends.
with_testbed()
{
    unshare --mount --propagation unchanged sh -c '
        mount --make-private "$1" && mount -t proc proc "$1/proc" && mount --rbind /dev "$1/dev" &&
            shift && exec "$@"' sh "$testbed" "$@"
}

# in_testbed COMMAND...: runs COMMAND as root inside $testbed, in a clean
# environment.
in_testbed()
{
    with_testbed chroot "$testbed" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

# testbed_apt ARGUMENTS...: apt-get in $testbed, answering yes and leaving out
# what is only recommended.
testbed_apt()
{
    in_testbed timeout 900 apt-get -q -y --no-install-recommends "$@"
}

# testbed_unpack DSC: unpacks the source package DSC in $testbed, whose base
# gets build-essential for it, as Debian's build daemons' roots have it; sets
# tree to the source tree's path inside the testbed. Its output goes to $log.
testbed_unpack()
{
    mkdir -p "$testbed/build" && cp "$1" "${1%.dsc}".tar.* "$testbed/build/" ||
        fail "cannot copy the source package $1 into the testbed"
    step "apt-get update" testbed_apt update
    step "installing build-essential" testbed_apt install build-essential
    tree=/build/$(basename "${1%.dsc}" | tr _ -)
    step "dpkg-source -x" in_testbed dpkg-source -x "/build/$(basename "$1")" "$tree"
}
