#include "game/multi/multi_core/delta_compression/dc_objects.h"

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/machinima.h"
#include "game/objects/base_object.h"

namespace {

dc_master_object g_entries[DC_ENTRY_CAPACITY];
uint16_t g_net_id_counter = 1;

uint16_t take_counter()
{
    const uint16_t value = g_net_id_counter;
    g_net_id_counter = value >= DC_NET_ID_COUNTER_LAST ? 1 : static_cast<uint16_t>(value + 1);
    return value;
}

multi_connection* local_connection()
{
    const multi_session* const session = multi_session_get_current();
    return session != nullptr ? session->local : nullptr;
}

}  // namespace

bool object_is_owned_locally(const base_object* object, bool)
{
    if (object == nullptr || object->net_entry == nullptr) {
        return true;
    }
    const uint8_t controller = object->net_entry->controller_index;
    const multi_connection* const local = local_connection();
    return controller == DC_CONTROLLER_NONE || local == nullptr || controller == local->index;
}

multi_connection* object_get_owner_connection(const base_object* object)
{
    multi_session* const session = multi_session_get_current();
    if (session == nullptr) {
        return nullptr;
    }
    if (object == nullptr || object->net_entry == nullptr) {
        return session->local;
    }
    const uint8_t controller = object->net_entry->controller_index;
    return controller != DC_CONTROLLER_NONE ? multi_session_find_member(session, controller) : nullptr;
}

uint16_t* object_get_net_id(uint16_t* out, const base_object* object)
{
    if (out != nullptr) {
        *out = object != nullptr && object->net_entry != nullptr ? object->net_entry->net_id : DC_NET_ID_INVALID;
    }
    return out;
}

uint16_t* handle_get_net_id(uint16_t* out, object_handle handle)
{
    const auto* const object =
        static_cast<const base_object*>(object_from_handle(handle, OBJECT_TYPE_BASE_OBJECT, true));
    return object_get_net_id(out, object);
}

dc_master_object* dc_find_by_net_id(uint16_t net_id)
{
    if (net_id == DC_NET_ID_INVALID) {
        return nullptr;
    }
    for (dc_master_object& entry : g_entries) {
        if (entry.in_use && entry.net_id == net_id) {
            return &entry;
        }
    }
    return nullptr;
}

object_handle object_from_net_id(uint16_t net_id)
{
    const dc_master_object* const entry = dc_find_by_net_id(net_id);
    return entry != nullptr ? entry->object_key : OBJECT_HANDLE_NONE;
}

dc_master_object* object_create_net_entry_with_id(uint8_t type_id, base_object* object, uint16_t net_id)
{
    if (object == nullptr || object->net_entry != nullptr || net_id == DC_NET_ID_INVALID ||
        dc_find_by_net_id(net_id) != nullptr) {
        return nullptr;
    }
    for (dc_master_object& entry : g_entries) {
        if (!entry.in_use) {
            const multi_connection* const local = local_connection();
            entry = dc_master_object{net_id, type_id, local != nullptr ? local->index : DC_CONTROLLER_NONE,
                                     OBJECT_HANDLE_NONE, true};
            dc_entry_bind_handle(&entry, object->handle);
            object->net_entry = &entry;
            return &entry;
        }
    }
    return nullptr;
}

void object_release_net_entry(base_object* object)
{
    if (object != nullptr && object->net_entry != nullptr) {
        *object->net_entry = dc_master_object{};
        object->net_entry = nullptr;
    }
}

void dc_entry_bind_handle(dc_master_object* entry, object_handle handle)
{
    if (entry != nullptr) {
        entry->object_key = handle;
    }
}

uint16_t dc_net_id_alloc(uint8_t index)
{
    if (index >= 16) {
        return DC_NET_ID_INVALID;
    }
    const uint16_t high = static_cast<uint16_t>(index << 12);
    const uint16_t start = g_net_id_counter;
    for (;;) {
        uint16_t id = static_cast<uint16_t>(high | take_counter());
        if (machinima_is_playing() && id == machinima_reserved_net_id()) {
            id = static_cast<uint16_t>(high | g_net_id_counter);
        }
        if (dc_find_by_net_id(id) == nullptr) {
            return id;
        }
        if (g_net_id_counter == start) {
            return DC_NET_ID_INVALID;
        }
    }
}

void dc_net_id_set_counter(uint16_t value)
{
    g_net_id_counter = value >= 1 && value <= DC_NET_ID_COUNTER_LAST ? value : 1;
}
