#!/bin/sh
# Checks qvbars --form items: seven scripts in the default "en" preset and
# one in "de", each in a fresh run, print
# their lines among their own. An expectation list names each command
# ("> COMMAND"), then the lines its output must hold ("+LINE") and the
# line beginnings it must not hold ("-BEGINNING"). Sizes count in the bar
# window's text height (the height of "0" in the bar font plus 6: 19 here).
set -eu
QVBARS="$1"
OUT="${2:-${TMPDIR:-/tmp}}/qvbars_items_check"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
rm -rf "$OUT"
mkdir -p "$OUT"
failed=0

FORM=items
# shellcheck source=qvbars_script_check.sh
. "$(dirname "$0")/qvbars_script_check.sh"

check controls 'controls Items' '> controls Items
+control Status 58,86 43x18
+control Big 101,75 31x40
+control Spin 132,85 60x19
+control Progress 192,86 163x18'

check spin 'click 184,88|key Return|press 184,88|wait 1000|release 184,88|key Return' '> click 184,88
+editing Spin 1
> key Return
+change Spin 1
> press 184,88
+editing Spin 2
> wait 1000
+editing Spin 8
> release 184,88
> key Return
+change Spin 8'

check date 'click 170,128|click 137,228' '> click 170,128
+drop Date 58,138 158x163
> click 137,228
+change Date Wed 12/24/2025'

check datetext 'setitem Date Text 1.2.2026|show Date|setitem Date Text abc|show Date' '> setitem Date Text 1.2.2026
> show Date
+item Date Fri 1/2/2026
> setitem Date Text abc
> show Date
+item Date'

check progress 'setitem Progress Position 95|step Progress|show Progress' '> setitem Progress Position 95
> step Progress
> show Progress
+item Progress 5'

MRU='mru Recent add a.raw|mru Recent add b.raw|mru Recent add c.raw|mru Recent add d.raw|mru Recent add b.raw'
MRU_LINES='> mru Recent add a.raw
> mru Recent add b.raw
> mru Recent add c.raw
> mru Recent add d.raw
> mru Recent add b.raw'

check mru "$MRU|show Recent" "$MRU_LINES
> show Recent
+item Recent b.raw|d.raw|c.raw"

check inplace "$MRU|click 71,61|items|key Down|key Down|key Down|key Down|key Right|items" "$MRU_LINES
> click 71,61
+menu File 58,71 86x112 top 0 sel -
> items
+items 1 b.raw,2 d.raw,3 c.raw,Options,|Exit
> key Down
> key Down
> key Down
> key Down
> key Right
+menu File 58,71 86x150 top 0 sel Options
> items
+items 1 b.raw,2 d.raw,3 c.raw,Options,Wrap,Bold,|Exit"

# The same texts in the "de" preset: its day names and short dates, weeks
# from Monday.
check datetext-de 'setitem Date Text 1.2.2026|show Date|setitem Date Text 24.12.2025|show Date' '> setitem Date Text 1.2.2026
> show Date
+item Date So 01.02.2026
> setitem Date Text 24.12.2025
> show Date
+item Date Mi 24.12.2025' '--locale de'

# A clear error for a command or an item it does not know.
status=0
printf 'show Nothing\n' | "$QVBARS" --form items >"$OUT/bad.out" 2>/dev/null || status=$?
if [ "$status" != 1 ] || ! grep -qx 'error no item Nothing' "$OUT/bad.out"; then
  echo "FAIL: an unknown item (status $status)" >&2
  failed=1
fi

[ "$failed" = 0 ] || exit 1
echo ok
