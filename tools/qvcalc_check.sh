#!/bin/sh
# Checks qvcalc's outputs: precedence, normalised text, a syntax error, a
# 100,000-formula chain calculated when formulas are switched on, and a
# 20 x 20 block of left + up formulas following a change of its corner.
set -eu
QVCALC="$1"
TAB="$(printf '\t')"
fail() { echo "FAIL: $*" >&2; exit 1; }

out="$(printf 'eval 2^3^2\neval sum(1,  1.50)\neval PI*2\n' | "$QVCALC")"
echo "$out" | sed -n 1p | grep -qx "5${TAB}512${TAB}512${TAB}2^3^2" || fail "power: $out"
echo "$out" | sed -n 2p | grep -q "${TAB}SUM(1,  1.5)\$" || fail "normalised text: $out"
echo "$out" | sed -n 3p | grep -q "^10${TAB}#Syntax!${TAB}" || fail "syntax error: $out"

out="$(printf 'eval 1,5*2\neval SUM(1;2)\n' | "$QVCALC" --locale de)"
echo "$out" | sed -n 1p | grep -q "^5${TAB}3${TAB}3${TAB}" || fail "de decimals: $out"
echo "$out" | sed -n 2p | grep -q "^5${TAB}3${TAB}3${TAB}SUM(1;2)\$" || fail "de list separator: $out"

out="$( (echo 'spreadsheet off'
  n=100001
  while [ $n -ge 2 ]; do echo "set A$n =A$((n - 1))+1"; n=$((n - 1)); done
  echo 'set A1 d:1'; echo 'spreadsheet on'; echo 'get A100001') | "$QVCALC" --size 26x100001)"
echo "$out" | grep -q "^5${TAB}100001${TAB}" || fail "chain: $out"

cols="A B C D E F G H I J K L M N O P Q R S T"
out="$( (echo 'set A1 d:1'
  r=1
  while [ $r -le 20 ]; do
    prev=""
    for c in $cols; do
      if [ $r -eq 1 ] && [ "$c" = A ]; then prev=A; continue; fi
      f=""
      [ -n "$prev" ] && f="$prev$r"
      [ $r -gt 1 ] && f="${f:+$f+}$c$((r - 1))"
      echo "set $c$r =$f"
      prev=$c
    done
    r=$((r + 1))
  done
  echo 'get T20'; echo 'set A1 d:2'; echo 'get T20') | "$QVCALC")"
echo "$out" | sed -n 1p | grep -q "^5${TAB}35345263800${TAB}" || fail "lattice: $out"
echo "$out" | sed -n 2p | grep -q "^5${TAB}70690527600${TAB}" || fail "lattice change: $out"
echo ok
