#!/bin/sh
# Checks xdnd_drop on a real X server against a window of the window layer:
# the window's class and drop version, a drop of two files named relative to
# the working folder (one with a blank, a '%' and a non-ASCII letter) that
# arrives as their absolute names, a window that takes no files, which
# refuses the drop, and one that does not answer, which does not take it.
# usage (under an X server): xdnd_check.sh XDND_DROP XDND_TARGET
set -eu
DROP="$1"
TARGET="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/qv_xdnd.XXXXXX")
target=""
cleanup() {
  [ -z "$target" ] || kill "$target" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/sub/with blank"
cd "$work/sub"

# The drop tool waits for the window's title itself.
"$TARGET" "Drop Target" >"$work/target.out" 2>"$work/target.err" &
target=$!
out=$("$DROP" "Drop Target" a.dat "./with blank/../with blank/b %$(printf '\303\244').raw") ||
  fail "drop exit status $?: $out"
# Whether a bare window shows an icon is the window layer's choice; the
# program's own window is checked for one where the program is.
echo "$out" | sed -n 1p | grep -qx "class QuarvelViewer,QuarvelViewer icon [01] xdnd 5" ||
  fail "window: $out"
[ "$(echo "$out" | sed -n '2,$p')" = "drop accepted" ] || fail "drop: $out"
status=0
wait "$target" || status=$?
target=""
[ "$status" -eq 0 ] || fail "target exit status $status: $(cat "$work/target.out" "$work/target.err")"
[ "$(cat "$work/target.out")" = "ready
dropped $work/sub/a.dat
dropped $work/sub/with blank/b %$(printf '\303\244').raw" ] || fail "target: $(cat "$work/target.out")"

"$TARGET" "Closed Target" --refuse >"$work/refuse.out" 2>&1 &
target=$!
status=0
out=$("$DROP" "Closed Target" a.dat) || status=$?
[ "$status" -eq 1 ] || fail "refused drop exit status $status"
[ "$(echo "$out" | tail -n 1)" = "drop refused" ] || fail "refused drop: $out"
grep -q "^dropped" "$work/refuse.out" && fail "the refusing window got files"

# A program that does not answer (stopped here) does not take the drop: the
# tool gives up after its wait.
kill -STOP "$target"
status=0
out=$("$DROP" "Closed Target" a.dat) || status=$?
kill -CONT "$target"
[ "$status" -eq 1 ] || fail "unanswered drop exit status $status"
[ "$(echo "$out" | tail -n 1)" = "drop not taken" ] || fail "unanswered drop: $out"
echo ok
