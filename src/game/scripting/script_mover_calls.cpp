#include "game/scripting/script_mover_calls.h"

#include "game/objects/object_placeholders.h"

namespace {

constexpr uint32_t RECORDS = 128;

struct mover_record {
    object_handle handle;
    int hidden;
    bool moved;
    vector3 linear;
    vector3 angular;
};

mover_record g_mover_records[RECORDS];
uint32_t g_mover_count = 0;

mover_record* mover_record_of(object_handle handle, bool add)
{
    for (uint32_t i = 0; i < g_mover_count; ++i) {
        if (g_mover_records[i].handle == handle) {
            return &g_mover_records[i];
        }
    }
    if (!add || g_mover_count == RECORDS) {
        return nullptr;
    }
    g_mover_records[g_mover_count] = mover_record{handle, -1, false, {}, {}};
    return &g_mover_records[g_mover_count++];
}

}  // namespace

void script_mover_set_hidden(script_mover* mover, bool hidden)
{
    if (mover_record* const r = mover != nullptr ? mover_record_of(mover->handle, true) : nullptr) {
        r->hidden = hidden ? 1 : 0;
    }
}

void script_mover_reset_body(script_mover*, bool) {}

void script_mover_set_velocity(script_mover* mover, const vector3& linear, const vector3& angular)
{
    if (mover_record* const r = mover != nullptr ? mover_record_of(mover->handle, true) : nullptr) {
        r->moved = true;
        r->linear = linear;
        r->angular = angular;
    }
}

int script_mover_hidden_state(object_handle handle)
{
    const mover_record* const r = mover_record_of(handle, false);
    return r != nullptr ? r->hidden : -1;
}

bool script_mover_last_velocity(object_handle handle, vector3* linear, vector3* angular)
{
    const mover_record* const r = mover_record_of(handle, false);
    if (r == nullptr || !r->moved) {
        return false;
    }
    *linear = r->linear;
    *angular = r->angular;
    return true;
}

void script_mover_record_clear()
{
    g_mover_count = 0;
}
