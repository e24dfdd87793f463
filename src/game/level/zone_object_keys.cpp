#include "game/level/zone_object_keys.h"

#include "lib/jolib/util/hash/hash_table.h"

namespace {

using zone_key_table = data_hash_table<uint64_t, c_object*, uint64_hash, ZONE_OBJECT_KEYS_CAPACITY, uint16_t>;

zone_key_table& zone_keys()
{
    static zone_key_table table;
    return table;
}

}  // namespace

bool zone_object_key_add(uint64_t key, c_object* object)
{
    return zone_keys().add_with_data(key, object);
}

c_object* zone_object_key_find(uint64_t key)
{
    c_object* const* const found = zone_keys().find_data(key);
    return found != nullptr ? *found : nullptr;
}

void zone_object_keys_clear()
{
    zone_keys().clear();
}
