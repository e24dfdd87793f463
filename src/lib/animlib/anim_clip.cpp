#include "lib/animlib/anim_clip.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "lib/animlib/anim_clip_format.h"
#include "lib/animlib/anim_clip_layout.h"
#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/hash/hash_functions.h"

namespace {

struct trigger_name {
    char name[ANIM_TRIGGER_NAME_SIZE];
    uint32_t hash;
};

anim_clip g_clips[ANIM_CLIP_MAX];
int32_t g_name_index[ANIM_CLIP_INDEX_SLOTS];
int32_t g_longest_probe = 0;
int32_t g_clips_registered = 0;
anim_trigger_occurrence g_occurrences[ANIM_TRIGGER_OCCURRENCE_MAX];
int32_t g_occurrences_used = 0;
trigger_name g_trigger_names[ANIM_TRIGGER_NAME_MAX];
int32_t g_trigger_names_used = 0;

int32_t slot_of(uint32_t checksum, int32_t step)
{
    return static_cast<int32_t>((checksum % ANIM_CLIP_INDEX_SLOTS + static_cast<uint32_t>(step)) %
                                ANIM_CLIP_INDEX_SLOTS);
}

void clear_link(anim_clip* c)
{
    c->data = nullptr;
    c->playable = false;
    c->map_offset = CLIP_OFFSET_NONE;
    c->root_offset = CLIP_OFFSET_NONE;
    c->track_offset = CLIP_OFFSET_NONE;
    c->curve_table_offset = CLIP_OFFSET_NONE;
    c->curve_count = 0;
}

// Removes the slot holding this record: a record whose name shares its
// checksum with an indexed one was never indexed, and dropping it must not
// unindex the other.
void unindex_record(int32_t clip)
{
    const uint32_t checksum = g_clips[clip].checksum;
    for (int32_t step = 0; step <= g_longest_probe; ++step) {
        int32_t& slot = g_name_index[slot_of(checksum, step)];
        if (slot == clip) {
            slot = -1;
            return;
        }
    }
}

int32_t link(int32_t index, const char* name, const void* data, uint64_t size, bool hold)
{
    anim_clip* const c = anim_clip_from_index(index);
    if (c == nullptr || c->checksum == 0) {
        return -1;
    }
    if ((c->flags & ANIM_CLIP_HELD) != 0 || c->data != nullptr) {
        return index;
    }
    const uint8_t* const bytes = static_cast<const uint8_t*>(data);
    char source[96];
    if (name != nullptr) {
        std::snprintf(source, sizeof(source), "clip \"%s\"", name);
    } else {
        std::snprintf(source, sizeof(source), "clip %d (checksum %08" PRIx32 ")", index, c->checksum);
    }
    if (bytes == nullptr || size < CLIP_HEADER_SIZE) {
        content_refuse(source, "shorter than the clip header");
        return -1;
    }
    anim_clip checked = *c;
    const bool current = bytes[CLIP_AT_VERSION] == CLIP_VERSION;
    if (current) {
        if (const char* why = clip_check(bytes, size, &checked)) {
            content_refuse(source, "%s", why);
            return -1;
        }
    }
    *c = checked;
    c->data_size = size;
    c->data = bytes;
    c->playable = current;
    if (hold) {
        c->flags |= ANIM_CLIP_HELD;
    }
    return current ? index : -1;
}

}  // namespace

void anim_clip_table_clear()
{
    for (anim_clip& c : g_clips) {
        c = anim_clip{};
        clear_link(&c);
    }
    for (int32_t& slot : g_name_index) {
        slot = -1;
    }
    g_longest_probe = 0;
    g_clips_registered = 0;
    g_occurrences_used = 0;
    g_trigger_names_used = 0;
}

void anim_clip_table_release()
{
    for (int32_t i = 0; i < g_clips_registered; ++i) {
        clear_link(&g_clips[i]);
        g_clips[i].flags &= ~ANIM_CLIP_HELD;
    }
}

int32_t anim_clip_find_by_checksum(uint32_t checksum)
{
    if (checksum == 0) {
        return -1;
    }
    // The whole longest distance is scanned: a slot cleared on the way does
    // not end the probe.
    for (int32_t step = 0; step <= g_longest_probe; ++step) {
        const int32_t clip = g_name_index[slot_of(checksum, step)];
        if (clip >= 0 && g_clips[clip].checksum == checksum) {
            return clip;
        }
    }
    return -1;
}

int32_t anim_clip_find(const char* name)
{
    return anim_clip_find_by_checksum(checksum_stri_value(name));
}

int32_t anim_clip_register(const char* name, uint32_t checksum, bool through_tables)
{
    const int32_t found = anim_clip_find(name);
    if (found >= 0) {
        return found;
    }
    const uint32_t key = checksum != 0 ? checksum : checksum_stri_value(name);
    if (key == 0) {
        return -1;  // 0 marks a free record
    }
    int32_t index = -1;
    if (g_clips_registered < ANIM_CLIP_MAX) {
        index = g_clips_registered++;
    } else {
        for (int32_t i = 0; i < ANIM_CLIP_MAX && index < 0; ++i) {
            index = g_clips[i].checksum == 0 ? i : -1;
        }
        if (index < 0) {
            return -1;
        }
    }
    for (int32_t step = 0; step < ANIM_CLIP_INDEX_SLOTS; ++step) {
        int32_t& slot = g_name_index[slot_of(key, step)];
        if (slot >= 0 && g_clips[slot].checksum == key) {
            // The record is made but stays unfound: content should not have
            // two names with one checksum.
            debug_warning(false, "anim", "clip \"%s\" shares its checksum %08" PRIx32 " with clip %d", name, key, slot);
            break;
        }
        if (slot < 0) {
            slot = index;
            g_longest_probe = step > g_longest_probe ? step : g_longest_probe;
            break;
        }
    }
    anim_clip& c = g_clips[index];
    clear_link(&c);
    c.data_size = 0;
    c.checksum = key;
    c.play_counter = 0;
    c.flags = through_tables ? ANIM_CLIP_TABLED : 0;
    // A reused record carries none of the old clip's triggers (their pool
    // pairs stay used: the pool never compacts).
    c.trigger_count = 0;
    c.triggers = nullptr;
    return index;
}

void anim_clip_unindex(uint32_t checksum)
{
    for (int32_t step = 0; step <= g_longest_probe; ++step) {
        int32_t& slot = g_name_index[slot_of(checksum, step)];
        if (slot >= 0 && g_clips[slot].checksum == checksum) {
            slot = -1;
            return;
        }
    }
}

anim_clip* anim_clip_from_index(int32_t clip)
{
    return clip >= 0 && clip < g_clips_registered ? &g_clips[clip] : nullptr;
}

bool anim_clip_add_trigger(int32_t clip, int32_t trigger, int32_t frame)
{
    anim_clip* const c = anim_clip_from_index(clip);
    if (c == nullptr || c->checksum == 0 || trigger < 0 || trigger >= g_trigger_names_used ||
        g_occurrences_used >= ANIM_TRIGGER_OCCURRENCE_MAX || c->trigger_count >= ANIM_CLIP_TRIGGERS_MAX) {
        return false;
    }
    // Frames beyond 65,535 (no clip is longer) would overflow the tick.
    if (frame < 0 || frame > 0xFFFF) {
        return false;
    }
    const int32_t tick = frame * static_cast<int32_t>(CLIP_TICKS_PER_FRAME);
    for (int32_t i = 0; i < c->trigger_count; ++i) {
        if (c->triggers[i].trigger == trigger && c->triggers[i].tick == tick) {
            return true;
        }
    }
    anim_trigger_occurrence* const pair = &g_occurrences[g_occurrences_used];
    if (c->trigger_count > 0 && c->triggers + c->trigger_count != pair) {
        return false;
    }
    if (c->trigger_count == 0) {
        c->triggers = pair;
    }
    *pair = {trigger, tick};
    ++g_occurrences_used;
    ++c->trigger_count;
    return true;
}

bool anim_trigger_register(const char* name)
{
    if (name == nullptr || std::strlen(name) >= ANIM_TRIGGER_NAME_SIZE ||
        g_trigger_names_used >= ANIM_TRIGGER_NAME_MAX) {
        return false;
    }
    if (anim_trigger_find(name) >= 0) {
        return true;
    }
    trigger_name& t = g_trigger_names[g_trigger_names_used++];
    std::memset(t.name, 0, sizeof(t.name));
    std::memcpy(t.name, name, std::strlen(name));
    t.hash = string_hash_rol6_nocase(name);
    return true;
}

int32_t anim_trigger_find(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    const uint32_t hash = string_hash_rol6_nocase(name);
    for (int32_t i = 0; i < g_trigger_names_used; ++i) {
        if (g_trigger_names[i].hash == hash) {
            return i;
        }
    }
    return -1;
}

int32_t anim_trigger_count()
{
    return g_trigger_names_used;
}

int32_t anim_clip_trigger_tick(int32_t trigger, int32_t clip, int32_t n)
{
    const anim_clip* const c = anim_clip_from_index(clip);
    if (c == nullptr || n < 0) {
        return -1;
    }
    for (int32_t i = 0; i < c->trigger_count; ++i) {
        if (c->triggers[i].trigger == trigger && n-- == 0) {
            return c->triggers[i].tick;
        }
    }
    return -1;
}

int32_t anim_clip_link_data(int32_t clip, const void* data, uint64_t size, bool hold)
{
    return link(clip, nullptr, data, size, hold);
}

int32_t anim_clip_set_data(const char* name, const void* data, uint64_t size, bool hold)
{
    return link(anim_clip_find(name), name, data, size, hold);
}

anim_clip* anim_clip_drop_data(int32_t clip)
{
    anim_clip* const c = anim_clip_from_index(clip);
    if (c == nullptr || (c->flags & ANIM_CLIP_HELD) != 0) {
        return c;
    }
    unindex_record(clip);
    c->data_size = 0;
    c->checksum = 0;
    c->play_counter = 0;
    clear_link(c);
    return nullptr;
}

void anim_clip_detach_data(int32_t clip)
{
    anim_clip* const c = anim_clip_from_index(clip);
    if (c != nullptr && (c->flags & ANIM_CLIP_HELD) == 0) {
        clear_link(c);
    }
}

bool anim_clip_is_loaded(int32_t clip)
{
    const anim_clip* const c = anim_clip_from_index(clip);
    return c != nullptr && c->data != nullptr;
}

bool anim_clip_has_data(int32_t clip)
{
    return anim_clip_is_loaded(clip);
}

bool anim_clip_is_tabled(int32_t clip)
{
    const anim_clip* const c = anim_clip_from_index(clip);
    return c != nullptr && (c->flags & ANIM_CLIP_TABLED) != 0;
}

bool anim_clip_is_playable(int32_t clip)
{
    const anim_clip* const c = anim_clip_from_index(clip);
    return c != nullptr && c->data != nullptr && c->playable;
}

void anim_clip_count_play(int32_t clip, int32_t ticks)
{
    anim_clip* const c = anim_clip_from_index(clip);
    if (c != nullptr) {
        std::atomic_ref<uint32_t>(c->play_counter).fetch_add(static_cast<uint32_t>(ticks), std::memory_order_relaxed);
    }
}
