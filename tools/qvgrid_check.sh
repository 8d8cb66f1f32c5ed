#!/bin/sh
# Checks qvgrid's outputs: the shown grid's counts, client area and scroll
# bars, cell rectangles, the order of a whole-grid repaint (fixed corner,
# fixed row, fixed column, then the cells row by row), the saved picture's
# size and colours at five points and in the 2000 style, the scroll bars
# after a jump to row 500, a worker's fill of a hidden grid and the refusal
# of bad arguments.
set -eu
QVGRID="$1"
OUT="${2:-${TMPDIR:-/tmp}}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fail() { echo "FAIL: $*" >&2; exit 1; }
# The shared PNG reader of the tools' checks lies beside this script.
TOOLS_DIR=$(cd "$(dirname "$0")" && pwd)
export TOOLS_DIR PYTHONDONTWRITEBYTECODE=1
line() { echo "$1" | grep "^$2" || true; }

# The width and height a PNG file's header gives, as "WxH".
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'
}

png="$OUT/qvgrid_check.png"
out="$("$QVGRID" "$png" --headers --select 3,3,5,5 --rect 4,4 --rect 8,8 --rect 8,0 --rect 4,0 --log)" ||
  fail "exit status $?"
echo "$out" | grep -qx "grid cols=50 rows=1000 top=1 left=1 client=780x580" || fail "grid: $out"
echo "$out" | grep -qx "vscroll 0 127 4 0" || fail "vscroll: $(line "$out" vscroll)"
echo "$out" | grep -qx "hscroll 0 127 27 0" || fail "hscroll: $(line "$out" hscroll)"
echo "$out" | grep -qx "rect 8,0 512,0,575,16" || fail "fixed rect: $(line "$out" 'rect 8,0')"
echo "$out" | grep -qx "rect 4,0 256,0,319,16" || fail "fixed rect: $(line "$out" 'rect 4,0')"
echo "$out" | grep -qx "rect 4,4 256,68,319,84" || fail "rect 4,4: $(line "$out" 'rect 4,4')"
echo "$out" | grep -qx "rect 8,8 512,136,575,152" || fail "rect 8,8: $(line "$out" 'rect 8,8')"

# The repaint's order: the fixed corner, the fixed row, the fixed column,
# then the scrolled cells row by row (12 columns and 34 rows show).
expected="drawcell 0,0"
c=1
while [ $c -le 12 ]; do expected="$expected $c,0"; c=$((c + 1)); done
r=1
while [ $r -le 34 ]; do expected="$expected 0,$r"; r=$((r + 1)); done
r=1
while [ $r -le 34 ]; do
  c=1
  while [ $c -le 12 ]; do expected="$expected $c,$r"; c=$((c + 1)); done
  r=$((r + 1))
done
echo "$out" | grep -qx "$expected" || fail "drawcell order: $(line "$out" drawcell | cut -c1-200)"
[ "$(png_size "$png")" = "780x580" ] || fail "picture size $(png_size "$png")"
# What the picture shows: a selected cell, a plain cell, its right grid line,
# a heading and the heading of a selected column.
pixels="$(python3 - "$png" <<'PY'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from png_rows import read_png
width, height, bpp, rows = read_png(sys.argv[1])
for x, y in ((259, 70), (515, 138), (575, 138), (515, 2), (259, 2)):
    print("%d,%d" % tuple(rows[y][x * bpp:x * bpp + 2]), rows[y][x * bpp + 2])
PY
)" || fail "picture unreadable"
expected_pixels="182,202 234
255,255 255
192,192 192
239,237 222
193,210 238"
[ "$pixels" = "$expected_pixels" ] || fail "pixels: $pixels"

# The 2000 style shows its own selection colour and heading background.
"$QVGRID" "$png" --headers --select 3,3,5,5 --style 2000 >/dev/null || fail "--style exit status $?"
pixels="$(python3 - "$png" <<'PY'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from png_rows import read_png
width, height, bpp, rows = read_png(sys.argv[1])
for x, y in ((259, 70), (515, 2)):
    print("%d,%d,%d" % tuple(rows[y][x * bpp:x * bpp + 3]))
PY
)" || fail "2000 style picture unreadable"
expected_pixels="169,178,202
212,208,200"
[ "$pixels" = "$expected_pixels" ] || fail "2000 style pixels: $pixels"

out="$("$QVGRID" "$png" --top 500)" || fail "--top exit status $?"
echo "$out" | grep -qx "grid cols=50 rows=1000 top=500 left=1 client=780x580" || fail "top: $out"
echo "$out" | grep -qx "vscroll 0 127 4 66" || fail "top vscroll: $(line "$out" vscroll)"

out="$("$QVGRID" "$png" --fill-thread 200000)" || fail "--fill-thread exit status $?"
echo "$out" | grep -q "^fill cells=200000 stall_ms=[0-9][0-9]*$" || fail "fill: $out"
echo "$out" | grep -q "^grid cols=50 rows=4083 " || fail "fill counts: $out"

for bad in "--rows 1" "--select 1,2,3" "--size 0x10" "--style 95" "--bogus"; do
  # shellcheck disable=SC2086
  if "$QVGRID" "$png" $bad >/dev/null 2>&1; then fail "accepted $bad"; fi
done
"$QVGRID" "$png" --rect 50,0 >/dev/null 2>&1 && fail "accepted a rectangle outside the grid"
echo ok
