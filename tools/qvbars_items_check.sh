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

check() {
  name="$1"
  commands="$2"
  # $4: more arguments of qvbars (the locale).
  printf '%s\n' "$3" >"$OUT/$name.expected"
  status=0
  printf '%s\n' "$commands" | tr '|' '\n' | "$QVBARS" --form items ${4:-} >"$OUT/$name.out" 2>/dev/null ||
    status=$?
  if ! awk '
    FNR == NR {
      if (substr($0, 1, 2) == "> ") { k++; cmd[k] = $0; next }
      n[k]++; want[k, n[k]] = $0; next
    }
    substr($0, 1, 2) == "> " { b++; got[b] = $0; next }
    { lines[b, ++m[b]] = $0 }
    END {
      bad = 0
      for (i = 1; i <= k; i++) {
        if (got[i] != cmd[i]) { print "command " i ": " got[i] " is not " cmd[i]; bad = 1; continue }
        for (j = 1; j <= n[i]; j++) {
          w = want[i, j]; text = substr(w, 2); found = 0
          for (l = 1; l <= m[i]; l++) {
            if (substr(w, 1, 1) == "+" && lines[i, l] == text) found = 1
            if (substr(w, 1, 1) == "-" && substr(lines[i, l], 1, length(text)) == text) found = 1
          }
          if (substr(w, 1, 1) == "+" && !found) { print cmd[i] ": missing " text; bad = 1 }
          if (substr(w, 1, 1) == "-" && found) { print cmd[i] ": unwanted " text; bad = 1 }
        }
      }
      exit bad
    }' "$OUT/$name.expected" "$OUT/$name.out" >"$OUT/$name.diff"; then
    echo "FAIL: $name" >&2
    cat "$OUT/$name.diff" >&2
    failed=1
  elif [ "$status" != 0 ]; then
    echo "FAIL: $name: exit status $status" >&2
    failed=1
  fi
}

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
