#!/bin/sh
# Checks qvviews on the two samples: the sweep as one graph; the pattern split
# into three graphs in panes, its splitters, tab captions and settings
# stream; the same after tabs then panes, and on tabs. Each saved picture
# shows the graphs' colours inside their rectangles. The first graph is
# exported as an enhanced and a Windows metafile that outside readers read;
# the table view's text and workbook exports hold the same cells.
# Bad arguments answer 1, a file that does not load 2.
set -eu
QVVIEWS="$1"
SAMPLES="$2"
OUT="${3:-${TMPDIR:-/tmp}}/qvviews_check"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fail() { echo "FAIL: $*" >&2; exit 1; }
# The shared PNG reader of the tools' checks lies beside this script.
TOOLS_DIR=$(cd "$(dirname "$0")" && pwd)
export TOOLS_DIR PYTHONDONTWRITEBYTECODE=1
mkdir -p "$OUT"

# Every expected line must appear in the output as a whole line.
expect_lines() {
  output="$1"
  shift
  for want in "$@"; do
    echo "$output" | grep -qxF "$want" || fail "missing line '$want' in:
$output"
  done
}

# The width and height a PNG file's header gives, as "WxH".
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'
}

# pixels PNG MODE "L,T,R,B"...: per rectangle, "yes" when it holds a pixel of
# the first trace colour (MODE red) or of any colour that is not black, white
# nor grey (MODE colour), else "no".
pixels() {
  python3 - "$@" <<'PY'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from png_rows import read_png
path, mode, rects = sys.argv[1], sys.argv[2], sys.argv[3:]
width, height, bpp, rows = read_png(path)
for rect in rects:
    left, top, right, bottom = (int(v) for v in rect.split(","))
    found = False
    for y in range(max(top, 0), min(bottom, height)):
        row = rows[y]
        for x in range(max(left, 0), min(right, width)):
            r, g, b = row[x * bpp:x * bpp + 3]
            if (mode == "red" and (r, g, b) == (255, 0, 0)) or (mode == "colour" and not r == g == b):
                found = True
                break
        if found:
            break
    print("yes" if found else "no")
PY
}

# The rectangles of the "graph" lines of an output.
graph_rects() {
  echo "$1" | awk '$1 == "graph" { print $3 }'
}

sweep="$SAMPLES/dipole_sweep.rsp"
pattern="$SAMPLES/dipole_pattern.pat"

png="$OUT/sweep.png"
out="$("$QVVIEWS" "$sweep" "$png")" || fail "sweep: exit status $?"
expect_lines "$out" "graphs 1" "sources -1" "layout 0" \
  "graph 0 0,0,800,600 cache 798,598 valid 1 on self" "tabs 1"
[ "$(png_size "$png")" = "800x600" ] || fail "sweep picture size $(png_size "$png")"
[ "$(pixels "$png" red 0,0,800,600)" = "yes" ] || fail "sweep: no pixel of the first trace colour"

png="$OUT/pattern.png"
out="$("$QVVIEWS" "$pattern" "$png" --split --settings)" || fail "pattern: exit status $?"
three_panes="graph 0 0,0,400,300 cache 398,298 valid 1 on pane
graph 1 403,0,800,300 cache 395,298 valid 1 on pane
graph 2 0,303,800,600 cache 798,295 valid 1 on pane"
expect_lines "$out" "graphs 3" "sources 0,1,2" "layout 0" \
  "graph 0 0,0,400,300 cache 398,298 valid 1 on pane" \
  "graph 1 403,0,800,300 cache 395,298 valid 1 on pane" \
  "graph 2 0,303,800,600 cache 798,295 valid 1 on pane" \
  "splitter 0 400 0.500" "splitter 1 300 0.500" "tabs 2400|2450|2500"
settings="settings 02 02 02 08 00 00 00 00 00 00 00 00 02 02 02 04 00 00 00 3F 00 00 00 3F 02 03"
settings="$settings 02 05 02 58 06 00 00 00 0C 00 00 00 01 01 01 01"
echo "$out" | grep -q "^$settings" || fail "settings: $(echo "$out" | grep '^settings' | cut -c1-160)"
# shellcheck disable=SC2046
seen="$(pixels "$png" colour $(graph_rects "$out") | tr '\n' ' ')"
[ "$seen" = "yes yes yes " ] || fail "pattern: graphs without colour: $seen"

out="$("$QVVIEWS" "$pattern" "$OUT/tabs_panes.png" --split --layout tabs,panes)" ||
  fail "tabs,panes: exit status $?"
expect_lines "$out" "layout 1"
echo "$three_panes" | while IFS= read -r want; do expect_lines "$out" "$want"; done

png="$OUT/tabs.png"
out="$("$QVVIEWS" "$pattern" "$png" --split --layout tabs)" || fail "tabs: exit status $?"
expect_lines "$out" "layout 2"
[ "$(echo "$out" | grep -c '^graph .* on sheet$')" = 3 ] || fail "tabs: not every graph on a sheet:
$out"
# The sheet shown holds its graph's colours.
[ "$(pixels "$png" colour 0,0,800,600)" = "yes" ] || fail "tabs: the shown graph has no colour"

# The first graph exported as metafiles that outside readers convert, and
# a kind it does not write.
out="$("$QVVIEWS" "$sweep" "$OUT/export.png" --export "$OUT/g.emf")" || fail "export emf: exit status $?"
expect_lines "$out" "export 0"
emf2svg-conv -i "$OUT/g.emf" -o "$OUT/g_emf.svg" >/dev/null 2>&1 || fail "emf2svg-conv cannot read g.emf"
grep -q '<svg' "$OUT/g_emf.svg" || fail "no picture from g.emf"
out="$("$QVVIEWS" "$sweep" "$OUT/export.png" --export "$OUT/g.wmf")" || fail "export wmf: exit status $?"
expect_lines "$out" "export 0"
wmf2svg -o "$OUT/g_wmf.svg" "$OUT/g.wmf" >/dev/null 2>&1 || fail "wmf2svg cannot read g.wmf"
grep -q '<svg' "$OUT/g_wmf.svg" || fail "no picture from g.wmf"
rm -f "$OUT/g.gif"
out="$("$QVVIEWS" "$sweep" "$OUT/export.png" --export "$OUT/g.gif")" || fail "export gif: exit status $?"
expect_lines "$out" "export -1"
[ ! -e "$OUT/g.gif" ] || fail "a kind it does not write was written"

# The table view's export of the sweep: the workbook holds the CSV's cells
# (numbers by value) below a first row with the export header; a
# spreadsheet extension in another case is the same export.
rm -f "$OUT/t.csv" "$OUT/t.xls" "$OUT/t2.XLS"
out="$("$QVVIEWS" "$sweep" "$OUT/export.png" --export "$OUT/t.csv")" || fail "export csv: exit status $?"
expect_lines "$out" "export 0"
table_size="$(echo "$out" | grep '^table ')"
out="$("$QVVIEWS" "$sweep" "$OUT/export.png" --export "$OUT/t.xls")" || fail "export xls: exit status $?"
expect_lines "$out" "export 0" "$table_size"
out="$("$QVVIEWS" "$sweep" "$OUT/export.png" --export "$OUT/t2.XLS")" || fail "export XLS: exit status $?"
expect_lines "$out" "export 0"
/usr/bin/python3 - "$OUT/t.csv" "$OUT/t.xls" "$OUT/t2.XLS" <<'PY' || fail "the workbooks do not hold the table"
import csv, math, sys, openpyxl
class Number(float):
    # The text files hold the numbers as the table shows them, the
    # workbooks as the table holds them.
    def __eq__(self, other):
        return isinstance(other, float) and math.isclose(self, other, rel_tol=1e-5, abs_tol=1e-9)
    __hash__ = float.__hash__
def value(v):
    if v is None or v == "":
        return ""
    try:
        return Number(v)
    except (TypeError, ValueError):
        return str(v)
def trimmed(rows):
    rows = [[value(v) for v in row] for row in rows]
    for row in rows:
        while row and row[-1] == "":
            row.pop()
    while rows and not rows[-1]:
        rows.pop()
    return rows
with open(sys.argv[1], newline="", encoding="latin-1") as f:
    lines = list(csv.reader(f))
header, table = lines[0][0], trimmed(lines[1:])
assert header.startswith("File Name:        dipole_sweep.rsp"), header
assert len(table) > 100, len(table)
for path in sys.argv[2:]:
    ws = openpyxl.load_workbook(open(path, "rb")).active
    rows = list(ws.iter_rows(values_only=True))
    assert rows[0][0] == header.replace("\r\n", "\n"), (path, rows[0][0])
    assert ws["A1"].font.b and ws["A1"].font.name == "Courier New", path
    assert [str(r) for r in ws.merged_cells.ranges] == ["A1:%s1" % chr(64 + len(lines[1]))], path
    got = trimmed(rows[1:])
    assert got == table, (path, [(i, a, b) for i, (a, b) in enumerate(zip(got, table)) if a != b][:3])
print("workbooks hold the table")
PY

for bad in "" "$sweep" "$sweep $png --size 0x10" "$sweep $png --export" "$sweep $png --size 800" "$sweep $png --count x" \
  "$sweep $png --layout rows" "$sweep $png --layout" "$sweep $png --bogus"; do
  status=0
  # shellcheck disable=SC2086
  "$QVVIEWS" $bad >/dev/null 2>&1 || status=$?
  [ "$status" = 1 ] || fail "'$bad' answered $status, not 1"
done
status=0
"$QVVIEWS" "$OUT/absent.dat" "$png" >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "a missing file answered $status, not 2"
echo ok
