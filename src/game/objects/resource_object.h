// resource_object: a base_object whose resources live in a streaming
// container, so that it may only be active while that container is loaded.
#pragma once

#include <cstdint>

#include "game/objects/base_object.h"

struct stream2_container;

// resource_object::resource_flags (the world's streaming keeps them).
constexpr uint8_t RESOURCE_FLAG_LOAD_REQUESTED = 0x01;
constexpr uint8_t RESOURCE_FLAG_CONTAINER_GIVEN = 0x02;

class resource_object : public base_object {
public:
    static constexpr uint8_t TYPE_ID = OBJECT_TYPE_RESOURCE_OBJECT;

    resource_object() = default;
    void set_list_index(uint8_t list_type_id, uint16_t index) override;
    uint16_t get_list_index(uint8_t list_type_id) const override;
    // The base test, and no container or a loaded one.
    bool in_loaded_zone() override;

    uint16_t list_index_2 = OBJECT_LIST_INDEX_NONE;
    stream2_container* stream_container = nullptr;
    uint8_t resource_flags = 0;
};

// Gives the object its container: false when it has one already or none is
// given; otherwise the world stores it.
bool resource_object_set_container(resource_object* object, stream2_container* container, uint8_t flag);
// Whether the object's container is loaded.
bool physical_object_is_loaded(const resource_object* object);
// Property lists of these classes start as object_props_init and
// object_props_init_transform.
void resource_object_props_init(object_prop_list* list);
void physical_object_props_init_transform(object_prop_list* list, const vector3& position, const matrix33& orientation);
