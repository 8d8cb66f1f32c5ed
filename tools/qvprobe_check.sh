#!/bin/sh
# The viewer's start watched by qvprobe and run for real, each check with
# an empty settings folder and runtime folder of its own:
#   the sweep sample: its child, pages, parameters, graph, filled table and
#   File menu, the times to the first painted graph and main window, the
#   graph's rectangle on the screen, the peak memory;
#   the pattern sample: the traces its graph draws, written to a file;
#   a text file bad.raw: the exception dialog, no child, the list entry;
#   a second start from a sub-folder hands ../a.dat to the running viewer,
#   which SIGTERM then ends, its ini file listing the absolute path;
#   no display: exit 1 with the line that says so.
# usage: qvprobe_check.sh QVPROBE QUARVELVIEWER SAMPLES WORK
set -u
probe=$1 viewer=$2 samples=$3 work=$4/qvprobe_check
rm -rf "$work" && mkdir -p "$work"
fail=0
bad() { echo "FAIL: $*"; fail=1; }

fresh() { # NAME: new folders, exported
    d="$work/$1"; mkdir -p "$d/config" "$d/runtime" "$d/sub"; chmod 700 "$d/runtime"
    export QV_CONFIG_DIR="$d/config" QV_RUNTIME_DIR="$d/runtime"
}
expect() { # FILE LINE
    grep -qxF "$2" "$1" || bad "missing line: $2"
}
expect_start() { # FILE TEXT: a line that begins with TEXT
    awk -v p="$2" 'index($0, p) == 1 { found = 1 } END { exit !found }' "$1" ||
        bad "no line beginning: $2"
}
tab=$(printf '\t')

export QT_QPA_PLATFORM=offscreen

fresh sweep
sweep="$samples/dipole_sweep.rsp"
"$probe" --page 1 --first-paint --graph-rect --peak-rss "$sweep" > "$d/out" 2>/dev/null ||
    bad "sweep: exit status"
expect "$d/out" "main Quarvel File Viewer children 1"
expect "$d/out" "child 0 FileName:  $sweep"
expect "$d/out" "pages 0 Parameters,Graph,Table active 1"
expect "$d/out" "parameters 0 Return Loss"
expect "$d/out" "menu-file &Open|&Close|-|/.../dipole_sweep.rsp|-|E&xit"
grep -q "^graph 0.0 type 0 valid 1 ink [1-9]" "$d/out" || bad "sweep: graph line"
expect "$d/out" "table 0 rows 204 cols 4 filling 0"
expect_start "$d/out" "table-row 0 1${tab}Frequency  (MHz)${tab}Return Loss  (dB)${tab}VSWR"
grep -qx "first-paint [1-9][0-9]* main [1-9][0-9]*" "$d/out" || bad "sweep: first-paint line"
# The graph's rectangle comes at its first paint, before the report, and
# its time is the first-paint line's.
rect=$(sed -n 's/^graph-rect \([0-9]*\) -\{0,1\}[0-9]* -\{0,1\}[0-9]* [1-9][0-9]* [1-9][0-9]*$/\1/p' "$d/out")
grep -q "^first-paint $rect main " "$d/out" || bad "sweep: graph-rect line"
[ "$(grep -n '^graph-rect ' "$d/out" | cut -d: -f1)" -lt "$(grep -n '^main ' "$d/out" | cut -d: -f1)" ] 2>/dev/null ||
    bad "sweep: graph-rect after the report"
grep -qx "peak-rss-kb [1-9][0-9]*" "$d/out" || bad "sweep: peak-rss-kb line"
grep -qx "peak-rss-phase \(start\|main-window\|ready\|report\|end\)" "$d/out" ||
    bad "sweep: peak-rss-phase line"
for phase in start main-window ready report end; do
    grep -qx "rss-kb $phase [1-9][0-9]* hwm [1-9][0-9]*" "$d/out" || bad "sweep: rss-kb $phase"
done

fresh pattern
# The traces the graph draws: one level of the sample's sliders, 73 cuts of
# 37 points, not the 438 of its whole array; the file holds their count and
# each one's count, X and Y: 4 + 73 x (4 + 37 x 16) bytes.
pattern="$samples/dipole_pattern.pat"
"$probe" --page 1 --traces "$d/traces.bin" "$pattern" > "$d/out" 2>/dev/null ||
    bad "pattern: exit status"
expect "$d/out" "traces 73"
[ "$(wc -c < "$d/traces.bin" 2>/dev/null)" = 43512 ] || bad "pattern: size of the traces file"
[ "$(od -An -tu4 -N8 "$d/traces.bin" 2>/dev/null | tr -s ' ')" = " 73 37" ] ||
    bad "pattern: counts in the traces file"

fresh bad
printf 'not a data file\r\n' > "$d/bad.raw"
"$probe" "$d/bad.raw" > "$d/out" 2>/dev/null || bad "bad.raw: exit status"
expect "$d/out" "dialog Quarvel Exception: Invalid File Type\\r\\nFileName:  $d/bad.raw"
expect "$d/out" "main Quarvel File Viewer children 0"
grep -q "^menu-file .*|/.../bad.raw|" "$d/out" || bad "bad.raw: not in the list"

fresh handover
cp "$sweep" "$d/a.dat"
"$viewer" > "$d/first.out" 2>&1 &
first=$!
i=0
while [ $i -lt 100 ] && ! ls "$d/runtime" | grep -q .; do sleep 0.1; i=$((i + 1)); done
sleep 1
( cd "$d/sub" && timeout 10 "$viewer" ../a.dat ) || bad "hand-over: second start"
i=0
while [ $i -lt 50 ] && [ -n "$(ls -A "$d/runtime/atoms" 2>/dev/null)" ]; do sleep 0.1; i=$((i + 1)); done
[ -z "$(ls -A "$d/runtime/atoms" 2>/dev/null)" ] || bad "hand-over: atoms left"
sleep 1
kill -TERM $first
wait $first || bad "hand-over: first instance's exit status"
grep -qF "File0=$d/a.dat|0" "$d/config/QuarvelViewer.ini" || bad "hand-over: ini file"

fresh nodisplay
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$viewer" x.dat 2>&1)
status=$?
[ $status -eq 1 ] || bad "no display: exit status $status"
[ "$out" = "QuarvelViewer: no display (set DISPLAY or WAYLAND_DISPLAY)" ] || bad "no display: $out"

exit $fail
