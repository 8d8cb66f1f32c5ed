#!/bin/sh
# Checks the install rules: `cmake --install BUILD --prefix P` into an empty
# prefix gives exactly the program, its desktop file, its MIME description
# and the icons; the desktop file names P's program and passes
# desktop-file-validate; the MIME database built from P's description lists
# the globs, the header magic, the XML root and the parent type. A prefix
# holding blanks and a '%' gets an Exec line that still names the program.
# usage: install_check.sh CMAKE BUILD_DIR
set -eu
CMAKE="$1"
BUILD="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate update-mime-database; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done
work=$(mktemp -d "${TMPDIR:-/tmp}/qv_install.XXXXXX")
trap 'rm -rf "$work"' EXIT

install_into() {
  "$CMAKE" --install "$BUILD" --prefix "$1" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install --prefix $1 failed"; }
}

# The colour type and size a PNG file's header gives, as "WxH type".
png_header() {
  od -An -tu1 -j16 -N10 "$1" | awk '{ printf "%dx%d %d", $3 * 256 + $4, $7 * 256 + $8, $10 }'
}

prefix="$work/prefix"
mkdir "$prefix"
install_into "$prefix"

expected="bin/QuarvelViewer
share/applications/quarvel-viewer.desktop"
for size in 16 32 48 256; do
  expected="$expected
share/icons/hicolor/${size}x${size}/apps/quarvel-viewer.png
share/icons/hicolor/${size}x${size}/mimetypes/application-x-quarvel-data.png
share/icons/hicolor/${size}x${size}/mimetypes/application-x-quarvel-prmx.png"
done
expected="$expected
share/mime/packages/quarvel-viewer.xml"
expected=$(echo "$expected" | LC_ALL=C sort)
found=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$found" = "$expected" ] || fail "installed files:
$found"
[ -x "$prefix/bin/QuarvelViewer" ] || fail "the program is not executable"
for size in 16 32 48 256; do
  for icon in "$prefix/share/icons/hicolor/${size}x${size}"/*/*.png; do
    # Colour type 6: every icon has an alpha channel.
    [ "$(png_header "$icon")" = "${size}x${size} 6" ] || fail "$icon: $(png_header "$icon")"
  done
done

desktop="$prefix/share/applications/quarvel-viewer.desktop"
expected_desktop="[Desktop Entry]
Type=Application
Name=Quarvel File Viewer
Exec=$prefix/bin/QuarvelViewer %F
Icon=quarvel-viewer
Terminal=false
StartupNotify=false
StartupWMClass=QuarvelViewer
Categories=Science;Engineering;
MimeType=application/x-quarvel-data;application/x-quarvel-prmx;"
[ "$(cat "$desktop")" = "$expected_desktop" ] || fail "desktop file:
$(cat "$desktop")"
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"

# The database is built on a copy: the prefix keeps only what was installed.
mime="$work/mime"
cp -R "$prefix/share/mime" "$mime"
update-mime-database "$mime" >"$work/mime.log" 2>&1 || { cat "$work/mime.log" >&2; fail "update-mime-database"; }
for glob in raw rsp qvl pat; do
  grep -qx "50:application/x-quarvel-data:\*\.$glob" "$mime/globs2" || fail "no glob *.$glob: $(cat "$mime/globs2")"
done
grep -qx "50:application/x-quarvel-prmx:\*\.prmx" "$mime/globs2" || fail "no glob *.prmx"
[ "$(grep -c quarvel "$mime/globs2")" = 5 ] || fail "globs: $(cat "$mime/globs2")"
# The magic file is binary: a section header per type, then each match as
# ">OFFSET=" with the value's length in two bytes and its bytes.
magic=$(od -An -c "$mime/magic" | tr -d ' \n')
printf "%s\n" "$magic" | grep -qF '[80:application/x-quarvel-data]\n>0=\0021QuarvelDataFile\n' ||
  fail "no magic for the text header: $magic"
printf "%s\n" "$magic" | grep -qF '>0=\0030QuarvelBinaryDataFile\n' || fail "no magic for the binary header: $magic"
grep -qx "application/x-quarvel-prmx application/xml" "$mime/subclasses" || fail "subclasses: $(cat "$mime/subclasses")"
grep -qx " Quarvel application/x-quarvel-prmx" "$mime/XMLnamespaces" ||
  fail "XML root: $(cat "$mime/XMLnamespaces")"

# A prefix whose path needs quoting on the Exec line.
odd="$work/with blank %u"
mkdir "$odd"
install_into "$odd"
line=$(grep '^Exec=' "$odd/share/applications/quarvel-viewer.desktop")
[ "$line" = "Exec=\"$work/with blank %%u/bin/QuarvelViewer\" %F" ] || fail "quoted Exec: $line"
report=$(desktop-file-validate "$odd/share/applications/quarvel-viewer.desktop" 2>&1) ||
  fail "desktop-file-validate (quoted): $report"
echo ok
