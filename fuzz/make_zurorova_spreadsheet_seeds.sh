#!/bin/sh
# Writes the seeds of fuzz_zurorova_spreadsheet: each seed is one byte that
# picks the name's ending (0 .xlsx, 1 .ods, 2 .xls) and a file: a workbook
# our writer exported from qvgrid, one openpyxl made (with a picture), the
# .ods and .xls fixtures, an .ods with cell styles and a picture, and each
# of them cut short.
# Usage: fuzz/make_zurorova_spreadsheet_seeds.sh BUILD/tools/qvgrid
set -eu
QVGRID="$1"
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS="$HERE/corpus/fuzz_zurorova_spreadsheet"
DATA="$HERE/../tests/data/office"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$CORPUS"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

printf '%s\n' 'cell 1,1 1.5' 'format 1,1 0.000' 'cell 2,1 text' 'hint 2,1 note' \
  'cell 1,2 =B2*2' 'merge 1,3,2,3 rows' 'cell 1,3 wide' "xlsx $WORK/ours.xlsx" |
  "$QVGRID" "$WORK/g.png" --empty --rows 4 --cols 4 --formulas --script - >/dev/null
/usr/bin/python3 - "$WORK/made.xlsx" <<'PY'
import sys, zlib, struct
import openpyxl
from openpyxl.drawing.image import Image
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
wb = openpyxl.Workbook()
ws = wb.active
ws["A1"] = "Name"; ws["B1"] = "Value"; ws["A2"] = "x"
ws["B2"] = 1.5; ws["B2"].number_format = "0.000"
ws["B3"] = "=B2*2"
ws.merge_cells("C1:D1"); ws["C1"] = "merged"
ws["A3"].font = Font(bold=True, color="FF0000")
ws["A3"] = "bold"
ws["B4"].fill = PatternFill("solid", fgColor="00FF00")
ws["C3"].border = Border(bottom=Side(style="medium", color="0000FF"))
ws["D3"].alignment = Alignment(horizontal="centerContinuous")
ws.freeze_panes = "B2"
def png():
    raw = b"".join(b"\0" + b"\xff\0\0" * 4 for _ in range(4))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
open(sys.argv[1] + ".png", "wb").write(png())
ws.add_image(Image(sys.argv[1] + ".png"), "B5")
wb.save(sys.argv[1])
PY

seed() { # name selector file [bytes]
  out="$CORPUS/$1"
  printf "\\$(printf '%03o' "$2")" >"$out"
  if [ $# -ge 4 ]; then head -c "$4" "$3" >>"$out"; else cat "$3" >>"$out"; fi
}
seed ours_xlsx 0 "$WORK/ours.xlsx"
seed made_xlsx 0 "$WORK/made.xlsx"
seed sample_ods 1 "$DATA/sample.ods"
seed sample_xls 2 "$DATA/sample.xls"
/usr/bin/python3 "$DATA/make_styled_ods.py" "$WORK/styled.ods"
seed styled_ods 1 "$WORK/styled.ods"
for f in ours_xlsx made_xlsx sample_ods sample_xls styled_ods; do
  size=$(($(wc -c <"$CORPUS/$f") - 1))
  sel=$(head -c 1 "$CORPUS/$f" | od -An -tu1 | tr -d ' ')
  tail -c +2 "$CORPUS/$f" >"$WORK/whole"
  seed "${f}_cut" "$sel" "$WORK/whole" $((size / 2))
done

# The files that cost a careless reader the most per byte, scaled down so
# that each passes what a file of its size may cost without being slow:
# cells at far corners, one long text in many cells, many texts, many
# cells, a sheet of blanks, and .ods repeats.
/usr/bin/python3 "$DATA/make_hostile_workbooks.py" "$WORK/hostile"
for f in corners_fan4096 corners_amj1024 long_text_1000_cells many_texts many_cells blank_sheet; do
  seed "hostile_$f" 0 "$WORK/hostile/$f.xlsx"
done
for f in repeat_cell repeat_to_cap; do
  seed "hostile_$f" 1 "$WORK/hostile/$f.ods"
done

# The .xls fixture declaring the largest area the format allows in its
# sheet's dimensions record: the reader answers every position of it.
/usr/bin/python3 - "$DATA/sample.xls" "$WORK/declared.xls" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"\x00\x02\x0e\x00")  # DIMENSIONS, 14 bytes
assert at >= 0
struct.pack_into("<IIHH", data, at + 4, 0, 65536, 0, 256)
open(sys.argv[2], "wb").write(data)
PY
seed xls_declared_area_full 2 "$WORK/declared.xls"
