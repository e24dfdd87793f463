#include "game/level/kmz_world.h"

#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/objects/resource_object.h"
#include "lib/gamelib/world/ebn_world.h"

namespace {

uint32_t g_deactivation_requests = 0;
object_handle g_last_deactivation = OBJECT_HANDLE_NONE;

}  // namespace

bool world_destroy_object(ebn_object* object, bool force)
{
    ebn_world* const world = world_get_current();
    if (world == nullptr || object == nullptr) {
        return false;
    }
    if (!force && object_is_type(object, OBJECT_TYPE_BASE_OBJECT)) {
        const auto* const base = static_cast<const base_object*>(object);
        if (base->net_entry != nullptr && !object_is_owned_locally(base)) {
            return false;
        }
    }
    return world->destroy_object(object);
}

void object_queue_deactivation(base_object* object)
{
    if (object != nullptr) {
        ++g_deactivation_requests;
        g_last_deactivation = object->handle;
    }
}

void object_parent_changed(base_object*, ebn_object*, bool) {}

const level_record* world_level_record()
{
    return nullptr;
}

bool world_set_object_container(resource_object* object, stream2_container* container, uint8_t flag)
{
    if (object == nullptr || (object->flags & OBJECT_FLAG_RESOURCES_LOADED) != 0) {
        return false;
    }
    object->stream_container = container;
    object->resource_flags = static_cast<uint8_t>((object->resource_flags & ~2u) | (flag != 0 ? 2u : 0u));
    return true;
}

uint32_t world_deactivation_request_count()
{
    return g_deactivation_requests;
}

object_handle world_last_deactivation_request()
{
    return g_last_deactivation;
}
