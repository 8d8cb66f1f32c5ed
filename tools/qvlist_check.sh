#!/bin/sh
# Checks qvlist's outputs: formatted text's plain text, size, anchor count and
# hit tests for an entity, a line break and two anchors on two lines, the
# saved picture; a GIF of three frames (written by qvgif) and a text file as
# pictures; the status bar's parts, anchor hits and clicks and its progress
# panel's fill; a list view driven by a script; and the refusal of bad
# arguments.
set -eu
QVLIST="$1"
OUT="${2:-${TMPDIR:-/tmp}}"
QVGIF="${3:-$(dirname "$QVLIST")/qvgif}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The output must be exactly these lines, in this order.
expect() {
  got="$1"
  shift
  want="$(printf '%s\n' "$@")"
  [ "$got" = "$want" ] || fail "expected:
$want
got:
$got"
}

out="$("$QVLIST" --html 'A&amp;B')" || fail "exit status $?"
expect "$out" 'plain A&&B' 'size 21 13' 'anchors 0'

out="$("$QVLIST" --html 'one<BR>two')" || fail "exit status $?"
expect "$out" 'plain one\rtwo' 'size 18 26' 'anchors 0'

png="$OUT/qvlist_check.png"
rm -f "$png"
out="$("$QVLIST" --html '<A HREF="a1">first</A><BR><A HREF="http://x.org/">second</A>' \
  --hit 3,5 --hit 3,18 --hit 100,5 "$png")" || fail "exit status $?"
expect "$out" 'plain first\rsecond' 'size 36 26' 'anchors 2' 'hit 3,5 a1 1' \
  'hit 3,18 http://x.org/ 2' 'hit 100,5 none'
[ -s "$png" ] || fail "no picture written"
size=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
[ "$size" = "300x100" ] || fail "picture size $size"

# Without word wrap a line longer than the bitmap stays one line.
out="$("$QVLIST" --html 'a b c d e f g h' --size 20x40 --nowrap)" || fail "exit status $?"
echo "$out" | grep -qx 'size [0-9]* 13' || fail "nowrap: $out"
out="$("$QVLIST" --html 'a b c d e f g h' --size 20x40)" || fail "exit status $?"
echo "$out" | grep -qx 'size [0-9]* 13' && fail "wrap: $out"

# A GIF89a of screen 40 x 30: frames (0, 0) 40 x 30 delay 20, (5, 5) 10 x 10
# delay 30, (20, 10) 8 x 6 delay 10.
gif="$OUT/qvlist_check.gif"
"$QVGIF" 40 30 0,0,40,30,20 5,5,10,10,30 20,10,8,6,10 >"$gif" || fail "qvgif exit status $?"
out="$("$QVLIST" --picture "$gif" --steps 10)" || fail "exit status $?"
expect "$out" 'empty 0' 'gif 1' 'frames 3' 'screen 40,30' 'size 40,30' \
  'frame 1 delay 20 at 0,0 40x30 picture 40x30' 'frame 2 delay 30 at 5,5 10x10 picture 10x10' \
  'frame 3 delay 10 at 20,10 8x6 picture 8x6' 'changes 4,7,8,10'
text="$OUT/qvlist_check.txt"
printf 'not a picture\n' >"$text"
out="$("$QVLIST" --picture "$text")" || fail "exit status $?"
expect "$out" 'empty 1' "refused Picture $text: Could not load image. Invalid format" 'gif 0' \
  'frames -1'

status=0
"$QVLIST" --picture "$gif" --steps x >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a bad step count gives status $status"

# The status bar: three parts from the panels' widths, anchors hit in the
# first panel only, a plain word to the program and mail to the shell.
png="$OUT/qvlist_status.png"
rm -f "$png"
out="$("$QVLIST" --status --panel 'html:150:<a href="home">home</a>' --panel 'progress:100:' \
  --panel 'html:100:<a href="mailto:a@b.org">mail</a>' --progress 0,200,50 \
  --hit 6,10 --hit 120,10 --click 6,10 --click 256,10 "$png")" || fail "exit status $?"
expect "$out" 'panel 0 html 0,2,150,19' 'panel 1 progress 152,2,250,19' \
  'panel 2 html 252,2,400,19' 'hit 6,10 home' 'hit 120,10 none' 'anchorclick home' \
  'open mailto:a@b.org'
[ -s "$png" ] || fail "no status picture written"
# The progress panel's inside (the part less its border and two pixels a
# side: 155 to 247) is filled a quarter, 23 of 92 pixels, in clHighlight
# (the layer's 0,120,215), from its left edge; the rest is not.
fill="$(python3 - "$(dirname "$0")" "$png" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from png_rows import read_png
width, height, bpp, rows = read_png(sys.argv[2])
row = rows[10]
lit = [x for x in range(155, 247) if tuple(row[x * bpp:x * bpp + 3]) == (0, 120, 215)]
print(len(lit), lit[0] if lit else -1, lit[-1] if lit else -1)
PY
)"
[ "$fill" = "23 155 177" ] || fail "progress fill (count first last): $fill"

# file:// is the program's anchor, never the shell's.
out="$("$QVLIST" --status --panel 'html:200:<a href="file:///etc/passwd">f</a>' --click 3,10)" ||
  fail "exit status $?"
expect "$out" 'panel 0 html 0,2,400,19' 'anchorclick file:///etc/passwd'

status=0
"$QVLIST" --status --panel 'bogus:10:x' >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a bad panel gives status $status"

status=0
"$QVLIST" --html x --hit 3 >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a bad point gives status $status"
status=0
"$QVLIST" --nomode >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "an unknown mode gives status $status"

# --base: a list view from a script; hits, a check box, the label editor
# the state lines and a click on a column's header.
out="$(printf '%s\n' 'column Trace 100' 'column Name 150' 'column Level 100' \
  'set checkboxes on' 'set rowselect on' 'row 1\tdipole\t-3' 'row 2\tpatch\t-10' \
  'row 3\thorn\t-1' 'click 8 20' 'click 60 40' 'hit 120 3' 'hit 300 40' 'hit 50 90' \
  'edit 0' 'type P1' 'key Return' 'state' 'set headers on' 'header 2' |
  "$QVLIST" --base "$OUT/qvlist_base.png")" ||
  fail "exit status $?"
expect "$out" 'hit 120,3 0 1' 'hit 300,40 2 2' 'hit 50,90 none' 'edited 0 P1' 'items P1,2,3' \
  'checked 1' 'selected 0' 'focused 0' 'order 0,1,2' 'widths 100,150,100' 'columnclick 2'
[ -s "$OUT/qvlist_base.png" ] || fail "no list picture written"

# A bad script line fails with a message.
if printf 'bogus\n' | "$QVLIST" --base >/dev/null 2>&1; then fail "bad script accepted"; fi

# Without a mode: the trace list of the graph settings dialog. A click at
# x <= 14 toggles a check box without selecting; hits name the cell's text;
# an exception is told and the script goes on.
out="$(printf '%s\n' 'column Trace 60' 'column Name 150' 'set checkboxes on' 'set subitemselect on' \
  'row 1\tdipole' 'row 2\t<FONT COLOR="clRed">patch</FONT>' 'row 3\t{|40' 'check 0 on' \
  'check 9 on' 'click 8 16' 'click 100 30' 'hit 100 30' 'hit 10 3' 'hit 100 60' 'state' |
  "$QVLIST" "$OUT/qvlist_traces.png")" ||
  fail "exit status $?"
tab="$(printf '\t')"
expect "$out" 'error List index out of bounds (9)' 'checkbox 1 1' 'cell 2 1' 'hit 100,30 2 1 {|40' \
  'hit 10,3 0 0 1' 'hit 100,60 none' "row 0${tab}1${tab}dipole" \
  "row 1${tab}2${tab}<FONT COLOR=\"clRed\">patch</FONT>" "row 2${tab}3${tab}{|40" 'checked 0,1' \
  'selected 2' 'current 2 1'
[ -s "$OUT/qvlist_traces.png" ] || fail "no trace list picture written"
status=0
printf 'bogus\n' | "$QVLIST" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a bad trace list line gives status $status"

# The trace list editing a name: a click makes the name cell current, F2
# asks OnCanEditCell and opens the editor on it, Return stores the typed
# text in the cell and keeps the caption.
out="$(printf '%s\n' 'column Trace 60' 'column Name 150' 'set checkboxes on' 'set rowselect on' \
  'set subitemedit on' 'set subitemselect on' 'set editcolumn 1' 'row 1\tdipole' \
  'row 2\t<FONT COLOR="clRed">patch</FONT>' 'row 3\t{|40' 'check 0 on' 'click 8 16' \
  'click 100 3' 'key F2' 'type monopole' 'key Return' 'hit 100 30' 'hit 100 60' 'state' |
  "$QVLIST" "$OUT/qvlist_edit.png")" ||
  fail "exit status $?"
expect "$out" 'checkbox 1 1' 'cell 0 1' 'canedit 0 1 1' 'edited 0 monopole' \
  'hit 100,30 2 1 {|40' 'hit 100,60 none' "row 0${tab}1${tab}monopole" \
  "row 1${tab}2${tab}<FONT COLOR=\"clRed\">patch</FONT>" "row 2${tab}3${tab}{|40" 'checked 0,1' \
  'selected 0' 'current 0 1'
[ -s "$OUT/qvlist_edit.png" ] || fail "no edited trace list picture written"
# Its picture: row 0 in the selection colour (the layer's clHighlight
# 0,120,215), red text in row 1's name cell, and row 2's progress cell framed
# in gray (128,128,128) and filled 40 % from its left in clSilver.
look="$(python3 - "$(dirname "$0")" "$OUT/qvlist_edit.png" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from png_rows import read_png
width, height, bpp, rows = read_png(sys.argv[2])
def px(x, y):
    return tuple(rows[y][x * bpp:x * bpp + 3])
name = range(60, 210)
selected = sum(px(x, y) == (0, 120, 215) for y in range(0, 13) for x in name)
red = sum(px(x, y) == (255, 0, 0) for y in range(13, 26) for x in name)
frame = [x for x in name if px(x, 32) == (128, 128, 128)]
left, right = frame[0], frame[-1]
run = 0
while px(left + 1 + run, 32) == (192, 192, 192):
    run += 1
inner = right - left - 1
print("selected" if selected > 1000 else "unselected", "red" if red > 20 else "no-red",
      "fill %d" % round(100.0 * run / inner) if inner > 0 else "no-frame")
PY
)"
[ "$look" = "selected red fill 40" ] || fail "trace list picture: $look"
# Column 0 refused: no editor, nothing edited.
out="$(printf '%s\n' 'column Trace 60' 'column Name 150' 'set subitemedit on' \
  'set editcolumn 1' 'row 1\tdipole' 'click 30 3' 'key F2' 'type x' 'key Return' 'state' |
  "$QVLIST")" || fail "exit status $?"
expect "$out" 'cell 0 0' 'canedit 0 0 0' "row 0${tab}1${tab}dipole" 'checked -' 'selected 0' \
  'current 0 0'

# Files: the list written in each form and read back; the office
# applications are missing, so their verbs tell the texts and the script
# goes on. Loading CSV adds rows; the line file and the stream replace them.
rm -f "$OUT"/qvlist_files.*
out="$(printf '%s\n' 'column Name 100' 'column Value 80 right' 'row beta\t10' 'row Alpha\t9' \
  "save csv $OUT/qvlist_files.csv" "save xml $OUT/qvlist_files.xml" \
  "save file $OUT/qvlist_files.lst" "save stream $OUT/qvlist_files.str" \
  "save xls $OUT/qvlist_files.xls" "save doc $OUT/qvlist_files.doc" \
  "load csv $OUT/qvlist_files.csv" 'state' "load file $OUT/qvlist_files.lst" 'state' \
  "load stream $OUT/qvlist_files.str" 'state' "load file $OUT/qvlist_files.none" |
  "$QVLIST")" || fail "exit status $?"
expect "$out" 'error Excel OLE server not found' 'error Word OLE server not found' \
  "row 0${tab}beta${tab}10" "row 1${tab}Alpha${tab}9" "row 2${tab}beta${tab}10" \
  "row 3${tab}Alpha${tab}9" 'checked -' 'selected -' 'current 0 0' \
  "row 0${tab}beta${tab}10" "row 1${tab}Alpha${tab}9" 'checked -' 'selected -' 'current 0 0' \
  "row 0${tab}beta${tab}10" "row 1${tab}Alpha${tab}9" 'checked -' 'selected -' 'current 0 0' \
  "error File $OUT/qvlist_files.none not found"
[ "$(od -An -c "$OUT/qvlist_files.csv" | tr -d ' \n')" = 'beta,10\r\nAlpha,9\r\n' ] ||
  fail "csv: $(od -c "$OUT/qvlist_files.csv")"
grep -q '^<value>9</value>' "$OUT/qvlist_files.xml" || fail "xml: $(cat "$OUT/qvlist_files.xml")"

# Sorting and the filter bar: a filter typed in the Value column's field
# reports the rows it matches; header clicks sort by each column's style,
# the sorted column again reverses, another column keeps the direction; the
# rows are written in their sorted order and printed on one page.
rm -f "$OUT/qvlist_sorted.pdf"
out="$(printf '%s\n' 'column Name 100' 'column Value 80 right' 'column Date 100' 'set headers on' \
  'set sortshow on' 'set filterbar on' 'style 1 numeric' 'style 2 eu' 'row beta\t10\t05-03-99' \
  'row Alpha\t9\t01-01-10' 'row gamma\t\t31-12-98' 'row delta\tx\t15-06-25' 'filter 1 >5' \
  'header 0' 'order' 'header 1' 'order' 'header 1' 'order' 'header 2' 'order' \
  "save csv $OUT/qvlist_sorted.csv" "save xls $OUT/qvlist_sorted.xls" \
  "print $OUT/qvlist_sorted.pdf" | "$QVLIST")" ||
  fail "exit status $?"
expect "$out" 'filter 1 >5 Alpha,delta' 'sorted 0 asc' 'order Alpha,beta,delta,gamma' \
  'sorted 1 asc' 'order gamma,Alpha,beta,delta' 'sorted 1 desc' 'order delta,beta,Alpha,gamma' \
  'sorted 2 desc' 'order delta,Alpha,beta,gamma' 'error Excel OLE server not found' 'printed 1'
[ "$(tr -d '\r' <"$OUT/qvlist_sorted.csv")" = "$(printf '%s\n' 'delta,x,15-06-25' 'Alpha,9,01-01-10' \
  'beta,10,05-03-99' 'gamma,,31-12-98')" ] || fail "sorted csv: $(cat "$OUT/qvlist_sorted.csv")"
pages="$(pdfinfo "$OUT/qvlist_sorted.pdf" | awk '/^Pages:/ { print $2 }')"
[ "$pages" = "1" ] || fail "sorted PDF pages: $pages"

# Printing the trace list to a PDF file: the captions and three rows on one
# page, as the printer and pdfinfo count it.
pdf="$OUT/qvlist_print.pdf"
rm -f "$pdf"
out="$(printf '%s\n' 'column Trace 60' 'column Name 150' 'row 1\tdipole' 'row 2\tpatch' \
  'row 3\thorn' "print $pdf" |
  "$QVLIST")" || fail "exit status $?"
expect "$out" 'printed 1'
[ -s "$pdf" ] || fail "no PDF written"
pages="$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')"
[ "$pages" = "1" ] || fail "PDF pages: $pages"
echo ok
