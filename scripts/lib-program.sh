# shellcheck shell=bash
# The shell's one way to build checkercube and to drive it: a build by CMake
# preset (from the project's root, where the scripts run), the texts that the
# program is expected to show (jq on the tests' one copy), a private Xvfb, the
# program started on it, its window found, grabbed and recorded with ffmpeg,
# its menu's Quit chosen, and the Debian package of the GLUT library it loads;
# and for the shell tests, one way to fail and one way to make scratch space.
# Sourced by the scripts, the shell tests, the benchmark and the package's own
# test (debian/tests). Every wait is bounded, and xvfb_stop is safe to call
# from an EXIT trap.

# fail MESSAGE: the check or script fails here with MESSAGE, which says what
# was expected and what was observed, on standard error.
fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# scratch_dir VAR NAME: sets VAR to a new private directory,
# checkercube-NAME.XXXXXX under $TMPDIR, which at_exit removes, as it stops
# the Xvfb that xvfb_start started.
scratch_dir()
{
    # a name of its own, which no caller's VAR can be
    local scratch_dir_made
    scratch_dir_made=$(mktemp -d "${TMPDIR:-/tmp}/checkercube-$2.XXXXXX") ||
        fail "cannot make a scratch directory"
    printf -v "$1" %s "$scratch_dir_made"
    at_exit rm -rf --one-file-system "$scratch_dir_made"
}

# at_exit COMMAND [ARGS...]: runs COMMAND when the shell exits, however it
# exits, before whatever was registered earlier; the Xvfb is stopped last.
# A step may find its work done already (a process that has ended), so its
# complaints are not shown.
exit_steps=()
at_exit()
{
    exit_steps=("$(printf '%q ' "$@")" "${exit_steps[@]}")
    trap run_exit_steps EXIT
}
run_exit_steps()
{
    local step
    for step in "${exit_steps[@]}"; do
        eval "$step" 2>/dev/null || true
    done
    xvfb_stop
}

# build_preset PRESET [TARGET...]: builds TARGETs (or the build preset's own)
# with the build preset PRESET, configuring its tree first if it has none, and
# sets build_dir to that tree; a configure log is shown only if it fails, and
# of the build only the steps that it had to take.
build_dir=
build_preset()
{
    local preset=$1 log
    shift
    # where CMakePresets.json puts every preset's tree
    build_dir=build/$preset
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        echo "Configuring $build_dir (once)..."
        if ! log=$(cmake --preset "$preset" 2>&1); then
            echo "$log" >&2
            return 1
        fi
    fi
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    # make names each step it takes; when nothing has changed it says nothing
    cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}" | { grep -v 'Built target' || true; }
}

# The program's texts as the tests expect them, from the test tree's one copy,
# never from the program's own sources.
program_texts=$(dirname "${BASH_SOURCE[0]}")/../tests/harness/program_texts.json

# program_text FILTER: prints jq's FILTER applied to the texts, unquoted and
# with no line break added (".windowTitle", ".prompts | join(\"\")").
program_text()
{
    jq -j "$1" "$program_texts"
}

# click_report X Y: the report line of a left press at window pixel (X, Y).
click_report()
{
    local format
    # the x keeps the format's closing line break from $(...)
    format=$(program_text .clickReport && echo x)
    # shellcheck disable=SC2059 # the format is the point
    printf "${format%x}" "$1" "$2"
}

xvfb_pid=
xvfb_dir=

# xvfb_start [WIDTHxHEIGHT]: starts Xvfb on a free display and exports DISPLAY;
# it stops when the shell exits.
xvfb_start()
{
    local screen=${1:-1280x1024}
    scratch_dir xvfb_dir xvfb
    # -displayfd picks a free display, so concurrent runs never collide
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset \
        3>"$xvfb_dir/display" 2>"$xvfb_dir/xvfb.log" </dev/null &
    xvfb_pid=$!
    local i
    for ((i = 0; i < 200; i++)); do
        if grep -q '^[0-9][0-9]*$' "$xvfb_dir/display" 2>/dev/null; then
            DISPLAY=":$(cat "$xvfb_dir/display")"
            export DISPLAY
            return 0
        fi
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            break
        fi
        sleep 0.05
    done
    echo "Xvfb did not start within 10 s; its log:" >&2
    cat "$xvfb_dir/xvfb.log" >&2
    xvfb_stop
    return 1
}

# xvfb_stop: stops the Xvfb that xvfb_start started, and only that one.
xvfb_stop()
{
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
    if [ -n "$xvfb_dir" ]; then
        rm -rf "$xvfb_dir"
        xvfb_dir=
    fi
}

# start_program COMMAND [ARGS...]: runs the program in the background on the
# private display, reading this shell's standard input; sets program_pid.
program_pid=
start_program()
{
    # the explicit <&0 keeps the caller's input, which & would replace by /dev/null
    "$@" <&0 &
    program_pid=$!
}

# wait_for_window PID TIMEOUT_S: prints the id of checkercube's window once it
# is mapped; fails if the process PID ends first or the time runs out.
wait_for_window()
{
    local pid=$1 timeout=$2 id i title
    title=$(program_text .windowTitle)
    for ((i = 0; i < timeout * 10; i++)); do
        id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# window_geometry WINDOW: prints "X Y WIDTH HEIGHT", the window's place on the
# screen and its size; fails if xdotool cannot tell them.
window_geometry()
{
    local key value x='' y='' w='' h=''
    while IFS='=' read -r key value; do
        case $key in
        X) x=$value ;;
        Y) y=$value ;;
        WIDTH) w=$value ;;
        HEIGHT) h=$value ;;
        esac
    done < <(xdotool getwindowgeometry --shell "$1" 2>/dev/null)
    [ -n "$x" ] && [ -n "$h" ] || return 1
    echo "$x $y $w $h"
}

# window_area WINDOW: prints the window's place on the screen as ffmpeg's
# x11grab takes it, "WIDTHxHEIGHT DISPLAY+X,Y"; fails unless the window lies
# wholly on the screen, since x11grab grabs the screen, not the window.
window_area()
{
    local geometry x y w h sw sh
    read -r sw sh < <(xdotool getdisplaygeometry)
    if ! geometry=$(window_geometry "$1"); then
        echo "window $1 has no geometry" >&2
        return 1
    fi
    read -r x y w h <<<"$geometry"
    if ((x < 0 || y < 0 || x + w > sw || y + h > sh)); then
        echo "window $1 at $x,$y size ${w}x$h is not wholly on the ${sw}x$sh screen" >&2
        return 1
    fi
    echo "${w}x$h $DISPLAY+$x,$y"
}

# grab WINDOW SECONDS OUTPUT-OPTIONS...: one ffmpeg x11grab call that grabs the
# window's area, at 25 frames per second (4 cs, a whole GIF delay), for at most
# SECONDS; the options after SECONDS say what to write and where.
grab()
{
    local window=$1 seconds=$2 area
    shift 2
    area=$(window_area "$window") || return 1
    # x11grab paces itself by the wall clock; the timeout only bounds a hang.
    # ffmpeg sets up its filters after probing the input: probing one frame
    # puts that pause before the second frame, not half a second in
    timeout $((seconds + 30)) ffmpeg -nostdin -hide_banner -loglevel error -y \
        -probesize 32 -analyzeduration 0 -f x11grab -draw_mouse 0 -framerate 25 \
        -video_size "${area% *}" -t "$seconds" -i "${area#* }" "$@"
}

# wait_for_drawing WINDOW TIMEOUT_S: waits until the window shows more than
# one colour; it is mapped, still blank, before its first frame is drawn.
wait_for_drawing()
{
    local window=$1 timeout=$2 colours=
    local deadline=$((SECONDS + timeout))
    while ((SECONDS < deadline)); do
        colours=$(grab "$window" 1 -frames:v 1 -f image2pipe -c:v ppm - 2>/dev/null |
            identify -format '%k' - 2>/dev/null)
        [ "${colours:-0}" -gt 1 ] && return 0
        sleep 0.1
    done
    echo "window $window still shows ${colours:-no} colour(s) after $timeout s" >&2
    return 1
}

# record_gif WINDOW OUT.gif SECONDS: records SECONDS of the window into a
# looping GIF that plays at the speed of the recording.
record_gif()
{
    wait_for_drawing "$1" 20 || return 1
    # the first frame is the probed one, held while ffmpeg sets up, so the
    # recording starts at the second; the fps filter holds or drops frames
    # that a busy machine grabbed late, so that each of the 25 a second is
    # shown for 4 cs. ImageMagick writes the GIF: frames of at most 256 colours
    # keep them exactly in its palette, where ffmpeg's palettegen (from ffmpeg
    # 6 on) passes each colour through OKLab and back and may return a
    # neighbour, such as 1,0,1 for 1,0,0; no dither keeps flat colours flat.
    grab "$1" $(($3 + 2)) -vf "trim=start_frame=1,setpts=PTS-STARTPTS,fps=25" \
        -frames:v $((25 * $3)) -f image2pipe -c:v ppm - |
        convert -delay 4 -loop 0 ppm:- +dither -layers OptimizeFrame "$2"
    local status=("${PIPESTATUS[@]}")
    [ "${status[0]}" -eq 0 ] && [ "${status[1]}" -eq 0 ]
}

# open_menu WINDOW X Y: presses the right button at window pixel (X, Y) and
# keeps it down; prints the id of the program's pop-up menu once it is shown,
# or fails after 10 s. Once the menu is shown, the program has handled every
# input event before the press.
open_menu()
{
    local id i
    xdotool mousemove --window "$1" "$2" "$3" mousedown 3
    for ((i = 0; i < 100; i++)); do
        id=$(xdotool search --onlyvisible --name '^freeglut menu$' 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# quit_program WINDOW PID: chooses Quit on the program's menu and waits for PID
# to end; returns its exit status. If no menu opens, or the program still runs
# 10 s after the choice, it says so, sends SIGTERM and returns 124.
quit_program()
{
    local window=$1 pid=$2 menu geometry w h i rows quit
    # well inside the window and away from the screen's edges, so that the
    # menu opens down and to the right of the pointer
    menu=$(open_menu "$window" 20 20) || menu=
    # released where it was pressed: on the menu's border, which holds no entry
    xdotool mouseup 3
    if [ -n "$menu" ] && geometry=$(window_geometry "$menu"); then
        read -r _ _ w h <<<"$geometry"
        # rows of equal height, one per entry; the middle of Quit's
        rows=$(program_text '.menu | length')
        quit=$(program_text '.menu | index("Quit")')
        xdotool mousemove --window "$menu" $((w / 2)) $(((2 * quit + 1) * h / (2 * rows))) click 1
        for ((i = 0; i < 100; i++)); do
            if ! kill -0 "$pid" 2>/dev/null; then
                wait "$pid"
                return
            fi
            sleep 0.1
        done
    fi
    echo "Quit on the menu did not end checkercube; sending SIGTERM" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 124
}

# run_preview BINARY OUT.gif SECONDS [GLUT OPTIONS...]: runs the program on a
# private Xvfb with the caller's input answering its dialogue, records SECONDS
# of its window into OUT.gif and quits it.
run_preview()
{
    local binary=$1 out=$2 seconds=$3 window rc=0
    shift 3
    # large enough for every position and size the prompts ask for
    xvfb_start 1280x1024 || return 1
    start_program "$binary" "$@"
    # the answers are typed by a person, so the wait for the window is long
    if ! window=$(wait_for_window "$program_pid" 600); then
        wait "$program_pid" || rc=$?
        echo "checkercube ended (status $rc) before its window appeared" >&2
        return 1
    fi
    # answers from a pipe leave the cursor just after the last prompt; output to a
    # pipe is buffered, and the prompts arrive only when the program ends
    if [ -t 1 ] && ! [ -t 0 ]; then
        echo
    fi
    echo "Recording $seconds s of the window on the virtual display $DISPLAY..."
    record_gif "$window" "$out" "$seconds" || rc=$?
    local quit=0
    quit_program "$window" "$program_pid" || quit=$?
    [ -t 1 ] || echo
    [ "$rc" -eq 0 ] || return "$rc"
    echo "Preview GIF: $out"
    if [ "$quit" -ne 0 ]; then
        echo "checkercube did not end with status 0 on Quit (status $quit)" >&2
        return 1
    fi
}

# glut_package BINARY: prints the Debian package that owns the GLUT library
# that BINARY loads; fails if it loads none or no package owns it.
glut_package()
{
    local lib owner
    lib=$(ldd "$1" 2>/dev/null | awk '/libglut/ { print $3; exit }')
    [ -n "$lib" ] || return 1
    lib=$(readlink -f "$lib")
    # with /usr merged, dpkg may know the file by its path outside /usr
    owner=$(dpkg-query -S "$lib" 2>/dev/null || dpkg-query -S "${lib#/usr}" 2>/dev/null) || return 1
    echo "${owner%%:*}"
}
