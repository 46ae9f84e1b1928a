#!/usr/bin/env bash
# Every compile and link line in the log of the package's build carries
# Debian's hardening flags, as blhc finds them.
. "$(dirname "$0")/lib.sh"
package_args "$@"

find_deb "$debs" "$version"
blhc_check "$debs/build.log"
echo "blhc finds Debian's flags on every line of $debs/build.log"
