#!/bin/sh
# Checks qvbars --form menus: eight scripts, each in a fresh run, print
# their lines among their own. An expectation list names each command
# ("> COMMAND"), then the lines its output must hold ("+LINE") and the
# line beginnings it must not hold ("-BEGINNING").
set -eu
QVBARS="$1"
OUT="${2:-${TMPDIR:-/tmp}}/qvbars_menus_check"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
rm -rf "$OUT"
mkdir -p "$OUT/config"
# The registry's file lives here, never beside the program.
export QV_CONFIG_DIR="$OUT/config"
failed=0

FORM=menus
# shellcheck source=qvbars_script_check.sh
. "$(dirname "$0")/qvbars_script_check.sh"

check keys 'click 71,61|key Down|key Down|key Return' '> click 71,61
+menu File 58,71 131x140 top 0 sel -
> key Down
> key Down
+menu File 58,71 131x140 top 0 sel Open...
> key Return
+clicked Open...
+menus none'

check submenu 'click 99,61|move 200,150|wait 399|wait 1' '> click 99,61
> move 200,150
+menu Edit 85,71 121x92 top 0 sel Insert
-menu Insert
> wait 399
+menu Edit 85,71 121x92 top 0 sel Insert
-menu Insert
> wait 1
+menu Insert 203,138 87x44 top 0 sel -'

check context 'rclick 740,740|key Escape' '> rclick 740,740
+menu Context 679,677 121x63 top 0 sel -
> key Escape
+menus none'

check scroll 'popup Long 300,100|move 340,780|wait 400' '> popup Long 300,100
> move 340,780
+menu Long 300,0 86x800 top 0 sel -
> wait 400
+menu Long 300,0 86x800 top 4 sel Item 45'

check personalised 'set MenusShowRecentItemsFirst 1|click 129,61|items|wait 4000|items' '> set MenusShowRecentItemsFirst 1
> click 129,61
+menu View 113,71 100x63 top 0 sel -
> items
+items Status bar,Grid
> wait 4000
+menu View 113,71 104x85 top 0 sel -
> items
+items Status bar,Ruler,Grid,Full screen'

check animation 'set MenuAnimations slide|click 71,61' '> set MenuAnimations slide
> click 71,61
+anim File slide 17,34,51,68,85,102,119,136
+menu File 58,71 131x140 top 0 sel -'

check combo 'click 243,85|click 200,128' '> click 243,85
+drop Zoom 171,95 80x43 sel 1
> click 200,128
+change Zoom 200%'

check toolbars 'rclick 600,85|items' '> rclick 600,85
+menu Toolbars 600,85 111x54 top 0 sel -
> items
+items Standard,|Customize...'

# Customising: Cut dragged from the command list onto the right part of
# Zoom lands after it; dragged forward on its own place by more than 3
# pixels it begins a group. The layout saved afterwards holds it.
check customize "customize on|dragitem Cut|move 240,85|release 240,85|links Standard|press 260,86|move 265,86|move 270,86|release 270,86|links Standard|customize off|save ini $OUT/customized.ini" "> customize on
+form Customize 214,232 372x335
> dragitem Cut
> move 240,85
> release 240,85
> links Standard
+links Standard New,Open...,Save,|Zoom,Cut
> press 260,86
> move 265,86
> move 270,86
> release 270,86
> links Standard
+links Standard New,Open...,Save,|Zoom,|Cut
> customize off
> save ini $OUT/customized.ini"
file_holds customized.ini "$OUT/customized.ini" '[MenusForm.BarManager1.Main]
MenusShowRecentItemsFirst=0
ShowFullMenusAfterDelay=1
LargeIcons=0
MenuAnimations=0
ShowHint=1
ShowShortCutInHint=0
BarCount=2
[MenusForm.BarManager1.Bar1]
Caption=Standard
ItemLinkCount=5
[MenusForm.BarManager1.Bar1.ItemLink4]
ItemName=qbCut
BeginGroup=1
UserDefine=0
Visible=1
[MenusForm.BarManager1.SubItem_qbFile]
ItemLinkCount=5'

# A new toolbar may not take an existing name; the one made floats left of
# the customising form, at its top.
check newbar 'customize on|button BBarNew|clear|type Standard|key Return|key Escape|button BBarNew|key Return|bars' "> customize on
> button BBarNew
> clear
> type Standard
> key Return
+message A toolbar named 'Standard' already exists. Type another name.
> key Escape
> button BBarNew
> key Return
> bars
^bar Custom 1 dsNone 164,232,"

# A layout saved with Standard hidden hides it again when loaded.
check layout "setbar Standard Visible 0|save ini $OUT/layout.ini|setbar Standard Visible 1|bars|load ini $OUT/layout.ini|bars" "> setbar Standard Visible 0
> save ini $OUT/layout.ini
> setbar Standard Visible 1
> bars
+bar Main Menu dsTop row 0 col 0 50,50,750,73
+bar Standard dsTop row 1 col 0 50,73,264,99
> load ini $OUT/layout.ini
> bars
+bar Standard hidden"

# The registry: the layout's keys replace only the layout's, the
# application's other keys stay.
printf '[Software\\qvbars\\Other]\nsz:Keep=yes\n' >"$QV_CONFIG_DIR/registry"
check registry 'save reg Software\qvbars' '> save reg Software\qvbars'
file_holds registry.root "$QV_CONFIG_DIR/registry" '[Software\qvbars]
dword:BarCount=00000002'
file_holds registry.bar "$QV_CONFIG_DIR/registry" '[Software\qvbars\Bar1]
sz:Caption=Standard
dword:ItemLinkCount=00000004'
file_holds registry.other "$QV_CONFIG_DIR/registry" '[Software\qvbars\Other]
sz:Keep=yes'

# A picture of the screen, and a clear error for a command it cannot run.
status=0
printf 'click 71,61\npng %s\n' "$OUT/menus.png" | "$QVBARS" --form menus >"$OUT/png.out" 2>/dev/null ||
  status=$?
[ "$status" = 0 ] && [ -s "$OUT/menus.png" ] || { echo "FAIL: png (status $status)" >&2; failed=1; }
status=0
printf 'jump 1,2\n' | "$QVBARS" --form menus >"$OUT/bad.out" 2>/dev/null || status=$?
if [ "$status" != 1 ] || ! grep -qx 'error unknown command jump 1,2' "$OUT/bad.out"; then
  echo "FAIL: an unknown command (status $status)" >&2
  failed=1
fi

[ "$failed" = 0 ] || exit 1
echo ok
