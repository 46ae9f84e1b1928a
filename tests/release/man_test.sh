#!/usr/bin/env bash
# The manual page renders without a single groff warning and has the sections a
# user looks for.
. "$(dirname "$0")/lib.sh"
page=$1

warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed on $page: $warnings"
[ -z "$warnings" ] || fail "expected no groff warnings for $page, observed: $warnings"
text=$(groff -man -Tutf8 -P-c "$page" 2>/dev/null | sed 's/.\x08//g' | tr -s ' ')
for section in NAME SYNOPSIS DESCRIPTION CONTROLS OPTIONS OUTPUT 'EXIT STATUS' ENVIRONMENT; do
    grep -qx "$section" <<<"$text" || fail "expected a section $section in $page"
done
for word in -display -geometry DISPLAY Quit 'No Function' 'Mouse Click!'; do
    grep -qF -- "$word" <<<"$text" || fail "expected $word in $page"
done
echo "$page renders cleanly"
