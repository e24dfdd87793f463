// The program's self-check: every step prints one "  [ok]" or "  [FAILED]"
// line and is counted in the totals printed at the end.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

struct check_counter {
    int passed = 0;
    int failed = 0;
    void report(bool ok, const char* what)
    {
        std::printf("  [%s] %s\n", ok ? "ok" : "FAILED", what);
        (ok ? passed : failed)++;
    }
};

// report() with a formatted line (cut at 255 characters).
inline void report_text(check_counter& c, bool ok, const char* format, ...) __attribute__((format(printf, 3, 4)));
inline void report_text(check_counter& c, bool ok, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    c.report(ok, text);
}

/// The "content" section: mounts the start-up archives and uses the sample
/// content built into the program's folder (bitmaps, the built-in font, a
/// streaming container, the tunables table). `content_root` is the folder
/// relative content paths are read from. Missing or malformed content gives
/// FAILED lines; the steps that need it are reported failed as well, never
/// run on what is not there.
void check_content(check_counter& c, const char* content_root);

/// Reads a sample file (through the file layer, at most 1 MiB) whole; false
/// when it is missing, empty, too large or cannot be read.
bool check_read_file(const char* name, std::vector<uint8_t>& out);
