#!/bin/sh
# Checks qvbars --model: its lines in order, exactly; the two pictures it
# saves and their sizes; and that it refuses bad arguments.
set -eu
QVBARS="$1"
OUT="${2:-${TMPDIR:-/tmp}}/qvbars_check"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The width and height a PNG file's header gives, as "WxH".
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'
}

expected='metrics bmsStandard arrow 9 button 23x22 grip 2,9 indent 2
metrics bmsEnhanced arrow 9 button 23x22 grip 1,6 indent 12
metrics bmsFlat arrow 8 button 23x22 grip 1,6 indent 8
metrics large arrow 19 button 39x38
metrics arrow-width 10 arrow 11
recent 95 20
recent 50 2
recent 0 1
recent 100 0
flat 250,250,250 240,240,255 161,178,222 172,255,255
error TqbBarManager should have as its Owner - TForm (TCustomForm)
error A Form should contain only a single TqbBarManager
textof File A&B End&
arrow 16x22 right 7 at 4,4
arrow 16x8 right 3
control TqbBarButton TqbBarButtonControl
control descendant none
categories B,C,A items 2,0,1
categories Default items 0
group error You cannot create recursive groups
group ivNever ivNever
hint-rule Save A&B
hint-rule Print now|Sends the page to the printer
hint-rule Printer
radio 1,0,0 0,1,0 0,1,0
edit 20 600 0
begin-group 0,1
click OnClickItem Open OnClick Open
click handled boom
hint 999 none
hint 1000 More Buttons 100,120,171,139
hint 10999 More Buttons
hint 11000 none
hint bottom 100,760,171,779
hint quick 729,120,800,139
hint wait none
glyph enabled 0,0,255
glyph greyed 85,85,85
glyph disabled 160,160,160 255,255,255
glyph lifted 0,0,255 160,160,160'

rm -rf "$OUT"
mkdir -p "$OUT"
status=0
out="$("$QVBARS" --model "$OUT")" || status=$?
if [ "$out" != "$expected" ]; then
  printf '%s\n' "$expected" >"$OUT/expected.txt"
  printf '%s\n' "$out" >"$OUT/actual.txt"
  fail "lines differ (status $status):
$(diff "$OUT/expected.txt" "$OUT/actual.txt" || true)"
fi
[ "$status" = 0 ] || fail "exit status $status"
[ -s "$OUT/hint.png" ] || fail "no hint.png"
[ "$(png_size "$OUT/glyphs.png")" = "92x22" ] || fail "glyphs.png is $(png_size "$OUT/glyphs.png")"

# Without a folder it prints the same lines and saves nothing.
status=0
out="$(cd "$OUT" && "$QVBARS" --model)" || status=$?
[ "$status" = 0 ] && [ "$out" = "$expected" ] || fail "without a folder: status $status"

for bad in "--model $OUT/absent" "--view" "--model $OUT extra" "--model -x" "$OUT extra"; do
  status=0
  # shellcheck disable=SC2086
  "$QVBARS" $bad >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "'$bad' answered $status, not 2"
done
echo ok
