#!/usr/bin/env python3
"""Checks the layer order of the source tree.

Every file under the scanned folders belongs to one layer; a file may include
files of its own layer and of lower layers, never of a higher one. The order,
lowest first, is the one README.md's Layout gives:

  1  src/platform/os/          the host
  2  src/lib/jolib/util/       the base
  3  src/platform/*            the other platform layers
  4  src/lib/jolib/*           the rest of the core library
  5  src/lib/render_lib*, gamelib, animlib, audio, interfacelib, lualib;
     tkonline/
                               the engine libraries and the online library
  6  src/game/                 the game: its folders call each other freely
  7  src/app/, tools/, bench/, fuzz/, tests/

The online library is self-contained: of the tree it uses only the OS layer.
Its game side (tkonline/game/) also uses the base, for the game's memory.
The renderer core (src/lib/render_lib/) uses the layers below it but not its
own platform side (src/lib/render_lib_pc/), which builds on the core.

  tools/check_layers.py [ROOT]

ROOT defaults to the project folder. Prints one line per upward include
(file:line) and exits with 1 when there is any; a scanned file that belongs
to no layer is an error too, so a new top folder gets its place here first.
"""

import os
import re
import sys

# (folder prefix, layer, what it may include besides itself: None = any lower
# layer). The longest matching prefix names a file's layer.
LAYERS = [
    ("src/platform/os/", 1, None),
    ("src/lib/jolib/util/", 2, None),
    ("src/platform/", 3, None),
    ("src/lib/jolib/", 4, None),
    ("src/lib/render_lib/", 5, ["src/platform/", "src/lib/jolib/"]),
    ("src/lib/render_lib_pc/", 5, None),
    ("src/lib/gamelib/", 5, None),
    ("src/lib/animlib/", 5, None),
    ("src/lib/audio/", 5, None),
    ("src/lib/interfacelib/", 5, None),
    ("src/lib/lualib/", 5, None),
    ("tkonline/", 5, ["src/platform/os/"]),
    ("tkonline/game/", 5, None),
    ("src/game/", 6, None),
    ("src/app/", 7, None),
    ("tools/", 7, None),
    ("bench/", 7, None),
    ("fuzz/", 7, None),
    ("tests/", 7, None),
]

# Folders whose files are checked.
SCANNED = ["src", "tkonline", "tools"]

# Include roots, in the order the build's include paths give them. A quoted
# include is looked up beside the including file first, then under these; one
# found nowhere is not part of the tree and is not checked.
INCLUDE_ROOTS = ["src", "tkonline/include", "tools", "tests", "fuzz", "bench"]

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl", ".inc")

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """The LAYERS row of a path relative to the root, or None."""
    best = None
    for row in LAYERS:
        if path.startswith(row[0]) and (best is None or len(row[0]) > len(best[0])):
            best = row
    return best


def resolve(root, including, name):
    """The included file relative to root, or None when it is not in the tree."""
    candidates = [os.path.join(os.path.dirname(including), name)]
    candidates += [os.path.join(r, name) for r in INCLUDE_ROOTS]
    for c in candidates:
        c = os.path.normpath(c)
        if not c.startswith("..") and os.path.isfile(os.path.join(root, c)):
            return c.replace(os.sep, "/")
    return None


def source_files(root):
    for top in SCANNED:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/")


def check(root):
    """Returns the list of error lines for the tree at root."""
    errors = []
    for path in source_files(root):
        own = layer_of(path)
        if own is None:
            errors.append(f"{path}: belongs to no layer (add its folder to tools/check_layers.py)")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE_RE.match(line)
                if not m:
                    continue
                target = resolve(root, path, m.group(1))
                if target is None:
                    continue
                other = layer_of(target)
                if other is None or other[0] == own[0]:
                    continue
                if other[1] > own[1]:
                    errors.append(f"{path}:{number}: includes {target}, layer {other[1]} "
                                  f"({other[0]}) above its own layer {own[1]} ({own[0]})")
                elif own[2] is not None and not any(target.startswith(p) for p in own[2]):
                    errors.append(f"{path}:{number}: includes {target}; {own[0]} may use only "
                                  + ", ".join(own[2]))
    return errors


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    errors = check(os.path.abspath(root))
    for e in errors:
        print(e)
    if errors:
        print(f"check_layers: {len(errors)} include(s) break the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
