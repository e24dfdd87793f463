#include "game/level/zone_files.h"

#include <strings.h>

#include <cstring>

namespace {

uint32_t g_release_calls = 0;
const stream2_container* g_last_released = nullptr;
uint32_t g_load_calls = 0;

}  // namespace

void zone_container_release_objects(stream2_container* container, bool)
{
    ++g_release_calls;
    g_last_released = container;
}

uint32_t zone_container_release_calls()
{
    return g_release_calls;
}

const stream2_container* zone_container_last_released()
{
    return g_last_released;
}

bool zone_container_load(stream2_container*)
{
    ++g_load_calls;
    return true;
}

uint32_t zone_container_load_calls()
{
    return g_load_calls;
}

uint32_t zone_trigger_definitions_collect(const stream2_container*, zone_trigger_records*, uint32_t)
{
    return 0;
}

namespace {

// Copies [begin, end) into out, without the first layer marker unless kept.
bool copy_zone_name(const char* begin, const char* end, char* out, size_t size, bool keep_markers)
{
    if (out == nullptr || size == 0) {
        return false;
    }
    out[0] = '\0';
    if (begin == nullptr || end == nullptr || end < begin) {
        return false;
    }
    size_t n = 0;
    bool removed = keep_markers;
    for (const char* p = begin; p < end; ++p) {
        if (!removed && (*p == '!' || *p == '$' || *p == '`')) {
            removed = true;
            continue;
        }
        if (n + 1 >= size) {
            out[0] = '\0';
            return false;
        }
        out[n++] = *p;
    }
    out[n] = '\0';
    return true;
}

bool ends_with_zonex(const char* name)
{
    const size_t length = std::strlen(name);
    return length >= 6 && strcasecmp(name + length - 6, ".zonex") == 0;
}

}  // namespace

bool zone_file_name_to_zone_name(const char* file_name, char* out, size_t size, bool keep_markers)
{
    const char* const tilde = file_name != nullptr ? std::strchr(file_name, '~') : nullptr;
    if (tilde == nullptr || tilde[1] == '\0') {
        return copy_zone_name(nullptr, nullptr, out, size, keep_markers);
    }
    const char* const begin = tilde + 2;  // past the part letter
    const char* const end = std::strchr(begin, ends_with_zonex(file_name) ? '~' : '.');
    return copy_zone_name(begin, end, out, size, keep_markers);
}

bool zone_file_name_to_zone_name_plain(const char* file_name, char* out, size_t size)
{
    const char* const tilde = file_name != nullptr ? std::strchr(file_name, '~') : nullptr;
    const char* const end = tilde != nullptr ? std::strchr(tilde + 1, '.') : nullptr;
    return copy_zone_name(tilde != nullptr ? tilde + 1 : nullptr, end, out, size, false);
}
