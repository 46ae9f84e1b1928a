# Summarises benchmark runs, one line each of key=value fields from bench_run
# plus prog=, size= and run=, into Markdown: the medians of the
# checkercube/baseline ratios taken pair by pair, which are the report's
# figures, then the absolute medians under the load they were measured at
# (-v load=..., -v cpus=...). Writes "size fps_ratio" to the file named by
# datfile, for gnuplot's plot.

function median(list, n, a, i, j, t)
{
    n = split(list, a, " ")
    if (n == 0)
        return ""
    for (i = 2; i <= n; i++) {
        t = a[i] + 0
        for (j = i - 1; j >= 1 && a[j] + 0 > t; j--)
            a[j + 1] = a[j]
        a[j + 1] = t
    }
    return n % 2 ? a[(n + 1) / 2] + 0 : (a[n / 2] + a[n / 2 + 1]) / 2
}

# spread(LIST): "LOW–HIGH" of a list of numbers, or "" for none
function spread(list, n, a, i, lo, hi)
{
    n = split(list, a, " ")
    if (n == 0)
        return ""
    lo = hi = a[1] + 0
    for (i = 2; i <= n; i++) {
        if (a[i] + 0 < lo)
            lo = a[i] + 0
        if (a[i] + 0 > hi)
            hi = a[i] + 0
    }
    return sprintf("%.3g–%.3g", lo, hi)
}

function add(key, v)
{
    if (v == "" || v == "-")
        return
    vals[key] = (key in vals) ? vals[key] " " v : v
}

BEGIN {
    # ratios are taken run by run: the two runs of a pair follow each other
    # and share the machine's load of the moment
    split("fps first_swap_ms rss_kb", pairKey, " ")
    progs[1] = "checkercube"
    progs[2] = "baseline"
}

{
    split("", f)
    for (i = 1; i <= NF; i++) {
        eq = index($i, "=")
        if (eq > 0)
            f[substr($i, 1, eq - 1)] = substr($i, eq + 1)
    }
    p = f["prog"]
    s = f["size"] + 0
    if (!(s in seenSize)) {
        seenSize[s] = 1
        sizes[++nsizes] = s
    }
    if (f["warm_swaps"] != "")
        warm = f["warm_swaps"] + 0
    r = f["run"]
    if (r > maxRun)
        maxRun = r
    for (k = 1; k <= 3; k++)
        if (f[pairKey[k]] != "" && f[pairKey[k]] != "-")
            pair[p, s, r, k] = f[pairKey[k]]
    add(p SUBSEP s SUBSEP "fps", f["fps"])
    add(p SUBSEP s SUBSEP "first", f["first_swap_ms"])
    add(p SUBSEP s SUBSEP "rss", f["rss_kb"] / 1024)
}

END {
    for (i = 1; i <= nsizes; i++)
        for (r = 1; r <= maxRun; r++)
            for (k = 1; k <= 3; k++)
                if ((("checkercube", sizes[i], r, k) in pair) && (("baseline", sizes[i], r, k) in pair) && pair["baseline", sizes[i], r, k] > 0) {
                    q = pair["checkercube", sizes[i], r, k] / pair["baseline", sizes[i], r, k]
                    add("ratio" SUBSEP sizes[i] SUBSEP k, q)
                    npairs[sizes[i], k]++
                }

    print "## Results"
    print ""
    print "Each figure is checkercube's value divided by the baseline's in the same pair"
    print "of runs, the median over the pairs: the two runs of a pair follow each other"
    print "and share the machine's load of the moment, which the ratio cancels where the"
    print "absolute figures below do not. How far the pairs' fps ratios spread shows how"
    print "much of the machine's changing load the pairing did not cancel."
    print ""
    print "| window (px) | pairs | fps ratio | its range over the pairs | first-frame ratio | peak RSS ratio |"
    print "|---:|---:|---:|---:|---:|---:|"
    for (i = 1; i <= nsizes; i++) {
        s = sizes[i]
        fr = median(vals["ratio", s, 1])
        printf "| %d | %d | %.3f | %s | %.2f | %.2f |\n", s, npairs[s, 1], fr, spread(vals["ratio", s, 1]),
               median(vals["ratio", s, 2]), median(vals["ratio", s, 3])
        printf "%d %.4f\n", s, fr > datfile
    }
    print ""
    print "The frame rate counts the swaps after the first " warm "; the first frame is"
    print "timed from the moment the third answer is written to the program's terminal"
    print "to the return of its first `glXSwapBuffers`; peak RSS is `ru_maxrss`."
    print ""
    print "### Absolute medians, for scale"
    print ""
    printf "Measured on %s CPUs at a load average (1, 5, 15 min) of %s.\n", cpus, load
    print "They move with the load and the machine, and are not compared between runs."
    print ""
    print "| window (px) | checkercube fps | baseline fps | first frame, checkercube (ms) | first frame, baseline (ms) | peak RSS, checkercube (MiB) | peak RSS, baseline (MiB) |"
    print "|---:|---:|---:|---:|---:|---:|---:|"
    for (i = 1; i <= nsizes; i++) {
        s = sizes[i]
        printf "| %d | %.0f | %.0f | %.1f | %.1f | %.1f | %.1f |\n", s,
               median(vals["checkercube", s, "fps"]), median(vals["baseline", s, "fps"]),
               median(vals["checkercube", s, "first"]), median(vals["baseline", s, "first"]),
               median(vals["checkercube", s, "rss"]), median(vals["baseline", s, "rss"])
    }
}
