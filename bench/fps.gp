# Fits a line through each program's median frame time against the window's
# pixel count, writes the fit's section of the benchmark report, and plots
# the medians with the fitted lines.
#
# Strings that hold backquotes are single-quoted: gnuplot runs a backquoted
# text in double quotes as a shell command.
#
# usage: gnuplot -c bench/fps.gp MEDIANS REPORT.md PLOT.png STACK
#   MEDIANS: lines of "size fps_checkercube fps_baseline", as report.awk writes them
#   STACK: what the programs ran on, for the plot's title

medians = ARG1
# a fit whose relative residuals have a larger standard deviation than this
# is called poor
poor = 0.10

px(s) = s * s / 1e6
ms(fps) = 1000 / fps
t_cc(x) = a_cc + b_cc * x
t_base(x) = a_base + b_base * x

stats medians using 1 nooutput
sizes = STATS_records

set print ARG2
print "## Frame time against window size"
print ""
if (sizes < 3) {
    print sprintf("A fit with a measure of its quality needs three sizes or more; this run has %d.", sizes)
    fitted = 0
} else {
    set fit quiet nolog errorvariables
    # the error of each median is taken as proportional to it: every size
    # counts by its relative error, not the largest window by its milliseconds
    a_cc = 0.1; b_cc = 1
    fit t_cc(x) medians using (px($1)):(ms($2)):(ms($2)) yerror via a_cc, b_cc
    sd_cc = FIT_STDFIT
    ndf = FIT_NDF
    stats medians using (abs(t_cc(px($1)) - ms($2)) / ms($2)) nooutput
    max_cc = STATS_max
    a_base = 0.1; b_base = 1
    fit t_base(x) medians using (px($1)):(ms($3)):(ms($3)) yerror via a_base, b_base
    sd_base = FIT_STDFIT
    stats medians using (abs(t_base(px($1)) - ms($3)) / ms($3)) nooutput
    max_base = STATS_max
    fitted = 1

    verdict(sd) = sd > poor ? "poor" : "good"
    row(name, a, a_err, b, b_err, sd, max) = \
        sprintf("| %s | %.3f ± %.3f | %.2f ± %.2f | %.1f%% | %.1f%% | %s |", \
                name, a, a_err, b, b_err, 100 * sd, 100 * max, verdict(sd))
    print 'gnuplot''s `fit` of the line t = a + b·P through the median frame time'
    print "t = 1000 / fps (ms) against the window's pixel count P (megapixels), each"
    print "median weighted by 1 / t², so that every size counts by its relative error."
    print "± are gnuplot's asymptotic standard errors. The residual standard deviation"
    print sprintf('is √(WSSR / ndf) over the relative residuals, ndf = %d (gnuplot''s `FIT_STDFIT`).', ndf)
    print ""
    print "| | a (ms) | b (ms per megapixel) | residual standard deviation | largest relative residual | fit |"
    print "|---|---:|---:|---:|---:|---|"
    print row("checkercube", a_cc, a_cc_err, b_cc, b_cc_err, sd_cc, max_cc)
    print row("baseline", a_base, a_base_err, b_base, b_base_err, sd_base, max_base)
    print ""
    print sprintf("A fit is called poor when its residual standard deviation exceeds %.0f%%.", 100 * poor)
    if (sd_cc > poor || sd_base > poor) {
        print "A poor fit's a and b are shown but not compared."
    } else {
        print sprintf("checkercube's a is %.2f× the baseline's and its b %.2f×.", \
                      a_cc / a_base, b_cc / b_base)
    }
}
set print

set terminal pngcairo size 800,520 font "sans,10"
set output ARG3
set title sprintf("checkercube and the clear-and-swap baseline: %s", ARG4)
set xlabel "window size (px, square)"
set ylabel "frames per second (median)"
set logscale xy
set xrange [80:1200]
set xtics (100, 300, 500, 1000)
set grid
set key top right
if (fitted) {
    plot medians using 1:3 with points pt 5 ps 1.3 lc rgb "#808080" title "baseline", \
         1000 / t_base(px(x)) with lines lc rgb "#808080" notitle, \
         medians using 1:2 with points pt 7 ps 1.3 lc rgb "#008b8b" title "checkercube", \
         1000 / t_cc(px(x)) with lines lc rgb "#008b8b" notitle
} else {
    plot medians using 1:3 with points pt 5 ps 1.3 lc rgb "#808080" title "baseline", \
         medians using 1:2 with points pt 7 ps 1.3 lc rgb "#008b8b" title "checkercube"
}
