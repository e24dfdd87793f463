#include "game/objects/object_props.h"

#include <cstring>

#include "game/objects/base_object.h"

void object_props_init(object_prop_list* list)
{
    object_prop_list_init(list);
}

void object_props_init_transform(object_prop_list* list, const vector3& position, const matrix33& orientation)
{
    object_props_init(list);
    object_props_set_transform(list, position, orientation);
}

void object_props_set_transform(object_prop_list* list, const vector3& position, const matrix33& orientation)
{
    static_assert(sizeof(vector3) == 12 && sizeof(matrix33) == 36);
    object_prop_list_add_data(list, object_position_key, &position, sizeof(vector3));
    object_prop_list_add_data(list, object_orientation_key, &orientation, sizeof(matrix33));
}

void object_props_set_transform_of(object_prop_list* list, const base_object* object)
{
    object_props_set_transform(list, object->position, object->orientation);
}

void object_props_set_cutscene(object_prop_list* list)
{
    const uint8_t one = 1;
    object_prop_list_add_data(list, object_is_cutscene_key, &one, 1);
}

void object_props_set_ignore_zone_activation(object_prop_list* list)
{
    const uint8_t one = 1;
    object_prop_list_add_data(list, object_ignore_zone_activation_key, &one, 1);
}

void object_props_set_dcmo(object_prop_list* list, dc_master_object* record)
{
    if (record != nullptr) {
        static_assert(sizeof(record) == 8);
        object_prop_list_add_data(list, object_dcmo_key, &record, sizeof(record));
    }
}

void props_set_human_variant_checksum(object_prop_list* list, uint32_t value)
{
    object_prop_list_add_data(list, human_variant_checksum_key, &value, sizeof(value));
}

bool object_props_read_exact(object_prop_list* list, const object_prop_key& key, void* out, uint32_t size)
{
    object_prop_entry* entry = nullptr;
    if (!object_prop_list_find_typed(&entry, list, key, OBJECT_PROP_DATA) || entry->size != size) {
        return false;
    }
    std::memcpy(out, entry->data(), size);
    return true;
}

void* object_props_get_pointer(object_prop_list* list, const object_prop_key& key)
{
    void* pointer = nullptr;
    if (list->owns_buffer == 0 || !object_props_read_exact(list, key, &pointer, sizeof(pointer))) {
        return nullptr;
    }
    return pointer;
}
