#include "game/objects/object_handle.h"

ebn_object* object_handle_table_find(object_handle)
{
    return nullptr;
}

bool object_is_type(const ebn_object*, uint32_t)
{
    return false;
}
