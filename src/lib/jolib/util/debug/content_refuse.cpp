#include "lib/jolib/util/debug/content_refuse.h"

#include <cstdio>

#include "lib/jolib/util/debug/debug_output.h"

bool content_refuse_v(const char* source, const char* reason, va_list args, char* line, size_t line_size)
{
    // Room for any path the file layer keeps and a sentence of reason.
    char why[512];
    char text[768];
    std::vsnprintf(why, sizeof why, reason != nullptr ? reason : "", args);
    std::snprintf(text, sizeof text, "Refused %s: %s", source != nullptr && source[0] != '\0' ? source : "(unnamed)",
                  why);
    debug_error(false, "always_on", "%s\n", text);
    if (line != nullptr && line_size != 0) {
        std::snprintf(line, line_size, "%s", text);
    }
    return false;
}

bool content_refuse(const char* source, const char* reason, ...)
{
    va_list args;
    va_start(args, reason);
    content_refuse_v(source, reason, args, nullptr, 0);
    va_end(args);
    return false;
}
