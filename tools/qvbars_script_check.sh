#!/bin/sh
# The check of a qvbars form's scripts, sourced by the form's own check
# (which sets QVBARS, FORM, OUT and failed=0): `check NAME COMMANDS
# EXPECTED [ARGUMENTS]` runs the commands ("|" between them) in a fresh run
# of `qvbars --form FORM ARGUMENTS`. The expectation list names each command
# ("> COMMAND"), then the lines its output must hold ("+LINE"), the line
# beginnings it must hold ("^BEGINNING") and the line beginnings it must
# not hold ("-BEGINNING"); a failure is reported and sets failed=1.
#
# `file_holds NAME FILE EXPECTED`: the file holds the expected lines in
# their order, each "[SECTION]" line followed by its own expected lines
# before the next section begins.

check() {
  name="$1"
  commands="$2"
  # $4: more arguments of qvbars (the locale).
  printf '%s\n' "$3" >"$OUT/$name.expected"
  status=0
  printf '%s\n' "$commands" | tr '|' '\n' | "$QVBARS" --form "$FORM" ${4:-} >"$OUT/$name.out" 2>/dev/null ||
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
            if (substr(w, 1, 1) != "+" && substr(lines[i, l], 1, length(text)) == text) found = 1
          }
          if (substr(w, 1, 1) == "+" && !found) { print cmd[i] ": missing " text; bad = 1 }
          if (substr(w, 1, 1) == "^" && !found) { print cmd[i] ": no line begins " text; bad = 1 }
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

file_holds() {
  name="$1"
  printf '%s\n' "$3" >"$OUT/$name.expected"
  if [ ! -f "$2" ]; then
    echo "FAIL: $name: no file $2" >&2
    failed=1
    return
  fi
  if ! awk '
    FNR == NR { want[++n] = $0; next }
    { sub(/\r$/, "") }
    j < n && $0 == want[j + 1] { j++; next }
    # A section began before the expected lines of the last one were seen.
    j < n && substr($0, 1, 1) == "[" && j > 0 && substr(want[j + 1], 1, 1) != "[" {
      print "missing " want[j + 1] " before " $0; bad = 1; exit 1
    }
    END {
      if (bad) exit 1
      if (j < n) { print "missing " want[j + 1]; exit 1 }
    }' "$OUT/$name.expected" "$2" >"$OUT/$name.diff"; then
    echo "FAIL: $name" >&2
    cat "$OUT/$name.diff" >&2
    failed=1
  fi
}
