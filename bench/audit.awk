# Summarises the frame audit of the two programs, one line each from
# tests/allocation/frame_audit.sh with prog= in front, into the report's section on
# per-frame work: allocations per frame, by where they were made.

{
    split("", f)
    split("", order)
    for (i = 1; i <= NF; i++) {
        eq = index($i, "=")
        if (eq > 0) {
            order[i] = substr($i, 1, eq - 1)
            f[order[i]] = substr($i, eq + 1)
        }
    }
    p = f["prog"]
    n = f["frames"]
    if (p == "checkercube") {
        frames = n
        warm = f["warm_swaps"]
        size = f["size"]
    }
    own[p] = f["allocs_own"] / n
    outside[p] = f["allocs_outside"] / n
    # the calls in the order of the lines, which frame_audit.sh sorts
    for (i = 1; i <= NF; i++)
        if (order[i] ~ /^alloc_in_/) {
            call = substr(order[i], length("alloc_in_") + 1)
            if (!(call in seen)) {
                seen[call] = 1
                calls[++ncalls] = call
            }
            inside[p, call] = f[order[i]] / n
        }
}

END {
    print "## Per-frame work"
    print ""
    printf "`tests/allocation/frame_audit.sh` preloads `tests/allocation/frame_audit.cpp` into each program at %d px\n", size
    printf "and counts every heap allocation in the process over %d frames after %d of\n", frames, warm
    print "warm-up: those made by the program's own code, those made inside each of its"
    print "calls into a library, and those made with none of its code on the stack."
    print ""
    print "| allocations per frame | checkercube | baseline |"
    print "|---|---:|---:|"
    printf "| by the program's own code | %.3f | %.3f |\n", own["checkercube"], own["baseline"]
    for (i = 1; i <= ncalls; i++)
        printf "| inside its call to `%s` | %.3f | %.3f |\n", calls[i],
               inside["checkercube", calls[i]], inside["baseline", calls[i]]
    printf "| with none of its code on the stack | %.3f | %.3f |\n", outside["checkercube"],
           outside["baseline"]
}
