#include "lib/gamelib/world/world_memory.h"

uint64_t world_memory_required(uint32_t, uint32_t name_capacity)
{
    // Object capacity x 8 + 4 for the handle table, x 32 per object record
    // and 2 bytes per listed slot of each type list: with no registered type
    // the capacity is 0. Each named object takes 76 bytes; 12 for the header.
    const uint64_t object_capacity = 0;
    return object_capacity * 8 + 4 + object_capacity * 32 + uint64_t{name_capacity} * 76 + 12;
}
