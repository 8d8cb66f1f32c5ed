#!/bin/sh
# Checks the input of qvgrid's command scripts, run on the layer's virtual
# clock with the grid focused: usage: qvgrid_input_check.sh QVGRID OUT_DIR
# [PART...], the parts (all unless given):
#   delivery  a click moves the current cell, a drag of a column's line with
#             ColSizing sizes it, a comment shows its mark, and lines the
#             input commands cannot read are refused
#   typing    typed digits open the editor and Enter stores them; Up, F2,
#             Escape, the wheel and a column's auto-size
#   mouse     a drag selects, a Ctrl-click deselects but not the current
#             cell, a click on the current cell opens the editor, typing
#             fills it and Tab stores it and moves on
#   headings  a short click on a heading sorts, a long press moves the column
#   hint      a comment's hint shows over the cell after the hint pause
set -eu
QVGRID="$1"
OUT="${2:-${TMPDIR:-/tmp}}"
shift
[ $# -gt 0 ] && shift
PARTS="${*:-delivery typing mouse headings hint}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fail() { echo "FAIL: $*" >&2; exit 1; }
TOOLS_DIR=$(cd "$(dirname "$0")" && pwd)
export TOOLS_DIR PYTHONDONTWRITEBYTECODE=1
png="$OUT/qvgrid_input_check.png"
err="$OUT/qvgrid_input_check.err"

# Every line of the expected text must appear in the output as a whole line.
expect_lines() {
  out="$1"
  what="$2"
  while IFS= read -r want; do
    [ -z "$want" ] && continue
    printf '%s\n' "$out" | grep -qxF -- "$want" || fail "$what: missing '$want' in:
$out"
  done
}

run() {
  name="$1"
  shift
  printf '%s\n' "$SCRIPT" | "$QVGRID" "$png" "$@" --script - || fail "$name: exit status $?"
}

for part in $PARTS; do
  case "$part" in
  delivery)
    # A click moves the current cell; a drag of the line right of column 1
    # by 20 pixels widens it by 20; a comment shows its red mark at the
    # cell's top right.
    SCRIPT="$(printf '%s\n' 'click 3,2' 'options +ColSizing' 'drag @128,5 @148,5' 'width 1' \
      'cell 2,2 x' 'comment 2,2 Note')"
    out="$(run delivery --empty --rows 6 --cols 5 --rect 2,2)"
    expect_lines "$out" delivery <<'EOF'
width 1 84
EOF
    printf '%s\n' "$out" | grep -q '^step 1 click ok cur=3,2 ' || fail "delivery: click: $out"
    rect="$(printf '%s\n' "$out" | sed -n 's/^rect 2,2 //p')"
    [ -n "$rect" ] || fail "delivery: no rect line in $out"
    mark="$(python3 - "$png" "$rect" <<'PY'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from png_rows import read_png
width, height, bpp, rows = read_png(sys.argv[1])
left, top, right, bottom = (int(v) for v in sys.argv[2].split(","))
def at(x, y):
    return ",".join(str(v) for v in rows[y][x * bpp:x * bpp + 3])
# In the mark, and below it.
print(at(right - 2, top + 1), at(right - 2, top + 8))
PY
)" || fail "delivery: picture unreadable"
    [ "$mark" = "255,0,0 255,255,255" ] || fail "delivery: comment mark pixels: $mark"

    # Input lines the script cannot read: exit status 2 with the line named,
    # the lines before run. Each case: name, script, the line refused.
    while IFS='|' read -r name script line; do
      status=0
      out="$(printf 'cell 1,1 x\n%b\ncells 1,1,1,1\n' "$script" |
        "$QVGRID" "$png" --empty --rows 3 --cols 3 --script - 2>"$err")" || status=$?
      [ "$status" -eq 2 ] || fail "$name: exit status $status"
      grep -q "^qvgrid: stdin:$line: " "$err" || fail "$name: message $(cat "$err")"
      printf '%s\n' "$out" | grep -qx 'step 1 cell ok cur=1,1 sel=1,1,1,1 edit=-' ||
        fail "$name: the first line did not run: $out"
      if printf '%s\n' "$out" | grep -q '^cells'; then fail "$name: a line after the error ran"; fi
    done <<'EOF'
unknown key|key Ctrl+Bogus|2
key without name|key|2
untypable character|type a\\nb|2
unknown click flag|click 1,1 triple|2
repeated click flag|click 1,1 ctrl ctrl|2
double press|press 1,1 double|2
cell outside the grid|click 5,1|2
bad point|move @3|2
release without press|release 1,1|2
press twice|press 1,1\npress 1,2|3
hover while pressed|press 1,1\nhover 1,2|3
click while pressed|press 1,1\nclick 1,2|3
bad notch count|wheel down|2
negative wait|wait -1|2
comment outside the grid|comment 3,3 x|2
EOF
    status=0
    "$QVGRID" "$png" --script - --fill-thread 10 </dev/null >/dev/null 2>"$err" || status=$?
    [ "$status" -eq 2 ] || fail "script with a fill: exit status $status"
    ;;
  typing)
    SCRIPT="$(printf '%s\n' 'select 1,1,1,1' 'type 12' 'key Enter' 'cells 1,1,1,2' 'key Up' 'key F2' \
      'key Esc' 'wheel -2' 'autosize 3' 'width 3')"
    out="$(run typing --empty --rows 6 --cols 5)"
    expect_lines "$out" typing <<'EOF'
step 2 type ok cur=1,1 sel=1,1,1,1 edit="12"
step 3 key ok cur=1,2 sel=1,2,1,2 edit=-
cells 1: "12"
cells 2: ""
step 5 key ok cur=1,1 sel=1,1,1,1 edit=-
step 6 key ok cur=1,1 sel=1,1,1,1 edit="12"
step 7 key ok cur=1,1 sel=1,1,1,1 edit=-
step 8 wheel ok cur=1,3 sel=1,3,1,3 edit=-
step 9 autosize true cur=1,3 sel=1,3,1,3 edit=-
width 3 1
EOF
    ;;
  mouse)
    SCRIPT="$(printf '%s\n' 'drag 2,2 4,3' 'click 3,3 ctrl' 'click 2,2' 'type ab' 'key Tab' \
      'cells 1,2,4,2')"
    out="$(run mouse --empty --rows 6 --cols 5)"
    expect_lines "$out" mouse <<'EOF'
step 1 drag ok cur=2,2 sel=2,2,4,3 edit=-
step 2 click ok cur=2,2 sel=2,2,4,2;2,3,2,3;4,3,4,3 edit=-
step 3 click ok cur=2,2 sel=2,2,4,2;2,3,2,3;4,3,4,3 edit=""
step 4 type ok cur=2,2 sel=2,2,4,2;2,3,2,3;4,3,4,3 edit="ab"
step 5 key ok cur=3,2 sel=3,2,3,2 edit=-
cells 2: ""|"ab"|""|""
EOF
    ;;
  headings)
    SCRIPT="$(printf '%s\n' 'cell 1,1 3' 'cell 1,2 1' 'cell 1,3 2' 'cell 2,1 c' 'cell 2,2 a' \
      'cell 2,3 b' 'prop SortOnClick true' 'options +ColMoving' 'click 1,0' 'cells 1,1,3,3' \
      'press 1,0' 'wait 600' 'move 3,0' 'release 3,0' 'cells 1,1,3,3')"
    out="$(run headings --empty --rows 4 --cols 4)"
    expect_lines "$out" headings <<'EOF'
step 8 options 0x0E8F8EDF cur=1,1 sel=1,1,1,1 edit=-
EOF
    # The short click sorted; the long press moved column 1 to 3.
    printf '%s\n' "$out" | grep '^cells ' >"$OUT/qvgrid_input_check.cells"
    cat >"$OUT/qvgrid_input_check.want" <<'EOF'
cells 1: "1"|"a"|""
cells 2: "2"|"b"|""
cells 3: "3"|"c"|""
cells 1: "a"|""|"1"
cells 2: "b"|""|"2"
cells 3: "c"|""|"3"
EOF
    cmp -s "$OUT/qvgrid_input_check.cells" "$OUT/qvgrid_input_check.want" ||
      fail "headings: cells $(cat "$OUT/qvgrid_input_check.cells")"
    ;;
  hint)
    SCRIPT="$(printf '%s\n' 'cell 2,2 x' 'comment 2,2 Note' 'hover 2,2' 'wait 600' 'hint')"
    out="$(run hint --empty --rows 6 --cols 5 --rect 2,2)"
    rect="$(printf '%s\n' "$out" | sed -n 's/^rect 2,2 //p')"
    [ -n "$rect" ] || fail "hint: no rect line in $out"
    right="$(echo "$rect" | cut -d, -f3)"
    top="$(echo "$rect" | cut -d, -f2)"
    expect_lines "$out" hint <<EOF
hint "Note" $right,$((top - 26)) 159x101
EOF
    ;;
  *)
    fail "unknown part $part"
    ;;
  esac
done
echo ok
