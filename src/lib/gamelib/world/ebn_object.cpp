#include "lib/gamelib/world/ebn_object.h"

#include "lib/gamelib/world/object_instantiator.h"
#include "lib/gamelib/world/object_prop_list.h"
#include "lib/gamelib/world/object_table.h"
#include "lib/jolib/util/containers/intrusive_ring.h"

namespace {

using child_ring = intrusive_ring<ebn_object, &ebn_object::next_sibling, &ebn_object::prev_sibling>;

}  // namespace

ebn_object::ebn_object()
    : type_id(OBJECT_TYPE_NONE),
      flags(OBJECT_FLAG_INACTIVE),
      list_membership(0),
      list_index_0(OBJECT_LIST_INDEX_NONE),
      batch_index(0),
      handle(OBJECT_HANDLE_NONE),
      parent_handle(OBJECT_HANDLE_NONE),
      name(nullptr),
      first_child(nullptr),
      next_sibling(nullptr),
      prev_sibling(nullptr),
      ring_next(nullptr),
      ring_prev(nullptr)
{
}

ebn_object::~ebn_object()
{
    if (parent_handle != OBJECT_HANDLE_NONE) {
        detach();
    }
    while (first_child != nullptr) {
        ebn_object* const child = first_child;
        if (!remove_child(child)) {
            // A child that names another parent cannot be in this ring; cut
            // it out rather than loop for ever.
            first_child = child->next_sibling != child ? child->next_sibling : nullptr;
            child->next_sibling = child->prev_sibling = nullptr;
        }
    }
    type_id = OBJECT_TYPE_NONE;
}

bool ebn_object::load_props(object_prop_list*)
{
    return true;
}

bool ebn_object::save_props(object_prop_list* list)
{
    if (name != nullptr) {
        object_prop_list_set_name(list, name);
    }
    return true;
}

bool ebn_object::reload_props(object_prop_list*)
{
    return true;
}

bool ebn_object::resources_loaded()
{
    return true;
}

bool ebn_object::resources_released()
{
    return true;
}

const char* ebn_object::class_name() const
{
    const object_instantiator* const record = type_id != OBJECT_TYPE_NONE ? object_type_table[type_id] : nullptr;
    return record != nullptr ? record->class_name : nullptr;
}

uint32_t ebn_object::class_checksum() const
{
    const object_instantiator* const record = type_id != OBJECT_TYPE_NONE ? object_type_table[type_id] : nullptr;
    return record != nullptr ? record->class_checksum : 0;
}

void ebn_object::set_list_index(uint8_t list_type_id, uint16_t index)
{
    if (list_type_id == 0) {
        list_index_0 = index;
    }
}

uint16_t ebn_object::get_list_index(uint8_t list_type_id) const
{
    return list_type_id == 0 ? list_index_0 : OBJECT_LIST_INDEX_NONE;
}

void ebn_object::destroy_requested(uint8_t) {}

bool ebn_object::add_child(ebn_object* child)
{
    if (child == nullptr) {
        return false;
    }
    if (child->parent_handle == handle) {
        return true;
    }
    if (child->parent_handle != OBJECT_HANDLE_NONE) {
        return false;
    }
    child_ring::append(first_child, child);
    child->parent_handle = handle;
    return true;
}

bool ebn_object::remove_child(ebn_object* child)
{
    if (child == nullptr || child->parent_handle != handle || handle == OBJECT_HANDLE_NONE) {
        return false;
    }
    child->parent_handle = OBJECT_HANDLE_NONE;
    if (child->next_sibling != nullptr) {
        child_ring::unlink(first_child, child);
    }
    return true;
}

bool ebn_object::detach()
{
    if (parent_handle == OBJECT_HANDLE_NONE) {
        return false;
    }
    ebn_object* const parent = object_handle_table_find(parent_handle);
    if (parent == nullptr || (parent->flags & OBJECT_FLAG_INACTIVE) != 0 || parent->type_id == OBJECT_TYPE_NONE) {
        return false;
    }
    return parent->remove_child(this);
}
