#!/bin/sh
# Checks qvlist's outputs: formatted text's plain text, size, anchor count and
# hit tests for an entity, a line break and two anchors on two lines, the
# saved picture; a GIF of three frames (written by qvgif) and a text file as
# pictures; and the refusal of bad arguments.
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
expect "$out" 'empty 1' 'gif 0' 'frames -1'

status=0
"$QVLIST" --picture "$gif" --steps x >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a bad step count gives status $status"
status=0
"$QVLIST" --html x --hit 3 >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a bad point gives status $status"
status=0
"$QVLIST" --nomode >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "an unknown mode gives status $status"
echo ok
