#include "lib/gamelib/world/object_instantiator.h"

#include "lib/jolib/util/hash/checksum.h"

object_instantiator* object_type_table[OBJECT_TYPE_TABLE_SIZE] = {};

object_instantiator::object_instantiator(uint8_t id, uint8_t parent_id, const char* name)
    : type_id(id), parent_type_id(parent_id), is_a{}, class_name(name), class_checksum(checksum_str_value(name))
{
}

bool object_type_register(object_instantiator* record)
{
    if (record == nullptr || record->type_id >= OBJECT_TYPE_NONE) {
        return false;
    }
    record->is_a.clear();
    object_type_table[record->type_id] = record;
    return true;
}
