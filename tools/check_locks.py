#!/usr/bin/env python3
"""Keeps one lock family in the tree.

Mutual exclusion is the OS layer's re-entrant os_critical_section (with
os_critical_section_scope), reader/writer locking the core library's rwlock
family, and a thread that waits for something waits on an os_event or an
os_spin_event (os_wait_until where a condition guarded by a critical section
is waited for). The standard library's mutexes and condition variables appear
only inside the OS layer (src/platform/os/), which builds those services on
them.

  tools/check_locks.py [ROOT]

ROOT defaults to the project folder. Prints one line per use elsewhere
(file:line: the name) and exits with 1 when there is any. Comments do not
count; ALLOWED names the files that keep a standard lock on purpose.
"""

import glob
import os
import re
import sys

# Folders whose files are checked, and the one folder that may use them.
SCANNED = ["src", "tkonline", "tools", "bench", "fuzz", "tests"]
OWNER = "src/platform/os/"

# Benchmarks whose comparator is a standard lock: the ratio they print is the
# project's code against it.
ALLOWED = {
    "bench/threads/rwlock_bench.cpp",  # rwlock_mt against std::shared_mutex
    "bench/tkonline/dispatch_schema_bench.cpp",  # the dispatcher against a queue behind a std::mutex
    "bench/render_lib/render_lib_bench.cpp",  # scene operations against a std::mutex-guarded vector
    "bench/render_lib_pc/render_device_bench.cpp",  # blend states against a map under a std::mutex
}

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl", ".inc")

# Every guard over one of these names the type somewhere (its declaration),
# so the types are enough.
FORBIDDEN_RE = re.compile(r"\bstd\s*::\s*(mutex|recursive_mutex|timed_mutex|recursive_timed_mutex|shared_mutex|"
                          r"shared_timed_mutex|condition_variable|condition_variable_any)\b")


def code_lines(text):
    """The lines of a C or C++ file with its comments blanked out (strings and
    character literals are kept, so a "//" inside one starts no comment)."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        elif text[i] == '"' or (text[i] == "'" and not (i > 0 and text[i - 1].isalnum())):
            # A literal runs to its closing quote or the end of the line (a
            # quote after a digit or letter is a digit separator: 10'000).
            quote = text[i]
            j = i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n) if j < n and text[j] == quote else j
            out.append(text[i:j])
            i = j
        else:
            out.append(text[i])
            i += 1
    return "".join(out).split("\n")


def source_files(root):
    for top in SCANNED:
        for path in sorted(glob.glob(os.path.join(root, top, "**", "*"), recursive=True)):
            if path.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(path, root).replace(os.sep, "/")


def check(root):
    """Returns the list of error lines for the tree at root."""
    errors = []
    for path in source_files(root):
        if path.startswith(OWNER) or path in ALLOWED:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = code_lines(f.read())
        for number, line in enumerate(lines, 1):
            for m in FORBIDDEN_RE.finditer(line):
                errors.append(f"{path}:{number}: std::{m.group(1)} outside {OWNER} (use os_critical_section, "
                              f"the rwlock family or os_event)")
    return errors


if __name__ == "__main__":
    tree = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = check(os.path.abspath(tree))
    print("".join(line + "\n" for line in found), end="")
    if found:
        sys.exit(f"check_locks: {len(found)} standard lock(s) outside the OS layer")
