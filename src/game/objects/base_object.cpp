#include "game/objects/base_object.h"

#include <cstring>

#include "game/level/kmz_world.h"
#include "game/level/world_zones.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/objects/dirty_update.h"
#include "game/objects/object_props.h"
#include "lib/gamelib/world/object_prop_list.h"
#include "lib/jolib/util/math/matrix.h"

namespace {

constexpr matrix33 IDENTITY{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// Stream container types of zones outside the world layout: their objects
// take the zone of their position.
bool level_kind_uses_position(uint8_t kind)
{
    return kind == 5 || kind == 6 || kind == 12;
}

dirty_update_base<base_object>* processor_of(const base_object* object)
{
    return object->type_id < OBJECT_TYPE_COUNT ? object_type_dirty_table[object->type_id] : nullptr;
}

}  // namespace

base_object::base_object()
    : list_index_1(OBJECT_LIST_INDEX_NONE),
      render_flags(0),
      state_flags(0),
      net_entry(nullptr),
      position{0.0f, 0.0f, 0.0f},
      orientation(IDENTITY),
      zone_id(0xFFFF),
      home_zone_id(0xFFFF),
      dirty_mask(0)
{
}

base_object::~base_object()
{
    if (net_entry != nullptr) {
        object_release_net_entry(this);
    }
    // An object is in its processor's set only while its mask is not empty.
    if (dirty_mask != 0) {
        object_dirty_set_remove(this);
    }
}

bool base_object::load_props(object_prop_list* list)
{
    const bool runtime = !object_handle_is_level_placed(handle);
    const level_record* const level = world_level_record();
    if (level != nullptr && !runtime) {
        home_zone_id = level->zone_id;
    }
    if ((render_flags & RENDER_FLAG_OWN_TRANSFORM) == 0) {
        bool have_position = object_prop_list_get_transform(list, object_smart_transform_key, &position, &orientation);
        if (!have_position) {
            object_props_read_exact(list, object_orientation_key, &orientation, sizeof(matrix33));
            have_position = object_props_read_exact(list, object_position_key, &position, sizeof(vector3));
        }
        if (have_position) {
            if (level == nullptr || (level->flags & 1) != 0 || runtime || level_kind_uses_position(level->kind)) {
                zone_id = zone_from_position();
            } else {
                zone_id = level->zone_id;
            }
        }
    }
    if (!runtime) {
        return true;
    }
    if (auto* const record = static_cast<dc_master_object*>(object_props_get_pointer(list, object_dcmo_key))) {
        dc_entry_bind_handle(record, handle);
        net_entry = record;
    }
    uint8_t flag_byte = 0;
    if (object_props_read_exact(list, object_is_cutscene_key, &flag_byte, 1)) {
        state_flags |= STATE_FLAG_CUTSCENE;
    }
    if (object_props_read_exact(list, object_ignore_zone_activation_key, &flag_byte, 1)) {
        state_flags |= STATE_FLAG_IGNORE_ZONE_ACTIVATION;
    }
    return true;
}

bool base_object::save_props(object_prop_list* list)
{
    if (!ebn_object::save_props(list)) {
        return false;
    }
    object_props_set_transform(list, position, orientation);
    return true;
}

bool base_object::reload_props(object_prop_list* list)
{
    return load_props(list);
}

void base_object::set_list_index(uint8_t list_type_id, uint16_t index)
{
    if (list_type_id == TYPE_ID) {
        list_index_1 = index;
    } else {
        ebn_object::set_list_index(list_type_id, index);
    }
}

uint16_t base_object::get_list_index(uint8_t list_type_id) const
{
    return list_type_id == TYPE_ID ? list_index_1 : ebn_object::get_list_index(list_type_id);
}

bool base_object::add_child(ebn_object* child)
{
    if (!ebn_object::add_child(child)) {
        return false;
    }
    object_parent_changed(this, child, false);
    return true;
}

bool base_object::remove_child(ebn_object* child)
{
    if (!ebn_object::remove_child(child)) {
        return false;
    }
    object_parent_changed(this, child, true);
    return true;
}

void base_object::set_visible(bool visible, bool)
{
    const bool not_visible = (render_flags & RENDER_FLAG_NOT_VISIBLE) != 0;
    if (not_visible == !visible) {
        return;
    }
    render_flags = static_cast<uint8_t>(visible ? render_flags & ~RENDER_FLAG_NOT_VISIBLE
                                                : render_flags | RENDER_FLAG_NOT_VISIBLE);
    object_set_dirty(this, DIRTY_VISIBILITY);
}

void base_object::update_visuals() {}

void base_object::set_transform(const vector3& new_position, const matrix33& new_orientation, bool)
{
    position = new_position;
    orientation = new_orientation;
    object_update_zone(this);
    object_set_dirty(this, DIRTY_TRANSFORM);
}

void base_object::set_position(const vector3& new_position, bool)
{
    position = new_position;
    object_update_zone(this);
    object_set_dirty(this, DIRTY_TRANSFORM);
}

void base_object::set_orientation(const matrix33& new_orientation, bool)
{
    orientation = new_orientation;
    object_set_dirty(this, DIRTY_TRANSFORM);
}

uint16_t base_object::zone_from_position()
{
    return world_zone_from_point(position);
}

bool base_object::in_loaded_zone()
{
    return (state_flags & STATE_FLAG_IGNORE_ZONE_ACTIVATION) != 0 || world_zone_is_loaded(zone_id);
}

// ---- dirty mask ----

void object_set_dirty(base_object* object, uint16_t bits)
{
    object->dirty_mask = static_cast<uint16_t>(object->dirty_mask | bits);
    if (dirty_update_base<base_object>* const processor = processor_of(object)) {
        processor->mark(object);
    }
}

void object_clear_dirty(base_object* object, uint16_t bits)
{
    object->dirty_mask = static_cast<uint16_t>(object->dirty_mask & ~bits);
    if (object->dirty_mask == 0) {
        object_dirty_set_remove(object);
    }
}

bool object_is_dirty(const base_object* object, uint16_t bits)
{
    return (object->dirty_mask & bits) != 0;
}

void object_dirty_set_remove(base_object* object)
{
    if (dirty_update_base<base_object>* const processor = processor_of(object)) {
        processor->unmark(object);
    }
}

// ---- zones ----

void object_check_zone_unload(base_object* object)
{
    if ((object->flags & OBJECT_FLAG_RESOURCES_LOADED) != 0 && !object->in_loaded_zone()) {
        object_queue_deactivation(object);
    }
}

void object_update_zone(base_object* object)
{
    const uint16_t zone = object->zone_from_position();
    if (zone != object->zone_id) {
        object->zone_id = zone;
        object_check_zone_unload(object);
    }
}

// ---- orientation ----

void matrix_from_fvec(matrix33* out, const vector3& forward)
{
    // The core library's frame builder is this rule, fixed frames included.
    matrix_set_from_fvec(out, forward);
}
