#include "game/objects/resource_object.h"

#include "game/level/kmz_world.h"
#include "game/objects/object_props.h"
#include "lib/jolib/stream2/stream2_container.h"

void resource_object::set_list_index(uint8_t list_type_id, uint16_t index)
{
    if (list_type_id == TYPE_ID) {
        list_index_2 = index;
    } else {
        base_object::set_list_index(list_type_id, index);
    }
}

uint16_t resource_object::get_list_index(uint8_t list_type_id) const
{
    return list_type_id == TYPE_ID ? list_index_2 : base_object::get_list_index(list_type_id);
}

bool resource_object::in_loaded_zone()
{
    return base_object::in_loaded_zone() &&
           (stream_container == nullptr || stream2_container_get_status(stream_container) == STREAM2_STATUS_LOADED);
}

bool resource_object_set_container(resource_object* object, stream2_container* container, uint8_t flag)
{
    if (object == nullptr || container == nullptr || object->stream_container != nullptr) {
        return false;
    }
    return world_set_object_container(object, container, flag);
}

bool physical_object_is_loaded(const resource_object* object)
{
    return object != nullptr && stream2_container_get_status(object->stream_container) == STREAM2_STATUS_LOADED;
}

void resource_object_props_init(object_prop_list* list)
{
    object_props_init(list);
}

void physical_object_props_init_transform(object_prop_list* list, const vector3& position, const matrix33& orientation)
{
    object_props_init_transform(list, position, orientation);
}
