#!/bin/sh
# Checks qvdialogs' outputs line by line, the pictures it saves and their
# sizes, that its configuration folder is gone afterwards and that it
# refuses bad arguments.
set -eu
QVDIALOGS="$1"
OUT="${2:-${TMPDIR:-/tmp}}/qvdialogs_check"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The width and height a PNG file's header gives, as "WxH".
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'
}

expected='synchronize 42 ui 1
posted 10000 last Row 9999
button Cancel kept 1
dsa shown 1 result 6
dsa shown 0 result 7
dsa stored Software\qvdialogs\DSADialogs\PROFOUTSIZE DontShow 1
exception Quarvel Exception 323x104
memo Stream read error
details Hide << 323x239
stack in TParameter::load().|in TDataFile::Load().
clipboard Stream read error : in TParameter::load(). : in TDataFile::Load().
escape Details >> 323x104
exception result 1
progress 134 199 134
progress cancel 1 open 1
about About Quarvel Viewer 389x391 [ Version 1.08.01 ]
splash 2000 open
splash 4000 open
splash 6000 freed
cursors 7 bitmap 32x32 at 15,15
label3d 330 5'

rm -rf "$OUT"
mkdir -p "$OUT/tmp"
# The configuration folder is made under TMPDIR as qvdialogs-XXXXXX: none
# there afterwards shows that it was removed.
status=0
out="$(TMPDIR="$OUT/tmp" "$QVDIALOGS" "$OUT")" || status=$?
[ "$out" = "$expected" ] || fail "output differs:
$(printf '%s\n' "$expected" > "$OUT/expected.txt"; printf '%s\n' "$out" > "$OUT/actual.txt"
  diff "$OUT/expected.txt" "$OUT/actual.txt" || true)"
[ "$status" -eq 0 ] || fail "exit status $status"
for left in "$OUT/tmp"/qvdialogs-*; do
  [ -e "$left" ] && fail "left behind: $left"
done
[ -f "$OUT/exception.png" ] || fail "no exception.png"
[ -f "$OUT/splash.png" ] || fail "no splash.png"
[ "$(png_size "$OUT/exception.png")" = "323x239" ] ||
  fail "exception.png is $(png_size "$OUT/exception.png")"
[ "$(png_size "$OUT/splash.png")" = "389x391" ] || fail "splash.png is $(png_size "$OUT/splash.png")"

# Without a folder it saves nothing and prints the same lines.
out="$(TMPDIR="$OUT/tmp" "$QVDIALOGS")" || fail "without OUT_DIR: exit status $?"
[ "$out" = "$expected" ] || fail "without OUT_DIR the output differs: $out"

for bad in "--help" "$OUT/none"; do
  if "$QVDIALOGS" "$bad" >/dev/null 2>&1; then fail "accepted $bad"; fi
done
if "$QVDIALOGS" "$OUT" extra >/dev/null 2>&1; then fail "accepted two arguments"; fi
echo ok
