#include "lib/jolib/stream2/stream2_types.h"

#include <cstring>

#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/allocator.h"

namespace {

stream2_container_type g_container_types[STREAM2_TYPE_COUNT];
stream2_prim_type g_prim_types[STREAM2_TYPE_COUNT];

// Copies the text into the allocator; null stays null.
const char* copy_text(const char* text, v_allocator* allocator, uint32_t max_chars)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t n = std::strlen(text);
    n = n > max_chars ? max_chars : n;
    char* const copy = allocator != nullptr ? static_cast<char*>(allocator->alloc(n + 1, 1)) : nullptr;
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

bool name_matches(const char* registered, const char* name)
{
    return registered != nullptr && string_equal_nocase(registered, name);
}

}  // namespace

bool stream2_container_type_register(const stream2_container_type_desc* desc, v_allocator* allocator)
{
    if (desc == nullptr || desc->id >= STREAM2_TYPE_COUNT) {
        return false;
    }
    const char* const name = copy_text(desc->name != nullptr ? desc->name : "", allocator, STREAM2_TYPE_NAME_MAX);
    if (name == nullptr) {
        return false;
    }
    stream2_container_type& t = g_container_types[desc->id];
    t.load = desc->load;
    t.unload = desc->unload;
    t.destub = desc->destub;
    t.name = name;
    t.id = desc->id;
    t.flags = desc->flags;
    t.time_budget_us = desc->time_budget_us;
    t.default_allocator_index = desc->default_allocator;
    t.default_allocator = stream2_allocator_from_index(desc->default_allocator);
    t.prepackaged_allocator_index = desc->prepackaged_allocator;
    t.prepackaged_allocator = stream2_allocator_from_index(desc->prepackaged_allocator);
    return true;
}

bool stream2_prim_type_register(const stream2_prim_type_desc* desc, v_allocator* allocator)
{
    if (desc == nullptr || desc->id >= STREAM2_TYPE_COUNT) {
        return false;
    }
    const char* const name = copy_text(desc->name != nullptr ? desc->name : "", allocator, STREAM2_TYPE_NAME_MAX);
    if (name == nullptr) {
        return false;
    }
    stream2_prim_type& t = g_prim_types[desc->id];
    t.load = desc->load;
    t.unload = desc->unload;
    t.cpu_alignment = desc->cpu_alignment != 0 ? desc->cpu_alignment : 1;
    t.gpu_alignment = desc->gpu_alignment != 0 ? desc->gpu_alignment : 1;
    t.flags = desc->flags;
    t.name = name;
    for (int v = 0; v < 2; ++v) {
        t.cpu_extension[v] = copy_text(desc->cpu_extension[v], allocator, STREAM2_TYPE_NAME_MAX);
        t.gpu_extension[v] = copy_text(desc->gpu_extension[v], allocator, STREAM2_TYPE_NAME_MAX);
    }
    t.id = desc->id;
    return true;
}

uint8_t stream2_prim_type_find(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < STREAM2_TYPE_COUNT; ++i) {
        const stream2_prim_type& t = g_prim_types[i];
        if (t.id != 0 && name_matches(t.name, name)) {
            return t.id;
        }
    }
    return 0;
}

uint8_t stream2_container_type_find(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    for (uint32_t i = 1; i < STREAM2_TYPE_COUNT; ++i) {
        const stream2_container_type& t = g_container_types[i];
        if (t.id != 0 && name_matches(t.name, name)) {
            return t.id;
        }
    }
    return 0;
}

stream2_container_type* stream2_container_type_get(uint8_t id)
{
    if (id >= STREAM2_TYPE_COUNT || g_container_types[id].name == nullptr) {
        return nullptr;
    }
    return &g_container_types[id];
}

stream2_prim_type* stream2_prim_type_get(uint8_t id)
{
    if (id >= STREAM2_TYPE_COUNT || g_prim_types[id].name == nullptr) {
        return nullptr;
    }
    return &g_prim_types[id];
}

bool stream2_container_type_set_allocator(uint8_t type_id, uint8_t allocator_index)
{
    stream2_container_type* const t = stream2_container_type_get(type_id);
    if (allocator_index == 0 || t == nullptr) {
        return false;
    }
    if (t->default_allocator_index == allocator_index) {
        return true;
    }
    stream2_allocator* const next = stream2_allocator_from_index(allocator_index);
    // Containers already placed by the old allocator would be freed through
    // the new one: switch only while neither holds anything.
    if (next == nullptr || !next->is_empty() ||
        (t->default_allocator != nullptr && !t->default_allocator->is_empty())) {
        return false;
    }
    t->default_allocator_index = allocator_index;
    t->default_allocator = next;
    return true;
}

void stream2_types_clear()
{
    std::memset(static_cast<void*>(g_container_types), 0, sizeof g_container_types);
    std::memset(static_cast<void*>(g_prim_types), 0, sizeof g_prim_types);
}

const char* stream2_container_type_name(uint32_t id)
{
    switch (id) {
#define STREAM2_CONTAINER_TYPE(type_id, type_name) \
    case type_id:                                  \
        return type_name;
#include "lib/jolib/stream2/stream2_type_names.inc"
        default:
            return nullptr;
    }
}

const char* stream2_prim_type_name(uint32_t id)
{
    switch (id) {
#define STREAM2_PRIM_TYPE(type_id, type_name) \
    case type_id:                             \
        return type_name;
#include "lib/jolib/stream2/stream2_type_names.inc"
        default:
            return nullptr;
    }
}
