# Plots checkercube's frame rate as a fraction of the clear-and-swap
# baseline's against the window's size: the median of the ratios taken pair
# by pair, for the program on Xvfb and for the page in the browser.
#
# usage: gnuplot -c bench/fps.gp NATIVE WEB PLOT.png STACK
#   NATIVE, WEB: lines of "size fps_ratio"
#   STACK: the GL renderer that the programs ran on, for the legend

set terminal pngcairo size 800,520 font "sans,10"
set output ARG3
set title "checkercube's frame rate / the clear-and-swap baseline's"
set xlabel "window size (px, square)"
set ylabel "fps ratio (median of paired runs)"
set logscale x
set xrange [80:1200]
set yrange [0:*]
set xtics (100, 300, 500, 1000)
set grid
set key top right
plot ARG1 using 1:2 with linespoints pt 7 ps 1.3 lc rgb "#008b8b" title sprintf("program, %s on Xvfb", ARG4), \
     ARG2 using 1:2 with linespoints pt 5 ps 1.3 lc rgb "#808080" title "page, headless chromium"
