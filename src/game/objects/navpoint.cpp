#include "game/objects/navpoint.h"

#include <cstring>

#include "game/gamewide/level_registry.h"
#include "game/objects/object_props.h"
#include "lib/jolib/util/hash/hash_functions.h"

namespace {

constexpr const char* k_navpoint_type_names[] = {"ground", "floating", "bookmark"};

int32_t navpoint_type_from_name(const char* type_name)
{
    if (type_name != nullptr) {
        for (int32_t i = 0; i < 3; ++i) {
            if (string_equal_nocase(type_name, k_navpoint_type_names[i])) {
                return i;
            }
        }
    }
    return NAVPOINT_TYPE_NOT_GIVEN;
}

}  // namespace

bool navpoint::load_props(object_prop_list* list)
{
    if (!base_object::load_props(list)) {
        return false;
    }
    navpoint_type = navpoint_type_from_name(object_prop_list_get_string(list, navpoint_type_key));
    uint8_t data_flags = 0;
    object_props_read_exact(list, navpoint_flags_key, &data_flags, 1);
    nav_flags = static_cast<uint8_t>(data_flags & ~NAVPOINT_FLAG_AUDIO_MARKER);
    if ((nav_flags & NAVPOINT_FLAG_PLAYER_START) != 0) {
        // One start point per level: a second one is ignored.
        level_registry_record record{};
        if (name != nullptr) {
            std::strncpy(record.name, name, LEVEL_REGISTRY_NAME_SIZE - 1);
        }
        record.handle = handle;
        record.position = position;
        record.orientation = orientation;
        level_registry_add(record);
    }
    return true;
}

void navpoint_props_init(object_prop_list* list, const char* name, int32_t type, const vector3& position,
                         const matrix33& orientation)
{
    object_props_init_transform(list, position, orientation);
    object_prop_list_set_name(list, name);
    if (type >= 0 && type < 3) {
        object_prop_list_add_string(list, navpoint_type_key, k_navpoint_type_names[type]);
    }
}

void navpoint_props_set_flags(object_prop_list* list, uint8_t flags)
{
    object_prop_list_add_data(list, navpoint_flags_key, &flags, 1);
}
