#!/bin/sh
# Checks qvbars' demonstration form: its lines in order, exactly, and the
# two pictures it saves.
set -eu
QVBARS="$1"
OUT="${2:-${TMPDIR:-/tmp}}/qvbars_form_check"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fail() { echo "FAIL: $*" >&2; exit 1; }

expected='bar Main menu dsTop row 0 col 0 0,0,640,26
bar Standard dsTop row 1 col 0 0,26,165,52
bar Format dsTop row 1 col 1 200,26,290,52
dock top 0,0,640,52
item Open 31,28,54,50
hover Open
hint none
hint Open (Ctrl+O) 42,59,118,78
click Open
clicked Open
click Bold
clicked Bold
down Bold 1
key Ctrl+O
clicked Open
key Alt
active Main menu File
key Right
active Main menu Edit
key Return
clicked Edit
active none
drag Standard 4,39 300,250
bar Standard dsNone 296,225,456,274 client 144x22
dblclick Standard 376,234
bar Standard dsTop row 1 col 0 0,26,165,52
drag Format 204,39 10,200
bar Format dsLeft row 0 col 0 0,156,27,243
dock left 0,52,27,400'

rm -rf "$OUT"
mkdir -p "$OUT"
status=0
out="$("$QVBARS" "$OUT")" || status=$?
if [ "$out" != "$expected" ]; then
  printf '%s\n' "$expected" >"$OUT/expected.txt"
  printf '%s\n' "$out" >"$OUT/actual.txt"
  fail "lines differ (status $status):
$(diff "$OUT/expected.txt" "$OUT/actual.txt" || true)"
fi
[ "$status" = 0 ] || fail "exit status $status"
[ -s "$OUT/floating.png" ] || fail "no floating.png"
[ -s "$OUT/form.png" ] || fail "no form.png"

# Without a folder it prints the same lines.
status=0
out="$(cd "$OUT" && "$QVBARS")" || status=$?
[ "$status" = 0 ] && [ "$out" = "$expected" ] || fail "without a folder: status $status"
echo ok
