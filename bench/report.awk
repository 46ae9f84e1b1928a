# Summarises benchmark runs, one line each of key=value fields from bench_run
# plus prog=, size= and run=, into Markdown: medians and checkercube/baseline
# ratios only. Writes "size fps_checkercube fps_baseline" medians to the file
# named by datfile, for gnuplot's fit and plot.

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

function add(key, v)
{
    if (v == "" || v == "-")
        return
    vals[key] = (key in vals) ? vals[key] " " v : v
}

function pct(x)
{
    return sprintf(x < 0.1 && x > -0.1 ? "%.1f%%" : "%.0f%%", 100 * x)
}

function ratio(x)
{
    return sprintf(x >= 10 ? "%.0f×" : "%.2f×", x)
}

BEGIN {
    ncp = split("glutInit_begin glXQueryExtension glXQueryExtensionsString glutInit " \
                "glutCreateWindow glutAttachMenu glTexImage2D glutMainLoop first_swap_begin " \
                "first_swap", cp, " ")
    label[1] = "third answer written → `glutInit` entered"
    label[2] = "→ first `glXQueryExtension` returned"
    label[3] = "→ first `glXQueryExtensionsString` returned"
    label[4] = "→ `glutInit` returned"
    label[5] = "→ `glutCreateWindow` returned"
    label[6] = "→ `glutAttachMenu` returned"
    label[7] = "→ `glTexImage2D` returned"
    label[8] = "→ `glutMainLoop` entered"
    label[9] = "→ first `glXSwapBuffers` entered"
    label[10] = "→ first `glXSwapBuffers` returned"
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
    runs[p, s]++
    if (f["warm_swaps"] != "") {
        w = f["warm_swaps"] + 0
        if (!nwarm++ || w < warmLo)
            warmLo = w
        if (w > warmHi)
            warmHi = w
    }
    r = f["run"]
    if (r > maxRun)
        maxRun = r
    for (k = 1; k <= 3; k++)
        if (f[pairKey[k]] != "" && f[pairKey[k]] != "-")
            pair[p, s, r, k] = f[pairKey[k]]
    add(p SUBSEP s SUBSEP "fps", f["fps"])
    add(p SUBSEP s SUBSEP "first", f["first_swap_ms"])
    add(p SUBSEP s SUBSEP "rss", f["rss_kb"] / 1024)
    add(p SUBSEP "first", f["first_swap_ms"])
    # each phase runs from the previous checkpoint that this program passes
    prev = 0
    for (k = 1; k <= ncp; k++) {
        key = cp[k] "_ms"
        if ((key in f) && f[key] != "-") {
            add(p SUBSEP "phase" SUBSEP k, f[key] - prev)
            prev = f[key]
        }
    }
}

END {
    for (i = 1; i <= nsizes; i++)
        for (j = 1; j <= 2; j++) {
            p = progs[j]
            s = sizes[i]
            fps[p, s] = median(vals[p, s, "fps"])
            first[p, s] = median(vals[p, s, "first"])
            rss[p, s] = median(vals[p, s, "rss"])
        }
    for (i = 1; i <= nsizes; i++)
        for (r = 1; r <= maxRun; r++)
            for (k = 1; k <= 3; k++)
                if ((("checkercube", sizes[i], r, k) in pair) && (("baseline", sizes[i], r, k) in pair) && pair["baseline", sizes[i], r, k] > 0)
                {
                    q = pair["checkercube", sizes[i], r, k] / pair["baseline", sizes[i], r, k]
                    add("ratio" SUBSEP sizes[i] SUBSEP k, q)
                    add("ratio" SUBSEP "all" SUBSEP k, q)
                }
    for (i = 1; i <= nsizes; i++)
        for (k = 1; k <= 3; k++)
            pr[sizes[i], k] = median(vals["ratio", sizes[i], k])
    lo = sizes[1]
    hi = sizes[nsizes]

    print "## Results"
    print ""
    printf "Medians of %d alternated runs per program and size.\n\n", runs["checkercube", lo]
    print "| window (px) | checkercube fps | baseline fps | fps ratio | first frame, checkercube (ms) | first frame, baseline (ms) | first-frame ratio | peak RSS, checkercube (MiB) | peak RSS, baseline (MiB) | RSS ratio |"
    print "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    for (i = 1; i <= nsizes; i++) {
        s = sizes[i]
        printf "| %d | %.0f | %.0f | %.3f | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |\n", s,
               fps["checkercube", s], fps["baseline", s], pr[s, 1], first["checkercube", s],
               first["baseline", s], pr[s, 2], rss["checkercube", s], rss["baseline", s], pr[s, 3]
        printf "%d %.2f %.2f\n", s, fps["checkercube", s], fps["baseline", s] > datfile
    }
    print ""
    print "Ratios are checkercube / baseline, taken in each alternated pair of runs; the"
    print "table gives their median. The first frame is timed from the moment the"
    print "third answer is written to the program's terminal to the return of its first"
    if (nwarm)
        printf "`glXSwapBuffers`. The frame rate counts swaps after the first %s.\n",
               warmLo == warmHi ? warmLo : warmLo " to " warmHi
    else
        print "`glXSwapBuffers`."
    if (nsizes > 1) {
        printf "From %d to %d px (%.0f× the pixels) checkercube's median frame rate falls to\n",
               lo, hi, hi * hi / (lo * lo)
        printf "1/%.1f of its value and the baseline's to 1/%.1f.\n",
               fps["checkercube", lo] / fps["checkercube", hi], fps["baseline", lo] / fps["baseline", hi]
    }
    print ""

    print "## Start-up"
    print ""
    printf "Over all pairs of runs, checkercube's first frame takes %s as long after the\n", ratio(median(vals["ratio", "all", 2]))
    print "third answer as the baseline's (median). Each phase runs from the previous"
    print "checkpoint that the program passes; medians over all runs, shares of the"
    print "program's own median first-frame latency:"
    print ""
    fcc = median(vals["checkercube", "first"])
    fbase = median(vals["baseline", "first"])
    print "| phase | checkercube (ms) | share | baseline (ms) | share |"
    print "|---|---:|---:|---:|---:|"
    for (k = 1; k <= ncp; k++) {
        c = median(vals["checkercube", "phase", k])
        b = median(vals["baseline", "phase", k])
        printf "| %s | %s | %s | %s | %s |\n", label[k],
               c == "" ? "-" : sprintf("%.2f", c), c == "" ? "-" : pct(c / fcc),
               b == "" ? "-" : sprintf("%.2f", b), b == "" ? "-" : pct(b / fbase)
    }
    print ""

    print "## Memory"
    print ""
    rmin = 1e9
    rmax = 0
    for (i = 1; i <= nsizes; i++) {
        r = pr[sizes[i], 3]
        if (r < rmin)
            rmin = r
        if (r > rmax)
            rmax = r
    }
    printf "Peak resident memory (`ru_maxrss`) is %s the baseline's.\n",
           ratio(rmin) (ratio(rmax) == ratio(rmin) ? "" : " to " ratio(rmax))
    if (nsizes > 1)
        printf "From %d to %d px checkercube's median peak grows by %s and the baseline's by %s.\n",
               lo, hi, ratio(rss["checkercube", hi] / rss["checkercube", lo]), ratio(rss["baseline", hi] / rss["baseline", lo])
}
