// The program's self-check: every step prints one "  [ok]" or "  [FAILED]"
// line and is counted in the totals printed at the end.
#pragma once

#include <cstdio>

struct check_counter {
    int passed = 0;
    int failed = 0;
    void report(bool ok, const char* what)
    {
        std::printf("  [%s] %s\n", ok ? "ok" : "FAILED", what);
        (ok ? passed : failed)++;
    }
};

/// The "content" section: mounts the start-up archives and uses the sample
/// content built into the program's folder (bitmaps, the built-in font, a
/// streaming container, the tunables table). `content_root` is the folder
/// relative content paths are read from. Missing or malformed content gives
/// FAILED lines; the steps that need it are reported failed as well, never
/// run on what is not there.
void check_content(check_counter& c, const char* content_root);
