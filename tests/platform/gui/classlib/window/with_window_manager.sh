#!/bin/sh
# Runs a program on the X server of the caller (xvfb-run) with a stacking
# window manager beside it, as a desktop has one: the program itself waits
# until the manager says it runs. The manager ends with the program.
# usage (under an X server): with_window_manager.sh PROGRAM ARGS...
set -u
command -v openbox >/dev/null 2>&1 || { echo "FAIL: openbox is not installed" >&2; exit 1; }
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
QT_QPA_PLATFORM=xcb QV_WINDOW_MANAGER=openbox "$@"
status=$?
kill $manager 2>/dev/null
exit $status
