// Path operations of the file layer. '\\' and '/' both separate components.
#include <cstring>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/strings/string_util.h"

namespace {

template <class ch>
bool is_sep(ch c)
{
    return c == ch('\\') || c == ch('/');
}

template <class ch>
size_t text_length(const ch* text)
{
    size_t n = 0;
    while (text[n]) {
        ++n;
    }
    return n;
}

// Index of the last separator, or -1.
template <class ch>
ptrdiff_t last_sep(const ch* path, size_t len)
{
    for (size_t i = len; i > 0; --i) {
        if (is_sep(path[i - 1])) {
            return static_cast<ptrdiff_t>(i - 1);
        }
    }
    return -1;
}

// Index of the extension's '.' in the last component, or len.
template <class ch>
size_t extension_at(const ch* path, size_t len)
{
    const ptrdiff_t sep = last_sep(path, len);
    for (size_t i = len; i > static_cast<size_t>(sep + 1); --i) {
        if (path[i - 1] == ch('.')) {
            return i - 1;
        }
    }
    return len;
}

// Copies n characters of src into dest and terminates; false (dest empty)
// when they do not fit.
template <class ch>
bool copy_part(ch* dest, size_t size, const ch* src, size_t n)
{
    if (!dest || size == 0) {
        return false;
    }
    if (n + 1 > size) {
        dest[0] = ch(0);
        return false;
    }
    std::memmove(dest, src, n * sizeof(ch));
    dest[n] = ch(0);
    return true;
}

template <class ch>
bool strip_extension(ch* dest, size_t size, const ch* path)
{
    if (!path) {
        return copy_part(dest, size, path, 0);
    }
    const size_t len = text_length(path);
    return copy_part(dest, size, path, extension_at(path, len));
}

template <class ch>
bool get_directory(ch* dest, size_t size, const ch* path)
{
    if (!path) {
        copy_part(dest, size, path, 0);
        return false;
    }
    const ptrdiff_t sep = last_sep(path, text_length(path));
    if (sep < 0) {
        copy_part(dest, size, path, 0);
        return false;
    }
    return copy_part(dest, size, path, static_cast<size_t>(sep + 1));
}

// Appends text to dest (holding used characters); false when it overflows.
bool append(char* dest, size_t size, size_t* used, const char* text, size_t n)
{
    if (*used + n + 1 > size) {
        return false;
    }
    std::memcpy(dest + *used, text, n);
    *used += n;
    dest[*used] = '\0';
    return true;
}

}  // namespace

bool path_get_filename(char* dest, size_t size, const char* path)
{
    if (!path) {
        return copy_part(dest, size, "", 0);
    }
    const size_t len = std::strlen(path);
    const ptrdiff_t sep = last_sep(path, len);
    return copy_part(dest, size, path + sep + 1, len - static_cast<size_t>(sep + 1));
}

bool path_get_directory(char* dest, size_t size, const char* path)
{
    return get_directory(dest, size, path);
}

bool path_get_directory(char16_t* dest, size_t size, const char16_t* path)
{
    return get_directory(dest, size, path);
}

const char* path_get_extension(const char* path)
{
    if (!path) {
        return "";
    }
    const size_t len = std::strlen(path);
    return path + extension_at(path, len);
}

bool path_strip_extension(char* dest, size_t size, const char* path)
{
    return strip_extension(dest, size, path);
}

bool path_strip_extension(char16_t* dest, size_t size, const char16_t* path)
{
    return strip_extension(dest, size, path);
}

bool path_get_basename(char* dest, size_t size, const char* path)
{
    if (!path) {
        return copy_part(dest, size, "", 0);
    }
    const size_t len = std::strlen(path);
    const size_t start = static_cast<size_t>(last_sep(path, len) + 1);
    const size_t ext = extension_at(path, len);
    return copy_part(dest, size, path + start, ext - start);
}

bool path_set_extension(char* dest, size_t size, const char* path, const char* extension)
{
    if (!dest || size == 0 || !path) {
        return false;
    }
    const size_t len = std::strlen(path);
    const size_t stem = extension_at(path, len);
    size_t used = 0;
    char tmp[4096];
    if (size > sizeof(tmp)) {
        size = sizeof(tmp);
    }
    tmp[0] = '\0';
    const char* ext = extension ? extension : "";
    bool ok = append(tmp, size, &used, path, stem);
    if (ok && *ext && *ext != '.') {
        ok = append(tmp, size, &used, ".", 1);
    }
    ok = ok && append(tmp, size, &used, ext, std::strlen(ext));
    if (!ok) {
        dest[0] = '\0';
        return false;
    }
    std::memcpy(dest, tmp, used + 1);
    return true;
}

bool path_add_suffix(char* dest, size_t size, const char* path, const char* suffix)
{
    if (!dest || size == 0 || !path) {
        return false;
    }
    const size_t len = std::strlen(path);
    const size_t stem = extension_at(path, len);
    const char* sfx = suffix ? suffix : "";
    char tmp[4096];
    if (size > sizeof(tmp)) {
        size = sizeof(tmp);
    }
    size_t used = 0;
    const bool ok = append(tmp, size, &used, path, stem) && append(tmp, size, &used, "_", 1) &&
                    append(tmp, size, &used, sfx, std::strlen(sfx)) &&
                    append(tmp, size, &used, path + stem, len - stem);
    if (!ok) {
        dest[0] = '\0';
        return false;
    }
    std::memcpy(dest, tmp, used + 1);
    return true;
}

bool path_strip_prefix(char* dest, size_t size, const char* path, const char* prefix)
{
    if (!dest || size == 0) {
        return false;
    }
    dest[0] = '\0';
    if (!path || !prefix) {
        return false;
    }
    if (std::strlen(path) > 256 || std::strlen(prefix) > 256) {
        return false;
    }
    const char* p = path;
    const char* q = prefix;
    while (*q) {
        if (!*p) {
            return false;
        }
        if (is_sep(*q) && is_sep(*p)) {
            // A doubled backslash counts as one separator on either side.
            ++q;
            ++p;
            if (*q == '\\' && q[-1] == '\\') {
                ++q;
            }
            if (*p == '\\' && p[-1] == '\\') {
                ++p;
            }
            continue;
        }
        char a = *p;
        char b = *q;
        if (a >= 'A' && a <= 'Z') {
            a = static_cast<char>(a - 'A' + 'a');
        }
        if (b >= 'A' && b <= 'Z') {
            b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b) {
            return false;
        }
        ++p;
        ++q;
    }
    // The separator after a prefix that does not end in one is dropped.
    if (q != prefix && !is_sep(q[-1])) {
        if (*p && !is_sep(*p)) {
            return false;
        }
    }
    while (is_sep(*p)) {
        ++p;
    }
    return copy_part(dest, size, p, std::strlen(p));
}

bool cfile_is_content_name(const char* name)
{
    if (!name || !*name || is_sep(name[0])) {
        return false;
    }
    // A drive letter ("c:") makes a Windows path absolute.
    if (name[1] == ':') {
        return false;
    }
    const char* comp = name;
    for (const char* p = name;; ++p) {
        if (*p == '\0' || is_sep(*p)) {
            if (p - comp == 2 && comp[0] == '.' && comp[1] == '.') {
                return false;
            }
            if (*p == '\0') {
                break;
            }
            comp = p + 1;
        }
    }
    return true;
}
