#include "game/multi/multi_core/delta_compression/dc_ownership.h"

#include "game/objects/base_object.h"

namespace {
object_give_ownership_hook g_give_hook = nullptr;
}  // namespace

void object_give_ownership(base_object* object, multi_connection* connection)
{
    if (object != nullptr && object->net_entry != nullptr && g_give_hook != nullptr) {
        g_give_hook(object, connection);
    }
}

bool object_can_give_ownership(const base_object* object)
{
    return object != nullptr && object->net_entry != nullptr;
}

bool object_has_ownership_request(const base_object*)
{
    return false;
}

void object_set_give_ownership_hook(object_give_ownership_hook hook)
{
    g_give_hook = hook;
}
