#!/bin/sh
# Checks qvlist's outputs: formatted text's plain text, size, anchor count and
# hit tests for an entity, a line break and two anchors on two lines, the
# saved picture, a list view driven by a script, and the refusal of bad
# arguments.
set -eu
QVLIST="$1"
OUT="${2:-${TMPDIR:-/tmp}}"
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
echo ok
