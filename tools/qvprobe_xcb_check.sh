#!/bin/sh
# Every road into a running viewer on a real X server, with an empty settings
# folder and runtime folder of its own: qvprobe starts the viewer and waits
# for three children; a start without arguments ends at once; a start in a
# sub-folder hands ../a.dat and ../b.dat over; xdnd_drop drops c.dat on the
# main window as a file manager does, and finds the window's class, icon and
# drop version. The probe then reports the three children in that order,
# captioned with the absolute paths.
# usage (under an X server): qvprobe_xcb_check.sh QVPROBE QUARVELVIEWER XDND_DROP SAMPLES WORK
set -u
probe=$1 viewer=$2 drop=$3 samples=$4 work=$5/qvprobe_xcb_check
rm -rf "$work" && mkdir -p "$work/config" "$work/runtime" "$work/sub"
chmod 700 "$work/runtime"
export QV_CONFIG_DIR="$work/config" QV_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
fail=0
bad() { echo "FAIL: $*"; fail=1; }
for f in a b c; do cp "$samples/dipole_sweep.rsp" "$work/$f.dat"; done
cd "$work"

"$probe" --wait 3 --timeout 180 > probe.out 2> probe.err &
first=$!
i=0
while [ $i -lt 1200 ] && ! grep -qx ready probe.out; do sleep 0.1; i=$((i + 1)); done
grep -qx ready probe.out || bad "the probe's main window did not show: $(cat probe.out probe.err)"

timeout 60 "$viewer" > none.out 2>&1 || bad "start without arguments: exit status $?: $(cat none.out)"
( cd sub && timeout 60 "$viewer" ../a.dat ../b.dat ) > handover.out 2>&1 ||
    bad "hand-over of a.dat and b.dat: exit status $?: $(cat handover.out)"
out=$(timeout 60 "$drop" "Quarvel File Viewer" c.dat 2>&1) || bad "drop: exit status $?: $out"
echo "$out" | sed -n 1p | grep -qx "class QuarvelViewer,QuarvelViewer icon 1 xdnd 5" ||
    bad "drop window: $out"
[ "$(echo "$out" | sed -n '2,$p')" = "drop accepted" ] || bad "drop: $out"

wait $first || bad "probe exit status $?"
for line in "main Quarvel File Viewer children 3" "child 0 FileName:  $work/a.dat" \
    "child 1 FileName:  $work/b.dat" "child 2 FileName:  $work/c.dat"; do
    grep -qxF "$line" probe.out || bad "missing line: $line"
done
[ $fail -eq 0 ] || cat probe.out probe.err
exit $fail
