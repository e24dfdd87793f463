#!/usr/bin/env python3
"""tools/check_layers.py over the small tree in layers_fixture/: the clean
tree passes, and each planted include or file below fails or passes as the
layer order says."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "check_layers.py")
FIXTURE = os.path.join(HERE, "layers_fixture")

# (file to append to or create, line to append, expected error line or None
# when the tree must still pass). Lines count from 1 in the fixture files.
CASES = [
    # Upward includes, one per step of the order.
    ("src/platform/os/os.h", '#include "lib/jolib/util/memory/heap.h"',
     "src/platform/os/os.h:4: includes src/lib/jolib/util/memory/heap.h, layer 2"),
    ("src/lib/jolib/util/memory/heap.h", '#include "platform/file/file.h"',
     "src/lib/jolib/util/memory/heap.h:4: includes src/platform/file/file.h, layer 3"),
    ("src/platform/gpu/gpu.h", '#include "lib/jolib/cfile/cfile.h"',
     "src/platform/gpu/gpu.h:4: includes src/lib/jolib/cfile/cfile.h, layer 4"),
    ("src/lib/jolib/cfile/cfile.h", '#include "lib/render_lib/rl_texture.h"',
     "src/lib/jolib/cfile/cfile.h:4: includes src/lib/render_lib/rl_texture.h, layer 5"),
    ("src/lib/render_lib/rl_texture.h", '#include "game/level/level.h"',
     "src/lib/render_lib/rl_texture.h:4: includes src/game/level/level.h, layer 6"),
    ("src/game/level/level.h", '#include "tools_writer/writer.h"',
     "src/game/level/level.h:4: includes tools/tools_writer/writer.h, layer 7"),
    # A header beside the including file is found first.
    ("src/platform/os/os_types.h", '#include "../../lib/jolib/util/memory/heap.h"',
     "src/platform/os/os_types.h:2: includes src/lib/jolib/util/memory/heap.h, layer 2"),
    # The online library uses the host alone, though the base is lower.
    ("tkonline/src/json/json.cpp", '#include "lib/jolib/util/memory/heap.h"',
     "tkonline/src/json/json.cpp:5: includes src/lib/jolib/util/memory/heap.h; tkonline/ may use only"),
    # The renderer core never reaches into its platform side.
    ("src/lib/render_lib/rl_texture.h", '#include "lib/render_lib_pc/rl_device.h"',
     "src/lib/render_lib/rl_texture.h:4: includes src/lib/render_lib_pc/rl_device.h; src/lib/render_lib/ may use only"),
    # A file in a folder the order does not know.
    ("src/lib/newlib/thing.h", "#pragma once",
     "src/lib/newlib/thing.h: belongs to no layer"),
    # Allowed: downward, sideways inside a layer, system and unknown headers.
    ("src/app/main.cpp", '#include "platform/os/os.h"', None),
    ("src/platform/file/file.h", '#include "platform/gpu/gpu.h"', None),
    ("src/game/level/level.h", '#include "tkonline/json/json.h"', None),
    ("src/lib/jolib/cfile/cfile.h", '#include "zlib_or_other_system_header.h"', None),
    ("src/lib/jolib/cfile/cfile.h", "#include <game/level/level.h>", None),
]


def run_script(root):
    return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)


class check_layers_test(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="check_layers_")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    # A fresh copy of the fixture, with `line` appended to `path` when given.
    def tree_with(self, path=None, line=None):
        tree = os.path.join(self.tmp, "tree")
        shutil.rmtree(tree, ignore_errors=True)
        shutil.copytree(FIXTURE, tree)
        if path is not None:
            target = os.path.join(tree, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "a") as f:
                f.write(line + "\n")
        return tree

    def test_clean_tree_passes(self):
        result = run_script(self.tree_with())
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_planted_files(self):
        for path, line, expected in CASES:
            with self.subTest(path=path, line=line):
                result = run_script(self.tree_with(path, line))
                if expected is None:
                    self.assertEqual(result.returncode, 0, result.stdout)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    lines = result.stdout.splitlines()
                    self.assertEqual(len(lines), 1, result.stdout)
                    self.assertTrue(lines[0].startswith(expected), lines[0])


if __name__ == "__main__":
    unittest.main()
