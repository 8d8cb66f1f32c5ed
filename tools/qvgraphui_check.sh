#!/bin/sh
# The Graph page driven by qvgraphui on the pattern sample, each run with an
# empty settings and runtime folder of its own (the tool makes them):
#   the toolbar switches type and mode, a zoom window and zoom extents, the
#   readout and its highlight, the settings dialog (its shows, a page, a
#   typed maximum, Ok), the hot corner and its level sliders, a spherical
#   cut, and the saved picture with colour in its plot;
#   a step it cannot do, in the window and in the dialog: exit 1;
#   a file that does not load: exit 2.
# usage: qvgraphui_check.sh QVGRAPHUI SAMPLES WORK TOOLS
set -u
tool=$1 samples=$2 work=$3/qvgraphui_check tools=$4
rm -rf "$work" && mkdir -p "$work"
fail=0
bad() { echo "FAIL: $*"; fail=1; }
export QT_QPA_PLATFORM=offscreen

# The lines a step printed, up to the next step.
block() { # FILE STEP
    awk -v s="> $2" '$0 == s { on = 1; next } /^> / { on = 0 } on' "$1"
}
expect() { # FILE STEP LINE
    block "$1" "$2" | grep -qxF -- "$3" || bad "after '$2': missing line: $3"
}
expect_part() { # FILE STEP TEXT: a line holding TEXT
    block "$1" "$2" | grep -qF -- "$3" || bad "after '$2': no line holding: $3"
}

out="$work/steps.out"
"$tool" "$samples/dipole_pattern.pat" "$work/graph.png" > "$out" 2> "$work/steps.err" <<'EOF'
press Cartesian
press Zoom Window
drag 201 201 501 401
press Zoom Extents
press Cursor Readout
move 430 123
click 430 123
wheel 430 123 -120
rclick 430 123
show alvTraces seReduceBy lbDimensionOrder
page tsScale
type edXMax 90
show edXMax chXMax
click bnOk
move 790 8
click 790 8
slider 0 +1
press Spherical
press XZ Cut
EOF
status=$?
[ $status -eq 0 ] || bad "steps: exit status $status"

expect "$out" start "graph type 3 mode 0 path 0,0 cache 798,598 x 0 180 y -40 5 traces 73 highlight -1 cuts 0,0,0 hot 0"
expect "$out" start "toolbar Panes/Tabs=off, Link Graph=off, |, Cartesian=up, Polar=up, Cartesian 3D=up, Spherical=down, |, Cursor Readout=up, Zoom=up, Pan=up, Zoom Window=up, Rotate/Zoom=up, Zoom Extents=up, |, XZ Cut=up, YZ Cut=up, XY Cut=up"
expect "$out" start "readout -"
expect "$out" start "sliders -"
for part in "Cartesian=down" "Spherical=up" "Rotate/Zoom=off" "XZ Cut=off, YZ Cut=off, XY Cut=off"; do
    expect_part "$out" "press Cartesian" "$part"
done
expect "$out" "drag 201 201 501 401" "graph type 0 mode 3 path 0,0 cache 798,598 x 33.5 107.6 y -26 -6 traces 73 highlight -1 cuts 0,0,0 hot 0"
expect_part "$out" "press Zoom Extents" " x 0 180 y -40 5 "
expect "$out" "move 430 123" 'readout Trace:  90°\r\nX = 90\r\n Y = 0.522251298329064'
for step in "click 430 123" "wheel 430 123 -120"; do
    expect "$out" "$step" "graph type 0 mode 4 path 0,0 cache 798,598 x 0 180 y -40 5 traces 73 highlight 18 cuts 0,0,0 hot 0"
done
expect "$out" "rclick 430 123" "dialog Graph Settings pages tsScale,tsLabels,tsTraces,tsDepth active tsTraces"
expect "$out" "show alvTraces seReduceBy lbDimensionOrder" "show alvTraces=Trace 19|90° seReduceBy=2 lbDimensionOrder=Frequency|Polarization|Phi Angle|Theta Angle"
expect "$out" "page tsScale" "dialog Graph Settings pages tsScale,tsLabels,tsTraces,tsDepth active tsScale"
expect "$out" "show edXMax chXMax" "show edXMax=90 chXMax=0"
expect "$out" "click bnOk" "graph type 0 mode 4 path 0,0 cache 798,598 x 0 90 y -40 5 traces 73 highlight -1 cuts 0,0,0 hot 0"
expect_part "$out" "move 790 8" " hot 1"
expect_part "$out" "click 790 8" " cache 714,598 "
expect "$out" "click 790 8" "sliders 2"
expect "$out" "click 790 8" "slider 0 0/2 Frequency  (MHz)|2400|2400|2500"
expect "$out" "click 790 8" "slider 1 0/1 Polarization|Theta|Theta|Phi"
expect_part "$out" "slider 0 +1" " path 1,0 "
expect "$out" "slider 0 +1" "slider 0 1/2 Frequency  (MHz)|2400|2450|2500"
expect "$out" "press Spherical" "graph type 3 mode 4 path 1,0 cache 714,598 x 0 90 y -40 5 traces 73 highlight -1 cuts 0,0,0 hot 0"
expect_part "$out" "press XZ Cut" " cuts 0,1,0 "
block "$out" "press XZ Cut" | grep -q "^toolbar .*XZ Cut=down, YZ Cut=up, XY Cut=up$" ||
    bad "after 'press XZ Cut': toolbar ending"
expect "$out" "press XZ Cut" "png 800 600"
# The plot area (the cache, inside the graph's frame) holds colour.
PYTHONPATH="$tools" python3 - "$work/graph.png" <<'EOF' || bad "picture: no colour in the plot area"
import sys
from png_rows import read_png
width, height, bpp, rows = read_png(sys.argv[1])
assert (width, height) == (800, 600), (width, height)
ink = 0
for y in range(1, 599):
    row = rows[y]
    for x in range(1, 715):
        r, g, b = row[x * bpp], row[x * bpp + 1], row[x * bpp + 2]
        if not (r == g == b):
            ink += 1
sys.exit(0 if ink > 1000 else 1)
EOF

# A step it cannot do, in the window and in a dialog (after a combo's item
# was picked there): exit 1 with the step.
out="$work/bad-step.out"
printf 'press Cartesian\npress Nothing Such\npress Polar\n' |
    "$tool" "$samples/dipole_pattern.pat" "$work/bad.png" > "$out" 2> /dev/null
status=$?
[ $status -eq 1 ] || bad "unknown button: exit status $status"
grep -qxF "error press Nothing Such" "$out" || bad "unknown button: no error line"
grep -qxF "> press Polar" "$out" && bad "unknown button: went on"
out="$work/bad-dialog.out"
printf 'rclick 430 123\npage ts3D\npick cbTop -Z\nshow cbTop\nclick bnNothing\n' |
    "$tool" "$samples/dipole_pattern.pat" "$work/bad.png" > "$out" 2> /dev/null
status=$?
[ $status -eq 1 ] || bad "unknown dialog control: exit status $status"
grep -qxF "show cbTop=-Z" "$out" || bad "pick: the combo's text"
grep -qxF "error click bnNothing" "$out" || bad "unknown dialog control: no error line"

# A file that does not load.
printf 'not a data file\r\n' > "$work/bad.raw"
printf 'press Cartesian\n' | "$tool" "$work/bad.raw" "$work/bad-file.png" > "$work/bad-file.out" 2> /dev/null
status=$?
[ $status -eq 2 ] || bad "bad file: exit status $status"
[ -e "$work/bad-file.png" ] && bad "bad file: a picture"

exit $fail
