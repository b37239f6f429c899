#!/usr/bin/env python3
"""Checks that the compiler keeps the layer table of README.md.

Every source under src/ is compiled with the include folders of its layer (see
cmake/QuorinLayer.cmake). For each distinct set of include flags the build
uses (read from compile_commands.json), this preprocesses one-line sources:
one header of every layer in the table, a Qt header and a header of the Qt
back end (src/gui/qt/). A header of a layer the table does not put under the
compiled one, a Qt header or a Qt back-end header outside src/gui/qt/ must not
be found; the compiled layer's own headers and those of every layer it stands
on must be found from its library.

The table's rows are read from README.md under "### Layers": a row's layer
folder is the first `src/...` path of its Folder column, and the words of its
"Stands on" column that name layers of the table are the layers it stands on.

Usage: check-layers.py SOURCE_ROOT BUILD_DIR [README]
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

QT_BACK_END = "gui/qt"
QT_PROBE = "<QObject>"
NOT_FOUND = re.compile(r"No such file or directory|file not found")


def read_layer_table(readme):
    """Rows of the table under "### Layers": name -> (folder under src, stands-on names)."""
    text = open(readme, encoding="utf-8").read()
    section = text.split("### Layers", 1)[1]
    rows = {}
    raw = []
    for line in section.splitlines():
        if not line.startswith("|"):
            if raw:
                break
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 4 or cells[0] in ("Layer", "") or set(cells[0]) <= set("-"):
            continue
        raw.append(cells)
    names = {cells[0] for cells in raw}
    for cells in raw:
        folder = re.search(r"`([^`]+)`", cells[1])
        if not folder or not folder.group(1).startswith("src/"):
            continue  # tools/: not a library under src
        stands_on = {w for w in re.findall(r"[A-Za-z_]+", cells[3]) if w in names}
        rows[cells[0]] = (folder.group(1)[len("src/") :].strip("/"), stands_on)
    if not rows:
        sys.exit("check-layers: no layer table under '### Layers' in " + readme)
    return rows


def layer_of(relative, rows):
    """The row whose folder holds a path under src (the deepest folder wins)."""
    best = None
    for name, (folder, _) in rows.items():
        if relative == folder or relative.startswith(folder + "/"):
            if best is None or len(folder) > len(rows[best][0]):
                best = name
    return best


def probe_header(src, folder, skip):
    """One header of a folder, found the same way whichever files are moved inside it."""
    found = []
    for top, dirs, files in os.walk(os.path.join(src, folder)):
        dirs.sort()
        relative_top = os.path.relpath(top, src)
        if skip and (relative_top == skip or relative_top.startswith(skip + "/")):
            dirs[:] = []
            continue
        found += [os.path.join(relative_top, f) for f in sorted(files) if f.endswith(".h")]
    if not found:
        sys.exit(f"check-layers: no header under src/{folder}")
    return '"' + min(found, key=lambda p: (p.count("/"), p)) + '"'


def flag_sets(build, src, rows):
    """Distinct include flag sets per layer: (layer, flags) -> (a source file, its command)."""
    sets = {}
    for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
        relative = os.path.relpath(entry["file"], src)
        if relative.startswith(".."):
            continue
        layer = layer_of(relative, rows)
        if layer is None:
            continue  # the program's main.cpp: it builds the program, no layer
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        kept, includes, skip = [], [], False
        for i, arg in enumerate(args):
            if skip:
                skip = False
                continue
            if arg in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if arg in ("-c", "-MD", "-MMD", entry["file"]) or arg.startswith(("-o", "-MF")):
                continue
            if arg.startswith(("-I", "-isystem", "-iquote")):
                includes.append(arg + (args[i + 1] if arg in ("-I", "-isystem", "-iquote") else ""))
            kept.append(arg)
        key = (layer, relative.startswith(QT_BACK_END + "/"), tuple(includes))
        sets.setdefault(key, (relative, entry["directory"], kept))
    return sets


def preprocess(directory, command, include, work):
    fd, probe = tempfile.mkstemp(suffix=".cpp", dir=work)
    with os.fdopen(fd, "w") as out:
        out.write(f"#include {include}\n")
    result = subprocess.run(command + ["-E", "-o", os.devnull, probe], cwd=directory, capture_output=True,
                            text=True)
    os.unlink(probe)
    if result.returncode == 0:
        return "found"
    if NOT_FOUND.search(result.stderr):
        return "not found"
    return "error: " + result.stderr.strip()


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    root, build = (os.path.abspath(a) for a in sys.argv[1:3])
    src = os.path.join(root, "src")
    rows = read_layer_table(sys.argv[3] if len(sys.argv) == 4 else os.path.join(root, "README.md"))
    headers = {name: probe_header(src, folder, QT_BACK_END) for name, (folder, _) in rows.items()}
    qt_peer = probe_header(src, QT_BACK_END, None)
    sets = flag_sets(build, src, rows)

    # (layer, is Qt back end, source, include, expectation): "found", "not found" or "somewhere"
    # (found from at least one flag set of the layer: its sub-libraries see less).
    cases = []
    for (layer, in_qt, _), (source, directory, command) in sets.items():
        allowed = rows[layer][1] | {layer}
        cases.append((layer, source, directory, command, "<cstddef>", "found"))
        for other, include in headers.items():
            cases.append((layer, source, directory, command, include,
                          "somewhere" if other in allowed else "not found"))
        for include in (QT_PROBE, qt_peer):
            cases.append((layer, source, directory, command, include, "somewhere" if in_qt else "not found"))

    failures, seen = [], {}
    with tempfile.TemporaryDirectory() as work, concurrent.futures.ThreadPoolExecutor(
        int(os.environ.get("QUORIN_TEST_JOBS", "4"))
    ) as pool:
        outcomes = pool.map(lambda c: preprocess(c[2], c[3], c[4], work), cases)
        for (layer, source, _, _, include, expected), outcome in zip(cases, outcomes):
            if outcome.startswith("error"):
                failures.append(f"{source}: #include {include}: {outcome}")
            elif expected == "somewhere":
                seen.setdefault((layer, include), False)
                seen[(layer, include)] |= outcome == "found"
            elif outcome != expected:
                failures.append(f"{source} ({layer}): #include {include} is {outcome}, should be {expected}")
    for (layer, include), found in sorted(seen.items()):
        if not found:
            failures.append(f"layer {layer}: #include {include} is found from none of its sources")
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        return 1
    print(f"the layer table holds: {len(cases)} includes over {len(sets)} include flag sets")
    return 0


if __name__ == "__main__":
    sys.exit(main())
