#!/bin/sh
# Checks qvgrid's outputs: the shown grid's counts, client area and scroll
# bars, cell rectangles (fixed cells exactly; scrolled cells at the default
# column widths and one row height apart), the order of a whole-grid repaint
# (fixed corner, fixed row, fixed column, then the cells row by row), the
# scroll bars after a jump to row 500, a worker's fill of a hidden grid, the
# saved picture's size and the refusal of bad arguments.
set -eu
QVGRID="$1"
OUT="${2:-${TMPDIR:-/tmp}}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fail() { echo "FAIL: $*" >&2; exit 1; }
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
# Scrolled cells: the columns exactly, the rows one row height apart under
# the 17-pixel fixed row, each box one grid line short of the next.
set -- $(echo "$out" | sed -n 's/^rect 4,4 256,\([0-9]*\),319,\([0-9]*\)$/\1 \2/p')
[ $# -eq 2 ] || fail "rect 4,4: $(line "$out" 'rect 4,4')"
top4=$1
height=$(($2 - $1 + 1))
[ "$top4" -eq $((17 + 3 * height)) ] || fail "rect 4,4 below the fixed row: $top4 height $height"
echo "$out" | grep -qx "rect 8,8 512,$((17 + 7 * height)),575,$((16 + 8 * height))" ||
  fail "rect 8,8 at row height $height: $(line "$out" 'rect 8,8')"

# The repaint's order, built from the rows that fit under the fixed row.
rows=$(((580 - 17 + height - 1) / height))
expected="drawcell 0,0"
c=1
while [ $c -le 12 ]; do expected="$expected $c,0"; c=$((c + 1)); done
r=1
while [ $r -le $rows ]; do expected="$expected 0,$r"; r=$((r + 1)); done
r=1
while [ $r -le $rows ]; do
  c=1
  while [ $c -le 12 ]; do expected="$expected $c,$r"; c=$((c + 1)); done
  r=$((r + 1))
done
echo "$out" | grep -qx "$expected" || fail "drawcell order: $(line "$out" drawcell | cut -c1-200)"
[ "$(png_size "$png")" = "780x580" ] || fail "picture size $(png_size "$png")"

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
