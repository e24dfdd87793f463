#include "lib/gamelib/world/world_memory.h"

#include "lib/gamelib/world/object_instantiator.h"
#include "lib/gamelib/world/object_table.h"

void world_type_capacities(object_instantiator* const* types, uint32_t type_count, uint64_t* counts)
{
    for (uint32_t t = 0; t < type_count; ++t) {
        counts[t] = 0;
    }
    for (uint32_t t = 0; t < type_count; ++t) {
        const object_instantiator* const record = types[t];
        if (record == nullptr || record->is_abstract() || record->capacity() <= 0) {
            continue;
        }
        const auto capacity = static_cast<uint64_t>(record->capacity());
        uint32_t id = t;
        for (;;) {
            counts[id] += capacity;
            const uint32_t parent = types[id] != nullptr ? types[id]->parent_type_id : OBJECT_TYPE_NONE;
            if (parent >= id) {
                break;  // the root, or a parent that does not come first
            }
            id = parent;
        }
    }
}

uint64_t world_memory_required(object_instantiator* const* types, uint32_t type_count, uint32_t name_capacity)
{
    if (type_count > OBJECT_TYPE_NONE) {
        type_count = OBJECT_TYPE_NONE;
    }
    uint64_t counts[OBJECT_TYPE_NONE];
    world_type_capacities(types, type_count, counts);
    uint64_t pools = 0;
    for (uint32_t t = 0; t < type_count; ++t) {
        const object_instantiator* const record = types[t];
        if (record != nullptr && !record->is_abstract()) {
            pools += static_cast<uint64_t>(record->memory_size()) + 20;
        }
    }
    const uint64_t capacity = type_count != 0 ? counts[0] : 0;
    uint64_t type_lists = 0;
    for (uint32_t t = 1; t < type_count; ++t) {
        type_lists += counts[t] * 2;
    }
    // The object list and its header, the type lists, four table slots of
    // 8 bytes and their tag bytes per object, and per name a bucket, a
    // 64-byte record and its links; 12 for the world's own header.
    const uint64_t table = capacity * OBJECT_TABLE_SLOTS_PER_OBJECT * (sizeof(ebn_object*) + 1);
    return pools + capacity * 8 + 4 + type_lists + table + uint64_t{name_capacity} * 76 + 12;
}

uint64_t world_memory_required(uint32_t type_count, uint32_t name_capacity)
{
    return world_memory_required(object_type_table, type_count, name_capacity);
}
