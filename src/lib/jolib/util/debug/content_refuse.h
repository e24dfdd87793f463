// The one line every reader of content files sends when it refuses its
// input (packfiles, compressed streams, file headers, asset caches,
// streaming definitions, pegs, fonts, tables, physics data): an error on the
// debug output reading "Refused <source>: <reason>", so that a bad file never
// fails without a word. The reader names what it read (the file, the archive
// entry, the container) and says why in a few words; it sends the line once,
// where the refusal is decided, and leaves its state as it was before the
// call. Any thread may refuse.
#pragma once

#include <cstdarg>
#include <cstddef>

// Sends the refusal; `reason` is printf-style. Always returns false, so that
// a reader can end with `return content_refuse(...)`.
bool content_refuse(const char* source, const char* reason, ...) __attribute__((format(printf, 2, 3)));

// The same, and copies the line sent (without its line end, cut to fit and
// always terminated) into `line` when it is not null, for a reader that also
// hands its refusals to a hook of its own.
bool content_refuse_v(const char* source, const char* reason, va_list args, char* line, size_t line_size);
