#!/bin/sh
# Checks qvgrid's command scripts: formulas followed through a sort, a
# delete and a merge with find and replace between them; one value pasted
# into three cells and a border drawn into the saved picture; blocks pasted
# and copied, lines loaded, the whole grid copied and a cell cut; the
# clipboard's text with every escape, read back;
# selections of several rectangles, options, properties and structure edits;
# and the refusal of lines the script cannot read (exit status 2, the lines
# before them run).
set -eu
QVGRID="$1"
OUT="${2:-${TMPDIR:-/tmp}}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fail() { echo "FAIL: $*" >&2; exit 1; }
TOOLS_DIR=$(cd "$(dirname "$0")" && pwd)
export TOOLS_DIR PYTHONDONTWRITEBYTECODE=1
png="$OUT/qvgrid_script_check.png"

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

# Formulas follow a sort and a deleted row; find moves past the current
# cell, replace acts on it; a merge joins the row's texts.
out="$(printf '%s\n' 'cell 1,1 3' 'cell 1,2 1' 'cell 1,3 2' 'cell 2,1 c' 'cell 2,2 a' 'cell 2,3 b' \
  'cell 3,1 =B2*10' 'sort 1' 'cells 1,1,3,3' 'formula 3,3' 'select 1,1,1,1' 'find b' 'replace b x' \
  'deleterow 1' 'cells 1,1,3,2' 'formula 3,2' 'merge 1,1,2,1 rows -' 'cells 1,1,2,1' |
  "$QVGRID" "$png" --empty --rows 4 --cols 4 --formulas --script -)" || fail "formulas: exit status $?"
expect_lines "$out" formulas <<'EOF'
cells 1: "1"|"a"|""
cells 2: "2"|"b"|""
cells 3: "3"|"c"|"30"
formula 3,3 B4*10
step 12 find true cur=2,2 sel=2,2,2,2 edit=-
step 13 replace true cur=2,2 sel=2,2,2,2 edit=-
cells 1: "2"|"x"|""
cells 2: "3"|"c"|"30"
formula 3,2 B3*10
cells 1: "2-x"|+
EOF
# The deleted row's cells are gone from the grid's last row.
printf '%s\n' "$out" | grep -q '^grid cols=4 rows=3 ' || fail "formulas: counts: $out"

# One value pasted into three selected cells; a red border of width 2
# around 2,3 .. 3,4 shows left of the cell 2,3.
out="$(printf '%s\n' 'select 1,1,3,1' 'clip 5\r\n' 'paste' 'cells 1,1,3,1' 'border around 2,3,3,4 FF0000 2' |
  "$QVGRID" "$png" --empty --rows 6 --cols 5 --rect 2,3 --script -)" || fail "border: exit status $?"
expect_lines "$out" border <<'EOF'
step 3 paste true cur=1,1 sel=1,1,3,1 edit=-
cells 1: "5"|"5"|"5"
step 5 border true cur=1,1 sel=1,1,3,1 edit=-
EOF
rect="$(printf '%s\n' "$out" | sed -n 's/^rect 2,3 //p')"
[ -n "$rect" ] || fail "border: no rect line in $out"
pixels="$(python3 - "$png" "$rect" <<'PY'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from png_rows import read_png
width, height, bpp, rows = read_png(sys.argv[1])
left, top, right, bottom = (int(v) for v in sys.argv[2].split(","))
def at(x, y):
    return ",".join(str(v) for v in rows[y][x * bpp:x * bpp + 3])
# On the border, and inside the cell beside it (still white).
print(at(left - 1, (top + bottom) // 2), at(left + 4, (top + bottom) // 2))
PY
)" || fail "border: picture unreadable"
[ "$pixels" = "255,0,0 255,255,255" ] || fail "border pixels: $pixels"

# A block pasted at the current cell, copied back with its cells beside the
# text, and a quoted field with a line break pasted as one value.
out="$(printf '%s\n' 'select 2,2,2,2' 'clip 1\t2\r\n3\t4' 'paste' 'cells 1,1,4,3' 'select 2,2,3,3' \
  'copy' 'clipget' 'select 1,4,1,4' 'clip 1\t"a\nb"\n3\t4' 'paste' 'cells 1,4,2,5' |
  "$QVGRID" "$png" --empty --rows 6 --cols 5 --script -)" || fail "paste: exit status $?"
expect_lines "$out" paste <<'EOF'
step 3 paste true cur=2,2 sel=2,2,2,2 edit=-
cells 1: ""|""|""|""
cells 2: ""|"1"|"2"|""
cells 3: ""|"3"|"4"|""
step 6 copy true cur=2,2 sel=2,2,3,3 edit=-
clip cells,text "1\t2\r\n3\t4"
step 10 paste true cur=1,4 sel=1,4,1,4 edit=-
cells 4: "1"|"a\r\nb"
cells 5: "3"|"4"
EOF

# Lines loaded from the top-left position, the whole grid copied, a cut
# cell gone from the grid and on the clipboard.
out="$(printf '%s\n' 'load a\tb\nc\n' 'cells 0,0,1,1' 'copyall' 'clipget' 'cell 1,1 z' \
  'select 1,1,1,1' 'cut' 'cells 1,1,1,1' 'clipget' |
  "$QVGRID" "$png" --empty --rows 3 --cols 3 --script -)" || fail "load: exit status $?"
expect_lines "$out" load <<'EOF'
step 1 load true cur=1,1 sel=1,1,1,1 edit=-
cells 0: "a"|"b"
cells 1: "c"|""
step 3 copyall true cur=1,1 sel=1,1,1,1 edit=-
clip cells,text "a\tb\t\r\nc\t\t\r\n\t\t"
step 7 cut true cur=1,1 sel=1,1,1,1 edit=-
cells 1: ""
clip cells,text "z"
EOF

# The clipboard in memory: empty at the start, then another program's text
# with every escape and a character beyond ASCII, read back escaped.
out="$(printf '%s\n' 'clipget' 'clip a\tb\s"c"\\\0zα\r\n' 'clipget' |
  "$QVGRID" "$png" --empty --rows 3 --cols 3 --script -)" || fail "clip: exit status $?"
expect_lines "$out" clip <<'EOF'
clip -
step 2 clip ok cur=1,1 sel=1,1,1,1 edit=-
clip text "a\tb \"c\"\\\0zα\r\n"
EOF

# Selections of several rectangles, option names, properties, sizes,
# structure edits and the cells output's escapes and covered positions.
ctl="$(printf '\001')"
out="$(printf '%s\n' '# a comment, then a blank line' '' '  select 1,1,1,1' 'addselect 3,2,4,3' \
  'options -RangeSelect +rowsizing' 'options +RANGESELECT' 'prop SpreadsheetHeaders true' \
  "cell 1,1 a${ctl}b\\nc" 'cells 1,1,2,1' 'width 2' 'moverow 1 2' 'insertcol 1' 'cells 1,1,3,2' \
  'merge 1,1,1,2 cols ;' 'cells 1,1,1,2' 'sort 2' 'border none 1,1,2,2' 'formula 1,1' |
  "$QVGRID" "$png" --empty --rows 6 --cols 5 --script -)" || fail "edits: exit status $?"
expect_lines "$out" edits <<'EOF'
step 2 addselect true cur=3,2 sel=1,1,1,1;3,2,4,3 edit=-
step 3 options 0x0E8F8CCF cur=3,2 sel=1,1,1,1;3,2,4,3 edit=-
step 4 options 0x0E8F8CDF cur=3,2 sel=1,1,1,1;3,2,4,3 edit=-
cells 1: "a\x01b\r\nc"|""
width 2 64
step 9 moverow true cur=3,1 sel=3,1,4,1;1,2,1,2;3,3,4,3 edit=-
step 10 insertcol true cur=4,1 sel=4,1,5,1;2,2,2,2;4,3,5,3 edit=-
cells 1: ""|""|""
cells 2: ""|"a\x01b\r\nc"|""
step 12 merge true cur=4,1 sel=4,1,5,1;2,2,2,2;4,3,5,3 edit=-
cells 1: ""
cells 2: +
step 14 sort false cur=4,1 sel=4,1,5,1;2,2,2,2;4,3,5,3 edit=-
step 15 border false cur=4,1 sel=4,1,5,1;2,2,2,2;4,3,5,3 edit=-
formula 1,1 -
EOF

# ---- grid files and cell attributes ----
# A grid file written to a file and listed: the cell attributes the commands
# set, hidden lines with the sizes they hold, another export tag, a picture
# (a 2 x 1 bitmap: its type letter, transparency, colour and file image in
# hexadecimal) and a file that is no picture, then the counts before and
# after every object is freed.
ini="$OUT/qvgrid_script_check.ini"
bmp="$OUT/qvgrid_script_check.bmp"
python3 - "$bmp" <<'PY'
import struct, sys
# 2 x 1 pixels, 24 bits, the row padded to 4 bytes: blue, then red.
pixels = bytes([255, 0, 0, 0, 0, 255, 0, 0])
header = b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, 2, 1, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + info + pixels)
PY
rm -f "$ini"
out="$(printf '%s\n' 'cell 1,1 1.5' 'format 1,1 #,##0.00' 'check 2,1 1' 'hint 1,2 two\r\nlines' \
  'tag <br>' 'cell 3,1 a\r\nb' 'colwidth 2 90' 'hide col 2' 'rowheight 3 40' 'hide row 3' \
  "picture 1,3 $bmp" "picture 2,2 $ini.none" "saveini $ini" 'inilines' 'counts' 'reset' 'counts' |
  "$QVGRID" "$png" --empty --rows 5 --cols 5 --script - 2>/dev/null)" || fail "grid file: exit status $?"
expect_lines "$out" "grid file" <<'EOF'
step 3 check ok cur=1,1 sel=1,1,1,1 edit=-
step 11 picture true cur=1,1 sel=1,1,1,1 edit=-
step 12 picture false cur=1,1 sel=1,1,1,1 edit=-
step 13 saveini true cur=1,1 sel=1,1,1,1 edit=-
ini [Cell.CheckBox]
ini 2 1=2
ini [Cell.CheckBoxChecked]
ini [Cell.Format]
ini 1 1=#,##0.00
ini [Col.Visible]
ini 2=
ini 2=90
ini [Hint]
ini 3=40
ini [Row.Visible]
ini 3=
ini ExportTag=<br>
ini 1 1=005 1.50000000000000E+0000
ini 3 1=008a<br>b
step 14 inilines true cur=1,1 sel=1,1,1,1 edit=-
counts cols=4 rows=4 abscols=5 absrows=5 cells=5
step 16 reset true cur=1,1 sel=1,1,1,1 edit=-
counts cols=4 rows=4 abscols=4 absrows=4 cells=0
EOF
# The hint's line break is written as it is: the list's string holds it.
cr="$(printf '\r')"
printf '%s\n' "$out" | grep -q "^ini 1 2=two${cr}\$" || fail "grid file: the hint's first line"
printf '%s\n' "$out" | grep -qx 'lines' || fail "grid file: the hint's second line"
# The picture: B, not transparent, eight digits of colour, then the file
# image the bitmap writes, which begins with "BM".
printf '%s\n' "$out" | grep -q '^ini 1 4=B0[0-9A-F]\{8\}424D[0-9A-F]*$' ||
  fail "grid file: no picture line in $out"
# The file: the byte-order mark, the first section, every line in CR LF,
# as many lines as the list.
[ "$(head -c 18 "$ini" | od -An -tx1 | tr -d ' \n')" = "efbbbf5b43656c6c2e427574746f6e5d0d0a" ] ||
  fail "grid file: begins with $(head -c 18 "$ini" | od -An -tx1)"
[ "$(tr -cd '\n' <"$ini" | wc -c)" -eq "$(tr -cd '\r' <"$ini" | wc -c)" ] ||
  fail "grid file: a line without CR LF"
listed="$(printf '%s\n' "$out" | grep -c '^ini ')"
# The hint's second line is a line of the file of its own.
[ "$(tr -cd '\n' <"$ini" | wc -c)" -eq $((listed + 1)) ] || fail "grid file: line count"
# Commands of this block that the script cannot read: exit status 2.
while IFS='|' read -r name script; do
  status=0
  printf '%b\n' "$script" | "$QVGRID" "$png" --empty --rows 3 --cols 3 --script - >/dev/null 2>&1 ||
    status=$?
  [ "$status" -eq 2 ] || fail "$name: exit status $status"
done <<'EOF'
check state|check 1,1 2
hide what|hide cell 1
hide outside|hide col 3
format outside|format 3,1 0
saveini without file|saveini
counts argument|counts 1
EOF
# ---- end of grid files and cell attributes ----

# ---- grid file loading ----
# A grid saved as a grid file, listed, reset and loaded back: the sections
# in their order, the counts, values and formula as before.
ini="$OUT/qvgrid_script_check_f1.ini"
rm -f "$ini"
out="$(printf '%s\n' 'cell 1,1 1.5' 'cell 2,1 a\r\nb' 'cell 1,2 =A1*2' 'cell 3,3 x' "saveini $ini" \
  'inilines' 'reset' "loadini $ini" 'counts' 'cells 1,1,3,3' 'formula 1,2' |
  "$QVGRID" "$png" --empty --rows 4 --cols 4 --headers --formulas --script - 2>/dev/null)" ||
  fail "load: exit status $?"
expect_lines "$out" load <<'EOF'
step 5 saveini true cur=1,1 sel=1,1,1,1 edit=-
ini [Formula]
ini 1 2=A1*2
ini [Grid]
ini About=v3.4.4.9 GCC Linux
ini ExportTag=ZuroRovaTag
ini SpreadsheetHeaders=1
ini [Value]
ini 1 1=005 1.50000000000000E+0000
ini 2 1=008aZuroRovaTagb
ini 3 3=008x
step 8 loadini true cur=1,1 sel=1,1,1,1 edit=-
counts cols=4 rows=4 abscols=4 absrows=4 cells=4
cells 1: "1.5"|"a\r\nb"|""
cells 2: "3"|""|""
cells 3: ""|""|"x"
formula 1,2 A1*2
EOF
# The six sections in this order (a row grown for the line break adds
# RowHeights among them).
order="$(printf '%s\n' "$out" | sed -n 's/^ini \[\(.*\)\]$/\1/p' |
  grep -xE 'Formula|Grid|PrintFooter|PrintHeader|Value|Windows' | tr '\n' ' ')"
[ "$order" = "Formula Grid PrintFooter PrintHeader Value Windows " ] ||
  fail "load: the sections in the order '$order'"
[ "$(head -c 12 "$ini" | od -An -tx1 | tr -d ' \n')" = "efbbbf5b466f726d756c615d" ] ||
  fail "load: the file begins with $(head -c 12 "$ini" | od -An -tx1)"
# A file that fails leaves the grid as it was and answers false; a missing
# one answers false.
bad="$OUT/qvgrid_script_check_bad.ini"
printf '[Grid]\r\nAbout=v3.4.4.9 x\r\n[Value]\r\n9 9=008beyond\r\n' >"$bad"
out="$(printf '%s\n' 'cell 1,1 keep' "loadini $bad" "loadini $bad.none" 'cells 1,1,1,1' 'counts' |
  "$QVGRID" "$png" --empty --rows 3 --cols 3 --script - 2>&1)" || fail "bad load: exit status $?"
expect_lines "$out" "bad load" <<EOF
qvgrid: loadini: The file "$bad" cannot be opened: it names a column outside the grid's column count. The grid is unchanged.
step 2 loadini false cur=1,1 sel=1,1,1,1 edit=-
step 3 loadini false cur=1,1 sel=1,1,1,1 edit=-
cells 1: "keep"
counts cols=3 rows=3 abscols=3 absrows=3 cells=1
EOF
status=0
printf 'loadini\n' | "$QVGRID" "$png" --empty --script - >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "loadini without file: exit status $status"
# ---- end of grid file loading ----

# ---- text and picture exchange ----
# A grid written as CSV (UTF-8 behind its mark for the alpha), listed as
# lines (Windows-1252, "?" for the alpha) and read back after a reset.
csv="$OUT/qvgrid_script_check.csv"
rm -f "$csv"
out="$(printf '%s\n' 'cell 1,1 1234.5' 'format 1,1 #,##0.00' 'cell 2,1 a\nb' 'cell 3,1 say\s\"hi\"' \
  'check 1,2 1' 'cell 2,2 α' "savecsv $csv" 'strings' 'reset' "loadcsv $csv" 'cells 1,1,3,2' |
  "$QVGRID" "$png" --empty --rows 3 --cols 4 --headers --script - 2>/dev/null)" ||
  fail "csv: exit status $?"
expect_lines "$out" csv <<'EOF'
bytes 44
step 7 savecsv true cur=1,1 sel=1,1,1,1 edit=-
strings "1,234.50\ta\r\nb\tsay \"hi\""
strings "\t?\t"
step 8 strings true cur=1,1 sel=1,1,1,1 edit=-
step 10 loadcsv true cur=1,1 sel=1,1,1,1 edit=-
cells 1: "1234.5"|"a\r\nb"|"say \"hi\""
cells 2: "TRUE"|"α"|""
EOF
bytes="efbbbf22312c3233342e3530222c22610a62222c2273617920222268692222220d0a545255452c"
bytes="${bytes}ceb12c0d0a"
[ "$(od -An -tx1 "$csv" | tr -d ' \n')" = "$bytes" ] || fail "csv: the file holds $(od -An -tx1 "$csv")"

# Another program's file: a quote inside a field is a character, a quote
# that never closes is read again as text.
printf '5" screen,3\r\nx,"unclosed\r\ny,z\r\n' >"$csv"
out="$(printf '%s\n' "loadcsv $csv" 'cells 0,0,1,2' |
  "$QVGRID" "$png" --empty --rows 4 --cols 4 --script - 2>/dev/null)" || fail "quotes: exit status $?"
expect_lines "$out" quotes <<'EOF'
step 1 loadcsv true cur=1,1 sel=1,1,1,1 edit=-
cells 0: "5\" screen"|"3"
cells 1: "x"|"\"unclosed"
cells 2: "y"|"z"
EOF

# The German conventions: the semicolon separates, the decimal comma needs
# no quotes; tab-delimited text at offsets; a missing file; the picture of
# the grid as large as its PNG file.
tab="$OUT/qvgrid_script_check.tab"
pic="$OUT/qvgrid_script_check_bitmap.png"
printf 'p\tq\r\n' >"$tab"
rm -f "$pic"
out="$(printf '%s\n' 'cell 1,1 1,5' 'cell 2,1 x;y' "savecsv $csv" "loadtab $tab 2 2" 'cells 1,1,3,2' \
  "loadtab $tab.none" 'colwidth 1 100' "bitmap $pic" |
  "$QVGRID" "$png" --empty --rows 3 --cols 4 --locale de --script - 2>/dev/null)" ||
  fail "locale: exit status $?"
expect_lines "$out" locale <<'EOF'
bytes 23
cells 1: "1,5"|"x;y"|""
cells 2: ""|"p"|"q"
step 6 loadtab false cur=1,1 sel=1,1,1,1 edit=-
step 8 bitmap true cur=1,1 sel=1,1,1,1 edit=-
EOF
[ "$(od -An -c "$csv" | tr -d ' \n')" = ';;;\r\n;1,5;"x;y";\r\n;;;\r\n' ] ||
  fail "locale: the file holds $(od -An -c "$csv")"
size="$(printf '%s\n' "$out" | sed -n 's/^bitmap //p')"
png_size="$(python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(24)
print(*struct.unpack(">II", d[16:24]))' "$pic")"
[ "$size" = "$png_size" ] || fail "bitmap: the script says '$size', the file '$png_size'"
# Three columns of 64 pixels and one of 100, the 3-D border at the left.
case "$size" in "294 "*) ;; *) fail "bitmap: the size '$size'" ;; esac
# The picture of a grid loaded from its grid file, as large as its file.
ini="$OUT/qvgrid_script_check_text.ini"
rm -f "$pic" "$ini"
out="$(printf '%s\n' 'cell 1,1 1.5' 'cell 2,1 a\r\nb' 'cell 1,2 =A1*2' 'cell 3,3 x' "saveini $ini" \
  'reset' "loadini $ini" "bitmap $pic" |
  "$QVGRID" "$png" --empty --rows 4 --cols 4 --headers --formulas --script - 2>/dev/null)" ||
  fail "loaded bitmap: exit status $?"
expect_lines "$out" "loaded bitmap" <<'EOF'
step 7 loadini true cur=1,1 sel=1,1,1,1 edit=-
step 8 bitmap true cur=1,1 sel=1,1,1,1 edit=-
EOF
size="$(printf '%s\n' "$out" | sed -n 's/^bitmap //p')"
png_size="$(python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(24)
print(*struct.unpack(">II", d[16:24]))' "$pic")"
[ "$size" = "$png_size" ] || fail "loaded bitmap: the script says '$size', the file '$png_size'"
# Four columns of 64 pixels and the 3-D border at the left.
case "$size" in "258 "*) ;; *) fail "loaded bitmap: the size '$size'" ;; esac
# Commands of this block that the script cannot read: exit status 2.
while IFS='|' read -r name script; do
  status=0
  printf '%b\n' "$script" | "$QVGRID" "$png" --empty --rows 3 --cols 3 --script - >/dev/null 2>&1 ||
    status=$?
  [ "$status" -eq 2 ] || fail "$name: exit status $status"
done <<'EOF'
one offset|loadcsv x.csv 1
negative offset|loadtab x.txt -1 0
savecsv without file|savecsv
strings argument|strings 1
bitmap without file|bitmap
EOF
status=0
"$QVGRID" "$png" --locale fr --script - </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "unknown locale: exit status $status"
# ---- end of text and picture exchange ----

# ---- Export to a spreadsheet application ----
# Without a registered spreadsheet server the exports take the road of an
# application that cannot be obtained: its message, no progress, false and
# no file.
rm -f "$OUT/qvgrid_script_check.xlsx"
out="$(printf '%s\n' 'cell 1,1 1.5' 'servers off' 'stopafter 3' "xlsx $OUT/qvgrid_script_check.xlsx" 'excel' |
  "$QVGRID" "$png" --empty --rows 3 --cols 3 --script -)" || fail "xlsx: exit status $?"
expect_lines "$out" xlsx <<'EOF'
message Invalid class string
progress -
EOF
printf '%s\n' "$out" | grep -q '^step 4 xlsx false ' || fail "xlsx: $out"
printf '%s\n' "$out" | grep -q '^step 5 excel false ' || fail "excel: $out"
[ ! -e "$OUT/qvgrid_script_check.xlsx" ] || fail "xlsx: a file was written"

# With the servers registered (as at the start) the file is written and an
# outside reader finds the cells, the format, the comment, the formula, the
# merge and the frozen panes where the grid had them.
xlsx="$OUT/qvgrid_script_check_real.xlsx"
rm -f "$xlsx"
out="$(printf '%s\n' 'cell 1,1 1.5' 'format 1,1 0.000' 'cell 2,1 text' 'hint 2,1 note' \
  'cell 1,2 =B2*2' 'merge 1,3,2,3 rows' 'cell 1,3 wide' "xlsx $xlsx" |
  "$QVGRID" "$png" --empty --rows 4 --cols 4 --formulas --script -)" || fail "xlsx file: exit status $?"
printf '%s\n' "$out" | grep -q '^step 8 xlsx true ' || fail "xlsx file: $out"
read_back="$(/usr/bin/python3 - "$xlsx" <<'PY'
import sys
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(ws["B2"].value, ws["B2"].number_format, ws["C2"].value,
      ws["C2"].comment.text if ws["C2"].comment else None, ws["B3"].value,
      [str(r) for r in ws.merged_cells.ranges], ws["B4"].value, ws.freeze_panes)
PY
)" || fail "xlsx file: openpyxl cannot read $xlsx"
[ "$read_back" = "1.5 0.000 text note =B2*2 ['B4:C4'] wide B2" ] || fail "xlsx file: $read_back"
# ---- end of export to a spreadsheet application ----

# ---- Export to a word processor ----
# The same grid exported to a spreadsheet and a document, then, with the
# servers gone, to a spreadsheet again: 10 steps for each of the 4 table
# columns and 9 more; the document holds one table of 4 x 4 showing the
# number in its format; the last export writes nothing.
xlsx="$OUT/qvgrid_script_check_x.xlsx"
docx="$OUT/qvgrid_script_check_x.docx"
none="$OUT/qvgrid_script_check_y.xlsx"
rm -f "$xlsx" "$docx" "$none"
out="$(printf '%s\n' 'cell 1,1 1.5' 'format 1,1 0.000' 'cell 2,1 text' 'hint 2,1 note' \
  'cell 1,2 =B2*2' 'merge 1,3,2,3 rows' 'cell 1,3 wide' "xlsx $xlsx" "docx $docx" 'servers off' \
  "xlsx $none" |
  "$QVGRID" "$png" --empty --rows 4 --cols 4 --formulas --script -)" || fail "docx: exit status $?"
expect_lines "$out" docx <<'EOF'
progress 49/49
message Invalid class string
progress -
EOF
printf '%s\n' "$out" | grep -q '^step 8 xlsx true ' || fail "docx: $out"
printf '%s\n' "$out" | grep -q '^step 9 docx true ' || fail "docx: $out"
printf '%s\n' "$out" | grep -q '^step 11 xlsx false ' || fail "docx: $out"
[ ! -e "$none" ] || fail "docx: a spreadsheet was written without the servers"
read_back="$(/usr/bin/python3 - "$docx" <<'PY'
import sys
import docx
d = docx.Document(sys.argv[1])
t = d.tables[0]
print(len(d.tables), len(t.rows), len(t.columns), t.cell(1, 1).text,
      t.cell(3, 1)._tc is t.cell(3, 2)._tc, t.cell(3, 1).text)
PY
)" || fail "docx: python-docx cannot read $docx"
[ "$read_back" = "1 4 4 1.500 True wide" ] || fail "docx: $read_back"

# A stop at step 3 and a missing server: false, no document.
rm -f "$docx"
out="$(printf '%s\n' 'stopafter 3' "docx $docx" 'stopafter 0' 'servers off' 'word' 'wordclip' |
  "$QVGRID" "$png" --empty --rows 3 --cols 3 --script -)" || fail "word: exit status $?"
expect_lines "$out" word <<'EOF'
progress 3/39
message Invalid class string
progress -
EOF
printf '%s\n' "$out" | grep -q '^step 2 docx false ' || fail "word: $out"
printf '%s\n' "$out" | grep -q '^step 5 word false ' || fail "word: $out"
printf '%s\n' "$out" | grep -q '^step 6 wordclip false ' || fail "word: $out"
[ ! -e "$docx" ] || fail "word: a stopped export wrote a document"
rm -f "$xlsx"

# Shown: the document goes to the script's shell service as a temporary
# .docx; to the clipboard: the table's text.
out="$(printf '%s\n' 'cell 1,1 x' 'word' 'wordclip' 'clipget' |
  TMPDIR="$OUT" "$QVGRID" "$png" --empty --rows 3 --cols 3 --script -)" || fail "word: exit status $?"
printf '%s\n' "$out" | grep -q '^step 2 word true ' || fail "word: $out"
printf '%s\n' "$out" | grep -q '^step 3 wordclip true ' || fail "wordclip: $out"
expect_lines "$out" wordclip <<'EOF'
clip text "\t\t\r\n\tx\t\r\n\t\t\r\n"
EOF
shown="$(printf '%s\n' "$out" | sed -n 's/^opened //p')"
case "$shown" in
  "$OUT"/qv-document-*.docx) ;;
  *) fail "word: opened '$shown' in: $out" ;;
esac
read_back="$(/usr/bin/python3 -c 'import sys, docx; print(docx.Document(sys.argv[1]).tables[0].cell(1, 1).text)' "$shown")" ||
  fail "word: python-docx cannot read $shown"
[ "$read_back" = "x" ] || fail "word: $read_back"
rm -f "$shown"
# ---- end of export to a word processor ----
# ---- import from a spreadsheet file ----
# A workbook another program made comes into an empty grid: values, the
# number format, the formula recalculated, the merge and the frozen row.
made="$OUT/qvgrid_script_check_import.xlsx"
/usr/bin/python3 - "$made" <<'PY' || fail "import: openpyxl cannot write $made"
import sys
import openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws["A1"] = "Name"; ws["B1"] = "Value"; ws["A2"] = "x"
ws["B2"] = 1.5; ws["B2"].number_format = "0.000"
ws["B3"] = "=B2*2"
ws.merge_cells("C1:D1"); ws["C1"] = "merged"
ws.freeze_panes = "A2"
wb.save(sys.argv[1])
PY
out="$(printf '%s\n' "import $made" 'cells 0,0,3,2' |
  "$QVGRID" "$OUT/qvgrid_script_check_i.png" --empty --script -)" || fail "import: exit status $?"
expect_lines "$out" import <<'EOF'
cells 0: "Name"|"Value"|"merged"|+
cells 1: "x"|"1.500"|""|""
cells 2: ""|"3"|""|""
EOF
printf '%s\n' "$out" | grep -q '^step 1 import true ' || fail "import: $out"
# A step for each stored cell (A1, B1, C1, A2, B2, B3), not for each
# position of the used range, and three more.
printf '%s\n' "$out" | grep -q '^progress 9/9$' || fail "import progress: $out"
# No file: false, nothing asked.
out="$(printf '%s\n' "import $OUT/qvgrid_script_check_none.xlsx" |
  "$QVGRID" "$OUT/qvgrid_script_check_i.png" --empty --script -)" || fail "import none: exit status $?"
printf '%s\n' "$out" | grep -q '^step 1 import false ' || fail "import none: $out"
printf '%s\n' "$out" | grep -qx 'progress -' || fail "import none: $out"
rm -f "$made" "$OUT/qvgrid_script_check_i.png"
# ---- end of import from a spreadsheet file ----

# Lines the script cannot read: exit status 2 with the line named, the
# lines before run. Each case: name, script.
while IFS='|' read -r name script; do
  err="$OUT/qvgrid_script_check.err"
  status=0
  out="$(printf 'cell 1,1 x\n%b\ncells 1,1,1,1\n' "$script" |
    "$QVGRID" "$png" --empty --rows 3 --cols 3 --script - 2>"$err")" || status=$?
  [ "$status" -eq 2 ] || fail "$name: exit status $status"
  grep -q "^qvgrid: stdin:2: " "$err" || fail "$name: message $(cat "$err")"
  printf '%s\n' "$out" | grep -qx 'step 1 cell ok cur=1,1 sel=1,1,1,1 edit=-' ||
    fail "$name: the first line did not run: $out"
  if printf '%s\n' "$out" | grep -q '^cells'; then fail "$name: a line after the error ran"; fi
  if printf '%s\n' "$out" | grep -q '^grid '; then fail "$name: the picture was still saved"; fi
done <<'EOF'
unknown command|frobnicate 1
missing argument|cell 1,1
extra argument|width 1 2
bad position|current 1;1
negative index|deleterow -1
unknown escape|clip a\\q
lone backslash|clip a\\
unknown find flag|find a x
replace-all flag on find|find a a
unknown option|options +Bogus
unknown property|prop Bogus 1
bad Boolean|prop ShowHint maybe
bad colour|border around 1,1,1,1 GG0000 1
colour without width|border around 1,1,1,1 FF0000
unknown border|border diagonal 1,1,1,1
merge direction|merge 1,1,2,1 both
sort order|sort 1 up
outside the grid|cells 1,1,3,3
argument to copy|copy 1
load without text|load
EOF
status=0
"$QVGRID" "$png" --empty --script "$OUT/qvgrid_script_check.none" >/dev/null 2>"$err" || status=$?
[ "$status" -eq 2 ] && grep -q "cannot read" "$err" || fail "a missing script file: $status $(cat "$err")"
# ---- printing ----
# The sample grid printed to a PDF file fitted to one page: one A4 page.
pdf="$OUT/qvgrid_print_check.pdf"
rm -f "$pdf"
out="$(printf '%s\n' "printer pdf $pdf" 'fit 1 1' 'print' |
  "$QVGRID" "$png" --script -)" || fail "print: exit status $?"
expect_lines "$out" print <<'EOF'
printer PDF 4958x7017 600
step 3 print 1 cur=1,1 sel=1,1,1,1 edit=-
EOF
info="$(pdfinfo "$pdf")" || fail "print: pdfinfo cannot read $pdf"
printf '%s\n' "$info" | grep -q '^Pages: *1$' || fail "print: pages: $info"
printf '%s\n' "$info" | grep -q '^Page size: *595 x 842 pts' || fail "print: page size: $info"
# The cells print as text: pdftotext reads the sample's numbers.
text="$(pdftotext "$pdf" -)" || fail "print: pdftotext cannot read $pdf"
printf '%s\n' "$text" | grep -qF '0.02' || fail "print: no cell text 0.02 in: $text"

# Pages, ranges and settings: a page past the last prints nothing and
# writes no file; a range two pages tall; a bad range is refused.
rm -f "$pdf"
out="$(printf '%s\n' "printer pdf $pdf" 'printpage 9' 'header Head\sline' 'footer Foot' \
  'margins 0.1 0.1 0.1 0.1' 'printopts -PrintGridLines +RepeatFixedRows' 'color 1,1 FF0000' \
  'printrange 0,0,3,80' 'printrange 0,0,60,1' 'fit 0 1' 'printpage 1' |
  "$QVGRID" "$png" --empty --rows 81 --cols 4 --script -)" || fail "pages: exit status $?"
expect_lines "$out" pages <<'EOF'
step 2 printpage 0 cur=1,1 sel=1,1,1,1 edit=-
step 8 printrange 2 cur=1,1 sel=1,1,1,1 edit=-
step 9 printrange -1 cur=1,1 sel=1,1,1,1 edit=-
step 11 printpage 1 cur=1,1 sel=1,1,1,1 edit=-
EOF
info="$(pdfinfo "$pdf")" || fail "pages: pdfinfo cannot read $pdf"
printf '%s\n' "$info" | grep -q '^Pages: *1$' || fail "pages: the last document: $info"

# Print commands the script cannot read: exit status 2.
for script in 'printer lpt x.pdf' 'printopts +Bogus' 'margins 0.5 0 1 0' 'fit 256 0' \
  'color 1,1 red'; do
  status=0
  printf '%s\n' "$script" | "$QVGRID" "$png" --empty --rows 3 --cols 3 --script - \
    >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "$script: exit status $status"
done
# ---- end of printing ----
# ---- print preview ----
# The first printing script whole: printed, then its page previewed as an
# enhanced metafile that an outside reader converts.
pdf="$OUT/qvgrid_preview_check.pdf"
emf="$OUT/qvgrid_preview_check.emf"
rm -f "$pdf" "$emf"
out="$(printf '%s\n' "printer pdf $pdf" 'fit 1 1' 'print' "preview $emf" |
  "$QVGRID" "$png" --script -)" || fail "preview: exit status $?"
expect_lines "$out" preview <<'EOF'
printer PDF 4958x7017 600
step 3 print 1 cur=1,1 sel=1,1,1,1 edit=-
step 4 preview 1 cur=1,1 sel=1,1,1,1 edit=-
EOF
svg="$OUT/qvgrid_preview_check.svg"
emf2svg-conv -i "$emf" -o "$svg" >/dev/null 2>&1 || fail "preview: emf2svg-conv cannot read $emf"
grep -q 'CDATA\[[0-9]*0\.02\]' "$svg" || fail "preview: the cells' text is not in $emf"
rm -f "$svg"
# A page past the last is a white page with the count; a grid four pages
# wide previews every page over one another; neither prints a document.
rm -f "$pdf" "$emf"
out="$(printf '%s\n' "printer pdf $pdf" "preview $emf 9" "preview $emf -1" |
  "$QVGRID" "$png" --empty --rows 3 --cols 40 --script -)" || fail "preview pages: exit status $?"
expect_lines "$out" "preview pages" <<'EOF'
step 2 preview 4 cur=1,1 sel=1,1,1,1 edit=-
step 3 preview 4 cur=1,1 sel=1,1,1,1 edit=-
EOF
[ -s "$emf" ] || fail "preview: no file $emf"
[ ! -e "$pdf" ] || fail "preview: a document was printed"
# ---- end of print preview ----
echo ok
