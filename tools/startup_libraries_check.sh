#!/bin/sh
# Checks that the programs given start without the download library: it is
# loaded when the first download is asked for, so none of them may list it
# (or anything named after it) among the shared objects it needs.
# Usage: startup_libraries_check.sh PROGRAM...
set -eu
fail() { echo "FAIL: $*" >&2; exit 1; }
[ $# -gt 0 ] || fail "no program given"
for program in "$@"; do
  libraries="$(ldd "$program")" || fail "ldd $program: $libraries"
  # A listing without the C library is no listing: the check would prove nothing.
  echo "$libraries" | grep -q 'libc\.so' || fail "$program: ldd lists no C library: $libraries"
  if echo "$libraries" | grep -i 'libcurl'; then
    fail "$program needs the download library at start"
  fi
  echo "$program: $(echo "$libraries" | wc -l) shared objects, no download library"
done
