#include "game/level/stream_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/level/world_zone_layout_build_shared.h"
#include "game/level/zone_files.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/util/memory/allocator.h"

bool stream_id_list::contains(world_cell_id id) const
{
    for (uint32_t i = 0; i < count; ++i) {
        if (ids[i] == id) {
            return true;
        }
    }
    return false;
}

bool stream_id_list::add(world_cell_id id)
{
    if (contains(id)) {
        return true;
    }
    if (count >= STREAM_LAYER_LIST_CAPACITY) {
        return false;
    }
    ids[count++] = id;
    return true;
}

void stream_id_list::remove(world_cell_id id)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (ids[i] != id) {
            ids[kept++] = ids[i];
        }
    }
    count = kept;
}

stream_layer_base::stream_layer_base(uint16_t layer_number) : layer(layer_number) {}

bool stream_layer_base::build_trigger_tree(const zone_trigger_records*, uint32_t, v_allocator*)
{
    return true;
}

void stream_layer_base::unload_all()
{
    unload_all_tables(true);
}

void stream_layer_base::unload_all_tables(bool last_first)
{
    // Only what this layer requested is given back: a container loaded for
    // another holder keeps that holder's reference.
    world_cell_id ids[STREAM_LAYER_LIST_CAPACITY];
    const uint32_t n = loaded.count;
    std::copy(loaded.ids, loaded.ids + n, ids);
    unload(ids, n, layer == 0);
    for (uint32_t k = 0; k < table_count; ++k) {
        stream_entry_table& table = tables[last_first ? table_count - 1 - k : k];
        for (uint32_t e = 0; e < table.count; ++e) {
            const stream_layer_entry* const entry = table.entries[e];
            for (uint16_t s = 0; entry != nullptr && entry->slots != nullptr && s < entry->slot_count; ++s) {
                stream2_container_destroy(entry->slots[s]);
            }
            table.entries[e] = nullptr;
        }
        table.count = 0;
    }
    loaded.count = 0;
    requested.count = 0;
}

bool stream_layer_base::add_zone_file(const char*, bool, v_allocator*)
{
    return false;
}

bool stream_layer_base::place_zone_container(uint32_t table, uint32_t index, uint8_t column, uint8_t row,
                                             const char* name, stream2_container* container, v_allocator* allocator)
{
    if (tables == nullptr || table >= table_count || index >= tables[table].capacity || allocator == nullptr) {
        return false;
    }
    stream_entry_table& t = tables[table];
    stream_layer_entry*& entry = t.entries[index];
    if (entry == nullptr) {
        auto* const made =
            static_cast<stream_layer_entry*>(allocator->alloc(sizeof(stream_layer_entry), alignof(stream_layer_entry)));
        if (made == nullptr || !stream_cell_init(made, column, row, layer, entry_capacity, allocator)) {
            return false;
        }
        entry = made;
        t.count = std::max(t.count, index + 1);
    }
    if (std::strpbrk(name, "^~") == nullptr) {
        if (entry->slot_count == 0) {
            if (entry_capacity == 0) {
                return false;
            }
            entry->slot_count = 1;
        }
        entry->slots[0] = container;
        return true;
    }
    // Slot 0 is kept for the plain container, which may come later.
    const uint16_t at = entry->slot_count == 0 ? 1 : entry->slot_count;
    if (at >= entry_capacity) {
        return false;
    }
    entry->slots[at] = container;
    entry->slot_count = static_cast<uint16_t>(at + 1);
    return true;
}

int32_t stream_zone_table_of(const char* zone_name)
{
    if (std::strncmp(zone_name, "dlc", 3) != 0 || zone_name[3] < '0' || zone_name[3] > '9') {
        return 0;
    }
    uint32_t number = 0;
    for (const char* p = zone_name + 3; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + static_cast<uint32_t>(*p - '0');
        if (number >= STREAM_LAYER_TABLES_MAX) {
            return -1;
        }
    }
    return static_cast<int32_t>(number);
}

int stream_compact_container_name(uint32_t table, char* out, size_t size)
{
    return table == 0 ? std::snprintf(out, size, "%s", "awld_compact")
                      : std::snprintf(out, size, "dlc%u_%s", table, "awld_compact");
}

uint32_t stream_layer_base::gather(const vector3&, world_cell_id*, uint32_t)
{
    return 0;
}

uint32_t stream_layer_base::cells_in_box(const vector3&, const vector3&, world_cell_id*, uint32_t) const
{
    return 0;
}

void stream_layer_base::entry_bounds(vector3* min, vector3* max, const stream_layer_entry*) const
{
    *min = vector3{0.0f, 0.0f, 0.0f};
    *max = vector3{0.0f, 0.0f, 0.0f};
}

void stream_layer_base::load(const world_cell_id* ids, uint32_t count, bool all_slots)
{
    for (uint32_t i = 0; i < count; ++i) {
        stream_layer_entry* const entry = entry_of(ids[i]);
        if (entry == nullptr || entry->slots == nullptr) {
            continue;
        }
        bool asked = false;
        if (all_slots) {
            for (uint16_t s = 0; s < entry->slot_count; ++s) {
                if (entry->slots[s] != nullptr) {
                    stream2_container_request(entry->slots[s]);
                    asked = true;
                }
            }
        } else if (stream2_container* const c = stream_entry_current_container(entry)) {
            stream2_container_request(c);
            asked = true;
        }
        if (asked && loaded.add(ids[i])) {
            entry->loaded_variant = entry->current_variant;
        }
    }
}

void stream_layer_base::unload(const world_cell_id* ids, uint32_t count, bool all_slots)
{
    for (uint32_t i = 0; i < count; ++i) {
        const world_cell_id id = ids[i];
        stream_layer_entry* const entry = entry_of(id);
        if (entry != nullptr && entry->slots != nullptr) {
            for (uint16_t s = 0; s < entry->slot_count; ++s) {
                stream2_container* const c = entry->slots[s];
                if (c != nullptr && (all_slots || s == entry->loaded_variant)) {
                    zone_container_release_objects(c, true);
                    stream2_container_release(c);
                }
            }
        }
        loaded.remove(id);
    }
}

stream_layer_entry* stream_layer_base::entry_of(world_cell_id id) const
{
    const uint32_t id_layer = world_zone_layer(id);
    if (id_layer >= WORLD_ZONE_LAYERS || id_layer != layer || tables == nullptr) {
        return nullptr;
    }
    const stream_entry_table* table = nullptr;
    uint32_t index = 0;
    if (world_zone_id_has_subtable(id)) {
        const uint32_t t = (id >> 7) & 0x1F;
        if (t >= STREAM_LAYER_TABLES_MAX || t >= table_count) {
            return nullptr;
        }
        table = &tables[t];
        index = id & 0x7F;
    } else {
        if (table_count == 0) {
            return nullptr;
        }
        table = &tables[0];
        index = id & WORLD_ZONE_INDEX_MASK;
    }
    if (table->entries == nullptr || index >= table->count || index >= table->capacity) {
        return nullptr;
    }
    stream_layer_entry* const entry = table->entries[index];
    return entry != nullptr && entry->layer == layer ? entry : nullptr;
}

void stream_layer_base::set_tables(stream_entry_table* entry_tables, uint32_t count)
{
    tables = entry_tables;
    table_count = count < STREAM_LAYER_TABLES_MAX ? count : STREAM_LAYER_TABLES_MAX;
}

stream2_container* stream_entry_current_container(const stream_layer_entry* entry)
{
    if (entry == nullptr || entry->slots == nullptr || entry->current_variant == STREAM_VARIANT_NONE ||
        entry->current_variant >= entry->slot_count) {
        return nullptr;
    }
    return entry->slots[entry->current_variant];
}

const char* stream_entry_name(const stream_layer_entry* entry)
{
    if (entry == nullptr || entry->slots == nullptr || entry->slot_count == 0 || entry->slots[0] == nullptr) {
        return nullptr;
    }
    return entry->slots[0]->name;
}

void stream_layer_base::get_bounds(vector3* min, vector3* max) const
{
    *min = vector3{0.0f, 0.0f, 0.0f};
    *max = *min;
}

void stream_layer_base::name_bounds(const char*, vector3* min, vector3* max) const
{
    stream_layer_base::get_bounds(min, max);
}

namespace {

// Appends the entry's containers (empty slots left out) while there is room;
// counts them all.
uint32_t append_containers(const stream_layer_entry* entry, stream2_container** out, uint32_t capacity, uint32_t n)
{
    for (uint16_t s = 0; entry != nullptr && entry->slots != nullptr && s < entry->slot_count; ++s) {
        if (entry->slots[s] != nullptr) {
            if (out != nullptr && n < capacity) {
                out[n] = entry->slots[s];
            }
            ++n;
        }
    }
    return n;
}

}  // namespace

uint32_t stream_layer_base::container_count() const
{
    return list_containers(nullptr, 0);
}

uint32_t stream_layer_base::list_containers(stream2_container** out, uint32_t capacity) const
{
    uint32_t n = 0;
    for (uint32_t t = 0; t < table_count; ++t) {
        for (uint32_t e = 0; e < tables[t].count; ++e) {
            n = append_containers(tables[t].entries[e], out, capacity, n);
        }
    }
    return out != nullptr ? std::min(n, capacity) : n;
}

uint32_t stream_layer_base::entry_containers(stream2_container** out, uint32_t capacity, world_cell_id id) const
{
    return std::min(append_containers(entry_of(id), out, capacity, 0), capacity);
}
