// The keys of the placed objects that zones publish (zones of types 1, 3
// and 10): key to object, 10,000 entries. The first object of a key stays;
// entries past the capacity are dropped. Emptied at each world load. Zone
// loads run on the stream step's thread: main thread, or the city-load
// thread while it holds the world.
#pragma once

#include <cstdint>

struct c_object;

constexpr uint32_t ZONE_OBJECT_KEYS_CAPACITY = 10000;

// False when the key is present (the first object stays) or the table is
// full.
bool zone_object_key_add(uint64_t key, c_object* object);
c_object* zone_object_key_find(uint64_t key);
void zone_object_keys_clear();
