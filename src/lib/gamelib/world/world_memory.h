// The engine world's memory: what its set-up takes from the "objects" pool.
#pragma once

#include <cstdint>

class object_instantiator;

// Bytes the world's set-up takes for type ids 0 .. type_count - 1 of the
// registered factories and room for `name_capacity` named objects: each
// concrete type's pool (its memory_size) plus 20, the object list, the type
// lists, the object table with its tag bytes and the name records.
uint64_t world_memory_required(uint32_t type_count, uint32_t name_capacity);
// The same over another type table.
uint64_t world_memory_required(object_instantiator* const* types, uint32_t type_count, uint32_t name_capacity);

// Fills counts[0 .. type_count - 1] with the pool capacities summed over
// each type and its descendants (abstract types have none of their own);
// counts[0] is the object capacity of the whole world. Parents must have
// lower ids than their children; a record that breaks this adds to itself
// only.
void world_type_capacities(object_instantiator* const* types, uint32_t type_count, uint64_t* counts);
