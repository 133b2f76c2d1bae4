"""The benchmark's report: the lookup table's columns, written once for the
CSV and the Markdown, and the plots."""
import math

from running import machine, run

def plot(csv_path, png_path, title):
    # Columns of lookup.csv, counted from 1.
    col = {name: i + 1 for i, name in enumerate(CSV_COLUMNS)}
    last = "'< grep \",last,\" %s'" % csv_path
    script = f"""
set terminal pngcairo size 1400,620 font ',10' noenhanced
set output '{png_path}'
set datafile separator ','
set logscale xy
set format x '10^%L'
set xrange [4:*]
set autoscale xfixmax
set grid
set key top left box opaque
set multiplot layout 1,2 title "{title}"

set title 'In the process: one lookup of the last entry'
set xlabel 'entries in the store (log scale)'
set ylabel 'ms, median of 5 runs, warm cache (log scale)'
plot {last} using 1:{col['store_O3_ms']} with linespoints pt 7 ps 1.2 title 'LeggiString, -O3', \\
     '' using 1:{col['store_O2_ms']} with linespoints pt 4 ps 1.2 title 'LeggiString, -O2', \\
     '' using 1:{col['store_O3_crlf_ms']} with linespoints pt 6 ps 1.2 title 'LeggiString, -O3, the store with CR LF line ends', \\
     '' using 1:{col['line_scan_ms']} with linespoints pt 9 ps 1.2 title 'line-by-line scan (getline)', \\
     '' using 1:{col['read_loop_ms']} with linespoints pt 2 ps 1.2 dt 2 title 'read() loop over the file, 64 KiB blocks'

set title 'Whole processes: start, one lookup of the last entry, exit'
set ylabel 'ms, median of at least 5 runs, warm cache (log scale)'
plot {last} using 1:{col['lookup_process_ms']} with linespoints pt 7 ps 1.2 title 'store_lookup: one lookup on the store (-O3)', \\
     '' using 1:{col['grep_ms']} with linespoints pt 5 ps 1.2 title 'grep -F -x -m1 -A1', \\
     '' using 1:{col['wc_ms']} with linespoints pt 8 ps 1.2 title 'wc -l', \\
     '' using 1:{col['read_process_ms']} with linespoints pt 2 ps 1.2 dt 2 title 'read_loop: read() in 64 KiB blocks, a C process', \\
     '' using 1:{col['read_process_cxx_ms']} with linespoints pt 1 ps 1.2 dt 3 title 'read_loop_cxx: the same in a C++ process, the floor of store_lookup'
unset multiplot
"""
    run("gnuplot", input=script, text=True)


def cell(form):
    """A Markdown cell's text for a value: empty for a NaN (a CR LF figure
    on a row that has none)."""
    return lambda v: "" if isinstance(v, float) and math.isnan(v) else form % v


# The lookup table's columns, once for the CSV and the Markdown: the CSV's
# name, the Markdown's heading, how the CSV and the Markdown write a value.
LOOKUP_COLUMNS = [
    ("entries", "entries", "%d", cell("%d")),
    ("bytes", "MB", "%d", lambda v: "%.3f" % (v / 1e6)),
    ("position", "entry", "%s", cell("%s")),
    ("store_O3_ms", "LeggiString -O3", "%.4f", cell("%.4f")),
    ("store_O2_ms", "LeggiString -O2", "%.4f", cell("%.4f")),
    ("line_scan_ms", "line scan", "%.4f", cell("%.4f")),
    ("read_loop_ms", "read() loop", "%.4f", cell("%.4f")),
    ("lookup_process_ms", "lookup process", "%.4f", cell("%.2f")),
    ("grep_ms", "grep", "%.4f", cell("%.2f")),
    ("wc_ms", "wc -l", "%.4f", cell("%.2f")),
    ("read_process_ms", "read() process", "%.4f", cell("%.2f")),
    ("read_process_cxx_ms", "C++ read() process", "%.4f", cell("%.2f")),
    ("store_O3_over_read_loop", "-O3/read() loop", "%.4f", cell("%.3f")),
    ("process_over_read_process", "process/read() process", "%.4f", cell("%.3f")),
    ("process_over_read_process_cxx", "process/C++ read() process", "%.4f", cell("%.3f")),
    ("peak_rss_kib", "peak RSS KiB", "%d", cell("%d")),
    ("lookup_rss_kib", "added by the lookup", "%d", cell("%d")),
    ("store_O3_crlf_ms", "-O3, CR LF", "%.4f", cell("%.4f")),
    ("store_O3_crlf_over_read_loop", "CR LF/its read() loop", "%.4f", cell("%.3f")),
]
CSV_COLUMNS = [name for name, _, _, _ in LOOKUP_COLUMNS]


def write_csv(path, columns, rows):
    """Rows (dicts by the columns' CSV names) as a CSV file."""
    with open(path, "w") as f:
        f.write(",".join(name for name, _, _, _ in columns) + "\n")
        for row in rows:
            f.write(",".join(form % row[name] for name, _, form, _ in columns) + "\n")


def print_markdown(columns, rows):
    """The same rows as a Markdown table: text columns to the left."""
    print("| " + " | ".join(heading for _, heading, _, _ in columns) + " |")
    print("|" + "|".join("---" if form == "%s" else "---:" for _, _, form, _ in columns) + "|")
    for row in rows:
        print("| " + " | ".join(write(row[name]) for name, _, _, write in columns) + " |")


def plot_paths(csv_path, png_path, widths, name):
    lines = ", \\\n     ".join(
        "'%s' using 2:%d with linespoints pt %d ps 1.2 title '%d-byte vectors'" % (csv_path if k == 0 else "", k + 3,
                                                                                  (7, 5, 9)[k % 3], w)
        for k, w in enumerate(widths))
    script = f"""
set terminal pngcairo size 900,560 font ',10' noenhanced
set output '{png_path}'
set datafile separator ','
set key autotitle columnhead
set logscale x
set format x '10^%L'
set grid
set key top right box opaque
set title "filesTesto: the last name over a read() loop of the same file, in one process, {name}\\n{machine().replace('"', "'")}"
set xlabel 'store size, bytes (log scale)'
set ylabel 'lookup time / read() loop time, median of paired rounds'
set yrange [1:*]
plot {lines}
"""
    run("gnuplot", input=script, text=True)
