// Shared between the files of the XML reader and the parse module; not for
// other callers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/os.h"

// The lock of the XML reader's process-wide state. Re-entrant: a file load
// holds it around the parse, which takes it again.
os_critical_section& xml_state_lock();

struct xml_lock_guard {
    xml_lock_guard() { xml_state_lock().enter(); }
    ~xml_lock_guard() { xml_state_lock().leave(); }
    xml_lock_guard(const xml_lock_guard&) = delete;
    xml_lock_guard& operator=(const xml_lock_guard&) = delete;
};

// ASCII case folding, as content names and words are compared: by hand, so
// that no locale can change the result.
inline char xml_fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Equal texts, ignoring case.
inline bool xml_same_text(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (*a != *b && xml_fold(*a) != xml_fold(*b)) {
            return false;
        }
        if (*a == '\0') {
            return true;
        }
    }
}

// The first n bytes of the texts are equal, ignoring case (a shorter text
// differs at its terminator).
inline bool xml_same_prefix(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i] && xml_fold(a[i]) != xml_fold(b[i])) {
            return false;
        }
        if (a[i] == '\0') {
            return true;
        }
    }
    return true;
}

// Replaces the calling thread's error text.
void xml_set_error_text(const char* text);

// The C library's signed conversion as a 32-bit long gives it: base from the
// prefix, values outside 32 bits clamped.
int32_t xml_parse_c_int(const char* text);
