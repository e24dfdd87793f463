#!/usr/bin/env python3
"""tools/check_locks.py over small planted trees: a standard lock or condition
variable outside the OS layer fails with file:line, and the OS layer, the
allowed benchmark comparators and comments pass."""

import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
SCRIPT = os.path.join(TOOLS, "check_locks.py")
sys.path.insert(0, TOOLS)
sys.dont_write_bytecode = True  # nothing left behind in tools/
import check_locks  # noqa: E402

# (file, its text, expected first error line or None when the tree passes).
CASES = [
    ("src/game/level/level.cpp", "int a;\nstd::mutex g_lock;\n",
     "src/game/level/level.cpp:2: std::mutex outside src/platform/os/"),
    ("tkonline/src/http/http.cpp", "struct s {\n  std::recursive_mutex m;\n};\n",
     "tkonline/src/http/http.cpp:2: std::recursive_mutex outside"),
    ("src/lib/render_lib/rl.cpp", "std::shared_mutex m;\n", "src/lib/render_lib/rl.cpp:1: std::shared_mutex outside"),
    ("tests/lib/x_test.cpp", "/* a\n   comment */ std::condition_variable cv;\n",
     "tests/lib/x_test.cpp:2: std::condition_variable outside"),
    ("tools/t/t.h", "std::condition_variable_any cv;\n", "tools/t/t.h:1: std::condition_variable_any outside"),
    ("bench/b/b.cpp", 'const char* u = "http://x"; std::timed_mutex m;\n', "bench/b/b.cpp:1: std::timed_mutex outside"),
    ("fuzz/f/f.cpp", "int n = 10'000; std :: mutex m;\n", "fuzz/f/f.cpp:1: std::mutex outside"),
    # The OS layer builds its services on them.
    ("src/platform/os/os_posix.cpp", "std::mutex m;\nstd::condition_variable cv;\n", None),
    # A benchmark whose comparator is a standard lock.
    ("bench/threads/rwlock_bench.cpp", "std::shared_mutex g_shared_mutex;\n", None),
    # Comments and the project's own locks.
    ("src/game/level/level.cpp", "// once a std::mutex\n/* std::shared_mutex */\nos_critical_section s;\n", None),
    ("src/game/level/level.cpp", "std::mutex_like m; my::std::mutexes n; std::lock_guard<DLock> g(l);\n", None),
]


def plant(tree, path, text):
    target = os.path.join(tree, path)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "w") as f:
        f.write(text)


class check_locks_test(unittest.TestCase):
    def test_planted_files(self):
        for path, text, expected in CASES:
            with self.subTest(path=path, text=text), tempfile.TemporaryDirectory() as tree:
                plant(tree, path, text)
                errors = check_locks.check(tree)
                if expected is None:
                    self.assertEqual(errors, [])
                else:
                    self.assertEqual(len(errors), 1, errors)
                    self.assertTrue(errors[0].startswith(expected), errors[0])

    # The script as CI runs it: the lines and status 1 for a planted lock,
    # nothing and status 0 once it is gone.
    def test_exit_status(self):
        with tempfile.TemporaryDirectory() as tree:
            plant(tree, "src/game/a.cpp", "std::mutex m;\n")
            failed = subprocess.run([sys.executable, SCRIPT, tree], capture_output=True, text=True)
            self.assertEqual(failed.returncode, 1)
            self.assertTrue(failed.stdout.startswith("src/game/a.cpp:1: std::mutex"), failed.stdout)
            plant(tree, "src/game/a.cpp", "os_critical_section m;\n")
            passed = subprocess.run([sys.executable, SCRIPT, tree], capture_output=True, text=True)
            self.assertEqual((passed.returncode, passed.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
