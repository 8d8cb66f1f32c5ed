#!/bin/sh
# Checks qvbars' MDI form: the frame's merged main menu and the children's
# own bars as children are made, maximised and restored, line for line;
# then that a bad command is refused with an error line and status 1.
set -eu
QVBARS="$1"
OUT="${2:-${TMPDIR:-/tmp}}/qvbars_mdi_check"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fail() { echo "FAIL: $*" >&2; exit 1; }

expected='> mdichild c1
frame File,Window
child c1 shown
> maximize c1
frame [system],File,Window,Document,Table
child c1 hidden
> mdichild c2
frame [system],File,Window,Document,Table
child c1 shown
child c2 hidden
> restore c2
frame File,Window
child c1 shown
child c2 shown'

rm -rf "$OUT"
mkdir -p "$OUT"
status=0
out="$(printf 'mdichild c1\nmaximize c1\nmdichild c2\nrestore c2\n' | "$QVBARS" --form mdi)" ||
  status=$?
if [ "$out" != "$expected" ]; then
  printf '%s\n' "$expected" >"$OUT/expected.txt"
  printf '%s\n' "$out" >"$OUT/actual.txt"
  fail "lines differ (status $status):
$(diff "$OUT/expected.txt" "$OUT/actual.txt" || true)"
fi
[ "$status" = 0 ] || fail "exit status $status"

# A child that does not exist and an unknown command: error lines, the
# script goes on, status 1.
status=0
out="$(printf 'maximize c9\nwiggle c1\nmdichild c1\n' | "$QVBARS" --form mdi)" || status=$?
expected='> maximize c9
error no child c9
> wiggle c1
error unknown command wiggle
> mdichild c1
frame File,Window
child c1 shown'
[ "$out" = "$expected" ] || fail "bad commands: $out"
[ "$status" = 1 ] || fail "bad commands: exit status $status"
echo ok
