#!/usr/bin/env bash
# The native program's window for each row of answers, on a bare Xvfb with
# the screen that the page's stage stands in for: one JSON line a row, in the
# table's order, with what X shows of the window, or, when none appears, how
# the program ended.
#   {"name": ..., "window": {"x", "y", "width", "height", "title"}}
#   {"name": ..., "ended": {"status", "stderr": its first line}}
# Each row's lines, and then the end of input, are its standard input.
# window_test.js compares the page with what this writes to OUT.
#
# usage: native_windows.sh PROGRAM ANSWERS_JSON OUT
set -euo pipefail
program=$1
answers=$2
out=$3
. "$(dirname "$0")/../../scripts/lib-program.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/checkercube-native.XXXXXX")
trap 'xvfb_stop; rm -rf "$work"' EXIT
# the stage's size (web/page.html)
xvfb_start 1280x1024

rows=$(jq length "$answers")
: >"$out"
for ((row = 0; row < rows; row++)); do
    name=$(jq -r ".[$row].name" "$answers")
    jq -j ".[$row].lines | map(. + \"\\n\") | join(\"\")" "$answers" >"$work/stdin"
    start_program "$program" <"$work/stdin" >/dev/null 2>"$work/stderr"
    if window=$(wait_for_window "$program_pid" 20); then
        read -r x y width height < <(window_geometry "$window")
        title=$(xdotool getwindowname "$window")
        kill "$program_pid"
        wait "$program_pid" || true
        # gone from the server before the next row looks for its window
        for ((i = 0; i < 100; i++)); do
            xdotool getwindowname "$window" >/dev/null 2>&1 || break
            sleep 0.05
        done
        jq -nc --arg name "$name" --arg title "$title" \
            --argjson x "$x" --argjson y "$y" --argjson width "$width" --argjson height "$height" \
            '{name: $name, window: {x: $x, y: $y, width: $width, height: $height, title: $title}}' >>"$out"
    elif ! kill -0 "$program_pid" 2>/dev/null; then
        status=0
        wait "$program_pid" || status=$?
        jq -nc --arg name "$name" --argjson status "$status" --arg stderr "$(head -n 1 "$work/stderr")" \
            '{name: $name, ended: {status: $status, stderr: $stderr}}' >>"$out"
    else
        echo "$name: no window within 20 s, and the program still runs" >&2
        kill "$program_pid"
        exit 1
    fi
done
