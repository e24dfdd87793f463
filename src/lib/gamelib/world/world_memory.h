// The engine world's memory: what its set-up takes from the "objects" pool.
#pragma once

#include <cstdint>

// Bytes the world's set-up takes for `type_count` object types and room for
// `name_capacity` named objects. For now no concrete object type is
// registered, so only the fixed parts and the name table count.
uint64_t world_memory_required(uint32_t type_count, uint32_t name_capacity);
