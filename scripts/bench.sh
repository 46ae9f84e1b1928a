#!/usr/bin/env bash
# Benchmark: frame rate, first-frame latency, peak memory and per-frame
# allocations of checkercube against a clear-and-swap baseline on the same GL
# stack, in alternated runs on a private Xvfb; then the frame rate of the web
# page against the baseline built as a page, and the page's memory over a long
# run, in headless chromium. Every figure comes from the benchmark's own tools,
# bench_run with the frame_clock preload, bench/web_fps.js and
# bench/web_memory.js, and from the tests' frame audit and clear-and-swap
# baseline (tests/allocation); medians and ratios from
# bench/report.awk, bench/audit.awk and bench/web_fps.js, the plot of the
# ratios from gnuplot (bench/fps.gp). Writes benchmarks.md, fps.png and the raw lines
# of every run, benchmarks-runs.txt, to docs/.
#
# usage: scripts/bench.sh [--quick] [--out DIR]
#   --quick  one size, one run of one second each, to show that it works
#   --out    where the report goes (default docs)
# The programs and tools come from the default preset's tree, the pages from
# the web preset's; a tree that is already configured is used as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
out=docs
while [ $# -gt 0 ]; do
    case $1 in
    --quick) quick=1 ;;
    --out)
        out=${2:?--out needs a directory}
        shift
        ;;
    *)
        sed -n 's/^# \{0,1\}//; /^usage/,/^$/p' "$0" >&2
        exit 2
        ;;
    esac
    shift
done

if [ "$quick" = 1 ]; then
    sizes=(100)
    runs=1
    seconds=1
    long_run=(--seconds 4 --every 1)
else
    sizes=(100 300 500 1000)
    runs=7
    seconds=2
    long_run=(--seconds 600 --every 30)
fi

scripts/setup.sh bench

. scripts/lib-program.sh
build_preset default checkercube checkercube_baseline bench_run frame_clock frame_audit
program=$build_dir/checkercube
baseline=$build_dir/tests/allocation/checkercube_baseline
declare -A binary=([checkercube]=$program [baseline]=$baseline)
runner=$build_dir/bench/bench_run
clock=$(realpath "$build_dir/bench/libframe_clock.so")
audit_lib=$(realpath "$build_dir/tests/allocation/libframe_audit.so")
build_preset web checkercube checkercube_baseline
site=$build_dir/site
scratch_dir work bench
# room for the largest window at (10, 10)
screen=1280x1024
xvfb_start "$screen"
mkdir -p "$out"

# cpu_times: "BUSY ALL", the time all CPUs have spent busy and in all since
# boot, in clock ticks (/proc/stat; waiting for I/O counts as idle)
cpu_times()
{
    awk '$1 == "cpu" { for (i = 2; i <= 9; i++) all += $i; print all - $5 - $6, all }' /proc/stat
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
read -r busy_before all_before < <(cpu_times)
started=$(date +%s)
for size in "${sizes[@]}"; do
    for run in $(seq "$runs"); do
        # A B A B: both see the same stretch of a machine that others may share
        for prog in checkercube baseline; do
            if ! line=$("$runner" --preload "$clock" --record "$work/record" \
                --answers "10 10 $size" --seconds "$seconds" -- "${binary[$prog]}"); then
                echo "bench: $prog at $size px failed: $line" >&2
                exit 1
            fi
            echo "prog=$prog size=$size run=$run $line" >>"$work/runs.txt"
            printf '%-12s %5d px  run %d  %s\n' "$prog" "$size" "$run" \
                "$(grep -o 'fps=[^ ]*' <<<"$line") $(grep -o 'first_swap_ms=[^ ]*' <<<"$line") $(grep -o 'rss_kb=[^ ]*' <<<"$line")"
        done
    done
done
for prog in checkercube baseline; do
    line=$(bash tests/allocation/frame_audit.sh "${binary[$prog]}" "$audit_lib")
    echo "prog=$prog $line" >>"$work/audit.txt"
    echo "$prog: frame audit: $(grep -o 'allocs_total=[^ ]*' <<<"$line")"
done
gl_info=$("$baseline" --gl-info)

# the two pages take turns in one browser session, as the programs do above
node bench/web_fps.js "$site" --sizes "${sizes[@]}" --runs "$runs" \
    --seconds "$seconds" | tee "$work/web.txt" | sed -n 's/^prog=/web page: prog=/p'
# the page's memory over a long run of spinning
node bench/web_memory.js "$site" "${long_run[@]}" | tee "$work/web_memory.txt" |
    sed -n 's/^\(js_heap_growth\)/web page: \1/p'
read -r busy_after all_after < <(cpu_times)
busy=$(awk -v b=$((busy_after - busy_before)) -v a=$((all_after - all_before)) \
    'BEGIN { printf "%.0f%%", 100 * b / a }')
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
elapsed=$(($(date +%s) - started))

cpus=$(nproc)
cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
version()
{
    dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo unknown
}
# the package of the GLUT library that the program loads, and its version
glut=unknown
if package=$(glut_package "$program"); then
    glut="$package $(version "$package")"
fi
renderer=$(sed -n 2p <<<"$gl_info")
# web_fps FIELD: what bench/web_fps.js said of FIELD
web_fps()
{
    sed -n "s/^$1=//p" "$work/web.txt"
}

load="$load_before before the runs, $load_after after"
awk -v datfile="$work/fps.dat" -v load="$load" -v cpus="$cpus" -f bench/report.awk \
    "$work/runs.txt" >"$work/body.md"
sed -n 's/^size=\([^ ]*\) .* ratio=\([^ ]*\)$/\1 \2/p' "$work/web.txt" >"$work/web_fps.dat"
plot_note="Points are medians of the ratios taken pair by pair."
if ! gnuplot -c bench/fps.gp "$work/fps.dat" "$work/web_fps.dat" "$out/fps.png" \
    "$renderer" 2>"$work/gnuplot.log"; then
    plot_note="gnuplot failed: $(tr '\n' ' ' <"$work/gnuplot.log")"
fi

{
    echo "# Benchmarks"
    echo ""
    echo "checkercube against a baseline whose frame only clears and swaps: the ceiling of"
    echo "this GL stack at a given window size. The baseline reads its three answers with"
    echo "the program's own reader, under prompts of its own and with no handling of"
    echo "signals, then opens a window of the answered place and size in the same display"
    echo "mode and runs GLUT's event loop with an idle callback that only asks for the next"
    echo "frame."
    echo "Produced by \`scripts/bench.sh\`$([ "$quick" = 1 ] && echo " --quick") in ${elapsed} s; $runs run(s) of ${seconds} s per"
    echo "program and window size, the two programs alternating, on a private Xvfb of"
    echo "${screen/x/ × } × 24."
    echo ""
    echo "## Machine"
    echo ""
    echo "- CPUs: $cpus ($cpu_model)"
    echo "- GL: $(paste -sd'|' <<<"$gl_info" | sed 's/|/, /g')"
    echo "- Mesa: libgl1-mesa-dri $(version libgl1-mesa-dri)"
    echo "- freeglut: $glut"
    echo "- X server: xvfb $(version xvfb)"
    echo "- web page: emscripten $(version emscripten); browser: $(web_fps browser); WebGL: $(web_fps renderer)"
    echo "- load average (1, 5, 15 min): $load_before before the runs, $load_after after"
    echo "- CPU time: the CPUs were busy $busy of the time during the runs"
    echo ""
    echo "The load average and the CPU time count every process on the machine: the"
    echo "benchmark's own builds and runs, and whatever other jobs shared it. The figures"
    echo "to compare are the ratios between checkercube and the baseline, taken in"
    echo "alternated runs of the same session."
    echo ""
    cat "$work/body.md"
    echo ""
    echo "## In the browser"
    echo ""
    echo "The same program as a web page (\`scripts/web.sh\`) against the baseline built as a"
    echo "page too, in headless chromium with its frame-rate limit lifted. \`bench/web_fps.js\`"
    echo "alternates the two pages in one browser session, answers \`10 10 SIZE\` and counts"
    echo "the frames drawn over ${seconds} s after $(web_fps warm_up_s) s of warm-up. The fps ratio is"
    echo "checkercube / baseline, taken in each pair, the median of $runs pair(s); the page"
    echo "rates beside it are medians for scale, at the load stated above."
    echo ""
    echo "| window (px) | fps ratio | page fps | baseline page fps |"
    echo "|---:|---:|---:|---:|"
    sed -n 's/^size=\([^ ]*\) checkercube_fps=\([^ ]*\) baseline_fps=\([^ ]*\) ratio=\([^ ]*\)$/| \1 | \4 | \2 | \3 |/p' \
        "$work/web.txt"
    echo ""
    echo "## The page over a long run"
    echo ""
    echo "\`bench/web_memory.js\` answers \`10 10 300\` in headless chromium and samples the page"
    echo "every ${long_run[3]} s for ${long_run[1]} s of spinning, each time after a garbage collection: the"
    echo "JS heap in use, and the top of the program's heap in its wasm memory (where a"
    echo "fresh 1 MiB block lands; the wasm memory is $(sed -n 's/^wasm_memory_kib=//p' "$work/web_memory.txt") KiB and cannot grow). Growth is"
    echo "the median of the last three samples less that of the first three."
    echo ""
    echo "| JS heap growth (KiB) | wasm heap growth (KiB) | frames drawn |"
    echo "|---:|---:|---:|"
    awk '/^t_s=/ { frames = $2 } /_growth_kib=/ { split($1, j, "="); split($2, w, "=") }
         END { sub(/^frames=/, "", frames); printf "| %s | %s | %s |\n", j[2], w[2], frames }' \
        "$work/web_memory.txt"
    echo ""
    awk -f bench/audit.awk "$work/audit.txt"
    echo ""
    echo "## Plot"
    echo ""
    echo "![checkercube's fps as a share of the baseline's, against window size](fps.png)"
    echo ""
    echo "$plot_note Every run's raw line is in"
    echo "[benchmarks-runs.txt](benchmarks-runs.txt)."
} >"$out/benchmarks.md"
{
    cat "$work/runs.txt"
    sed 's/^/where=audit /' "$work/audit.txt"
    sed -n 's/^prog=/where=browser prog=/p' "$work/web.txt"
    sed -n 's/^t_s=/where=browser_long_run t_s=/p' "$work/web_memory.txt"
} >"$out/benchmarks-runs.txt"

echo ""
sed -n '/^## Results/,/^## In the browser/p' "$out/benchmarks.md" | sed -n '/^|/p'
sed -n '/^## In the browser/,/^## The page over/p' "$out/benchmarks.md" | sed -n '/^|/p'
sed -n '/^## The page over/,/^## Per-frame/p' "$out/benchmarks.md" | sed -n '/^|/p'
sed -n '/^## Per-frame/,/^## Plot/p' "$out/benchmarks.md" | sed -n '/^|/p'
echo "report: $out/benchmarks.md, plot: $out/fps.png"
