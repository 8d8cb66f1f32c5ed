"""Fails when a file includes a header it may not use.

Every include is resolved to the file it names, the way the compiler finds
it (for a quoted one the including file's folder first, then for both
spellings the repository's root, the window layer's forwarding names
"platform/gui/X.h", then the include folders of the module, of the window
layer and of its test kit, from which a name may climb with ".." as well as
descend), so that no spelling walks around a rule: "../classlib/X.h",
<../classlib/X.h>,
"platform/gui/classlib/X.h" and <platform/gui/classlib/X.h> are the same
header as "X.h". An angle-bracket include that reaches no file of ours is a
system or library header and is left alone. Then:

- the modules use only the modules listed before them in QV_MODULES of the
  top-level CMakeLists.txt; a few use fewer (NARROWER below), and the tests,
  benchmarks and fuzz targets may use anything;
- inside the window layer, winapi, toolkit and classlib each include only
  their own folder and the ones below it (benchkit, for the benchmarks, sits
  above them);
- the toolbar library bars/ is included only by tools, tests, benchmarks,
  fuzz targets and the viewer's start-up (its static item as a text target);
- nothing of the system includes the test helpers of tests/support, and the
  window layer's test kit only tests and tools do;
- outside platform/gui and its test kit a header of the window layer is
  named one way only, "platform/gui/X.h", whichever layer holds it;
- Qt is included only by the window layer's .cpp and _p.h files and by its
  test kit, and no file sits at the top of platform/gui outside a layer.

`check-layers --self-test` copies the sources to a temporary folder, checks
that the copy passes, then plants each kind of forbidden include in it in
turn and expects the refusal.
"""

import os
import re
import shutil
import sys
import tempfile

GUI = "platform/gui"
# Bottom to top; benchkit is the benchmarks' own, above the others.
GUI_LAYERS = ["winapi", "toolkit", "classlib", "benchkit"]
TEST_KIT = "tests/support/gui"
TEST_SUPPORT = "tests/support"
# Folders of code that may use any module.
FREE = ["tests", "bench", "fuzz"]
# Modules whose line in the layout narrows what the order allows them.
NARROWER = {
    "bars": {"platform/gui", "platform/rtl"},
    "office": {"xml", "platform/gui", "platform/rtl"},
}
# Who may include the toolbar library, besides its own files.
BARS_USERS = ["tools/", "tests/", "bench/", "fuzz/", "viewer/StartUp.cpp"]
# Who may include the window layer's test kit, besides itself.
TEST_KIT_USERS = ["tools/", "tests/", "bench/", "fuzz/"]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE = re.compile(r"\.(h|cpp)$")


def read_modules(root):
    """QV_MODULES of the top-level CMakeLists.txt, in order."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"set\(QV_MODULES\s+([^)]*)\)", text)
    if not found:
        sys.exit("check-layers: no set(QV_MODULES ...) in CMakeLists.txt")
    return found.group(1).split()


class Tree:
    def __init__(self, root):
        self.root = root
        self.modules = read_modules(root)
        self.files = []
        for top, dirs, names in os.walk(root):
            rel_top = os.path.relpath(top, root)
            if rel_top == ".":
                # Build and version-control folders hold no sources of ours.
                dirs[:] = [d for d in dirs if not d.startswith(("build", "."))]
                rel_top = ""
            dirs.sort()
            for name in sorted(names):
                if SOURCE.search(name):
                    self.files.append(os.path.join(rel_top, name))
        self.exists = set(self.files)
        # A header's bare name in each window-layer folder.
        self.layer_headers = {}
        for layer in GUI_LAYERS:
            for path in self.files:
                if os.path.dirname(path) == f"{GUI}/{layer}" and path.endswith(".h"):
                    self.layer_headers.setdefault(os.path.basename(path), path)
        for path in self.files:
            if os.path.dirname(path) == TEST_KIT and path.endswith(".h"):
                self.layer_headers.setdefault(os.path.basename(path), path)

    def unit(self, path):
        """The part of the tree a file belongs to, for the rules."""
        for layer in GUI_LAYERS:
            if path.startswith(f"{GUI}/{layer}/"):
                return f"{GUI}/{layer}"
        if path.startswith(TEST_KIT + "/"):
            return TEST_KIT
        if path.startswith(TEST_SUPPORT + "/"):
            return TEST_SUPPORT
        for free in FREE:
            if path.startswith(free + "/"):
                return free
        best = None
        for module in self.modules:
            if path.startswith(module + "/") and (best is None or len(module) > len(best)):
                best = module
        return best

    def module_dir(self, path):
        unit = self.unit(path)
        return unit if unit in self.modules else None

    def resolve(self, path, name, quoted=True):
        """The file an include of `name` in `path` reaches, or None outside
        ours. The compiler looks in the including file's folder only for a
        quoted name; every other folder it searches for both spellings."""
        candidates = [os.path.join(os.path.dirname(path), name)] if quoted else []
        candidates.append(name)
        if name.startswith(GUI + "/") and name.count("/") == 2:
            forwarded = self.layer_headers.get(os.path.basename(name))
            if forwarded:
                candidates.append(forwarded)
        # Then the include folders: a module's own folder, each layer's and
        # the test kit's (every user of the window layer has them), searched
        # for any name, so that "../X/Y.h" climbs out of them as the
        # compiler climbs.
        own = self.module_dir(path)
        if own is None and self.unit(path).startswith((GUI + "/", TEST_KIT)):
            # Each layer and the test kit put their own folder on the
            # include path of what they build.
            own = self.unit(path)
        folders = ([own] if own else []) + [f"{GUI}/{layer}" for layer in GUI_LAYERS] + [TEST_KIT]
        for folder in folders:
            candidates.append(os.path.join(folder, name))
        if "/" not in name:
            forwarded = self.layer_headers.get(name)
            if forwarded:
                candidates.append(forwarded)
        for candidate in candidates:
            normal = os.path.normpath(candidate)
            if not normal.startswith("..") and normal in self.exists:
                return normal
        return None


def gui_rank(unit):
    return GUI_LAYERS.index(unit.split("/")[-1])


def allowed(tree, path, unit, target_unit):
    """None when `path` of `unit` may include a header of `target_unit`,
    else the reason it may not."""
    if target_unit is None or target_unit == unit:
        return None
    gui_target = target_unit.startswith(GUI + "/")
    if unit.startswith(GUI + "/"):
        if gui_target:
            if gui_rank(target_unit) > gui_rank(unit):
                return f"of {target_unit.split('/')[-1]}, above {unit.split('/')[-1]}"
            return None
        if target_unit == "platform/rtl":
            return None
        return f"of {target_unit}, which the window layer does not use"
    if target_unit == TEST_KIT:
        if any(path.startswith(user) for user in TEST_KIT_USERS):
            return None
        return "of the window layer's test kit, which only tests and tools use"
    if target_unit == TEST_SUPPORT:
        if unit in FREE or unit == TEST_KIT:
            return None
        return "of the test helpers, which only tests use"
    if target_unit == "bars" and not any(path.startswith(user) for user in BARS_USERS):
        return "of the toolbar library, which only tools, tests and the viewer's start-up use"
    if unit in FREE or unit in (TEST_SUPPORT, TEST_KIT):
        return None
    if target_unit in FREE:
        return f"of {target_unit}, which no module uses"
    if gui_target:
        if target_unit == f"{GUI}/benchkit" and unit != "bench":
            return "of the benchmarks' yardsticks, which only benchmarks use"
        target_unit = GUI
    if unit in NARROWER and target_unit not in NARROWER[unit]:
        return f"of {target_unit}, which {unit} does not use"
    modules = tree.modules
    if target_unit in modules and unit in modules:
        if modules.index(target_unit) > modules.index(unit):
            return f"of {target_unit}, listed after {unit} in QV_MODULES"
        return None
    return f"of {target_unit}, which {unit} does not use"


_includes = {}


def includes(full_path):
    """(line number, "<" or '"', name) of each include of a file; the
    self-test's many runs read only the file they changed again."""
    stat = os.stat(full_path)
    key = (stat.st_mtime_ns, stat.st_size)
    cached = _includes.get(full_path)
    if cached and cached[0] == key:
        return cached[1]
    found = []
    with open(full_path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                found.append((number, match.group(1), match.group(2)))
    _includes[full_path] = (key, found)
    return found


def check(root):
    """The refusals, one line each, for the tree at `root`."""
    tree = Tree(root)
    refusals = []
    for path in tree.files:
        unit = tree.unit(path)
        if unit == GUI:
            refusals.append(f"{path}: outside every layer folder of {GUI}")
            continue
        if unit is None:
            continue
        in_gui = unit.startswith(GUI + "/")
        qt_allowed = (in_gui and (path.endswith(".cpp") or path.endswith("_p.h"))) or (
            unit == TEST_KIT
        )
        for number, bracket, name in includes(os.path.join(root, path)):
            where = f"{path}:{number}"
            if bracket == "<" and re.match(r"Q[A-Za-z]*(/|$)", name):
                if not qt_allowed:
                    refusals.append(f"{where}: includes {name}, Qt outside the window layer")
                continue
            target = tree.resolve(path, name, quoted=bracket == '"')
            if target is None:
                continue
            target_unit = tree.unit(target)
            reason = allowed(tree, path, unit, target_unit)
            if reason:
                refusals.append(f"{where}: includes {target} {reason}")
                continue
            # The test kit reaches into the layers by their folders, as the
            # layers themselves do.
            if (
                not in_gui
                and unit != TEST_KIT
                and target_unit is not None
                and target_unit.startswith(GUI + "/")
                and name != f"{GUI}/{os.path.basename(target)}"
            ):
                spelled = f'"{name}"' if bracket == '"' else f"<{name}>"
                refusals.append(
                    f"{where}: names {target} as {spelled}; outside the window layer it is "
                    f'"{GUI}/{os.path.basename(target)}"'
                )
            if (
                target.endswith("_p.h")
                and target_unit != unit
                and not in_gui
                and unit not in FREE + [TEST_KIT]
            ):
                refusals.append(f"{where}: includes {target}, a private header of another module")
    return refusals


# The self-test's plants: (file to change or make, the line added, words the
# refusal must hold). Each is planted alone in a fresh copy's file.
PLANTS = [
    ("platform/gui/winapi/WinUser.h", '#include "Forms.h"', "above winapi"),
    ("platform/gui/winapi/WinUser.h", '#include "platform/gui/classlib/Forms.h"', "above winapi"),
    ("platform/gui/winapi/WinUser.h", '#include "../classlib/Forms.h"', "above winapi"),
    ("platform/gui/winapi/WinUser.h", '#include "platform/gui/Forms.h"', "above winapi"),
    ("platform/gui/winapi/WinUser.h", "#include <platform/gui/classlib/Forms.h>", "above winapi"),
    ("platform/gui/winapi/WinUser.h", "#include <platform/gui/Forms.h>", "above winapi"),
    ("platform/gui/winapi/WinUser.h", "#include <../classlib/Forms.h>", "above winapi"),
    ("platform/gui/toolkit/Natives_p.h", '#include "../classlib/Controls.h"', "above toolkit"),
    ("platform/gui/toolkit/Natives_p.h", "#include <Controls.h>", "above toolkit"),
    ("platform/gui/classlib/Forms.h", '#include "platform/gui/BenchKit.h"', "above classlib"),
    ("platform/gui/classlib/Forms.h", '#include "xml/RiVEVNode.h"', "window layer does not use"),
    ("platform/gui/classlib/Forms.h", '#include "LayerTest.h"', "does not use"),
    ("platform/rtl/SysUtils.h", '#include "platform/gui/Forms.h"', "listed after platform/rtl"),
    ("xml/RiVEVNode.h", '#include "../BasePack/XYZArray/XYZArray.h"', "listed after xml"),
    ("xml/RiVEVNode.h", "#include <BasePack/XYZArray/XYZArray.h>", "listed after xml"),
    ("platform/rtl/SysUtils.h", "#include <platform/gui/Forms.h>", "listed after platform/rtl"),
    ("BasePack/Graph/Graph.h", '#include "BasePack/ZuroRova/ZuroRova.h"', "listed after"),
    ("BasePack/Graph/Graph.h", '#include "../ZuroRova/ZuroRova.h"', "listed after"),
    ("controls/VelaListView.h", '#include "BasePack/Views/Label3D.h"', "listed after controls"),
    ("office/WordServer.h", '#include "BasePack/XYZArray/XYZArray.h"', "office does not use"),
    ("bars/Qbbar.h", '#include "controls/VelaListView.h"', "bars does not use"),
    ("bars/Qbbar.h", "#include <QWidget>", "Qt outside the window layer"),
    ("BasePack/Views/Label3D.h", '#include "bars/Qbbar.h"', "toolbar library"),
    ("viewer/StartUp.h", '#include "tools/qvgrid_script.h"', "listed after viewer"),
    ("viewer/StartUp.h", '#include "bench/BenchSupport.h"', "which no module uses"),
    ("BasePack/Graph/Graph.h", '#include "tests/support/TestTrees.h"', "test helpers"),
    ("BasePack/Graph/Graph.h", '#include "Forms.h"', 'it is "platform/gui/Forms.h"'),
    ("controls/VelaListView.h", '#include "../bars/Qbbar.h"', "toolbar library"),
    ("controls/VelaListView.h", "#include <bars/Qbbar.h>", "toolbar library"),
    ("controls/VelaListView.h", "#include <../bars/Qbbar.h>", "toolbar library"),
    ("xml/RiVEVNode.h", "#include <../BasePack/XYZArray/XYZArray.h>", "listed after xml"),
    ("BasePack/Graph/Graph.h", "#include <tests/support/TestTrees.h>", "test helpers"),
    ("BasePack/Graph/Graph.h", "#include <Forms.h>", 'it is "platform/gui/Forms.h"'),
    ("BasePack/Graph/Graph.h", "#include <platform/gui/Natives_p.h>", "private header"),
    ("controls/VelaListView.h", '#include "platform/gui/LayerTest.h"', "test kit"),
    ("bench/planted.cpp", '#include "platform/gui/classlib/Forms.h"', 'it is "platform/gui/Forms.h"'),
    ("tests/planted.cpp", '#include "Forms.h"', 'it is "platform/gui/Forms.h"'),
    ("tests/planted.cpp", '#include "../platform/gui/winapi/WinUser.h"', '"platform/gui/WinUser.h"'),
    ("BasePack/Graph/Graph.h", '#include "platform/gui/Natives_p.h"', "private header"),
    ("controls/VelaListView.h", "#include <QtCore/QString>", "Qt outside the window layer"),
    ("platform/gui/classlib/Forms.h", "#include <QWidget>", "Qt outside the window layer"),
    ("platform/gui/planted.cpp", "", "outside every layer folder"),
]


def copy_sources(root, into):
    shutil.copy(os.path.join(root, "CMakeLists.txt"), into)
    for path in Tree(root).files:
        os.makedirs(os.path.join(into, os.path.dirname(path)), exist_ok=True)
        shutil.copy(os.path.join(root, path), os.path.join(into, path))


def self_test(root):
    failures = []
    with tempfile.TemporaryDirectory(prefix="check-layers.") as copy:
        copy_sources(root, copy)
        clean = check(copy)
        if clean:
            failures.append("the unplanted copy is refused:\n  " + "\n  ".join(clean))
        for path, line, words in PLANTS:
            target = os.path.join(copy, path)
            # A planted file that does not exist is made: the rules hold of
            # new files as of old ones.
            before = None
            if os.path.exists(target):
                with open(target, encoding="utf-8") as f:
                    before = f.read()
            elif "planted" not in path:
                failures.append(f"{path}, planted in, is not in the tree")
                continue
            text = (before or "") + line + "\n"
            number = text.count("\n")
            with open(target, "w", encoding="utf-8") as f:
                f.write(text)
            refusals = check(copy)
            if before is None:
                os.remove(target)
            else:
                with open(target, "w", encoding="utf-8") as f:
                    f.write(before)
            mark = path if not line else f"{path}:{number}:"
            hits = [r for r in refusals if r.startswith(mark) and words in r]
            if not hits:
                failures.append(
                    f"{path} with {line or 'nothing'!r} is not refused with {words!r}; "
                    f"refusals: {refusals or 'none'}"
                )
            elif len(refusals) != len(hits):
                failures.append(f"{path} with {line!r} also refuses: {refusals}")
    if failures:
        for failure in failures:
            print("check-layers self-test: " + failure, file=sys.stderr)
        return 1
    print(f"check-layers self-test: {len(PLANTS)} planted includes refused, the clean copy passes")
    return 0


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    if sys.argv[1:] == ["--self-test"]:
        return self_test(root)
    if sys.argv[1:]:
        print("usage: check-layers [--self-test]", file=sys.stderr)
        return 2
    refusals = check(root)
    for refusal in refusals:
        print(refusal, file=sys.stderr)
    if refusals:
        return 1
    print(
        "layers: every include resolves to a module listed before its own, or to a layer of "
        f"{GUI} at or below its own; bars uses gui and rtl only"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
