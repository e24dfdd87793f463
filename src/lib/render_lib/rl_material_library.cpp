#include "lib/render_lib/rl_material_library.h"

#include <new>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_material_key_table.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_thread_state.h"
#include "platform/os/os.h"

namespace {

rl_material_key_data_table g_keys;
rl_material_base* g_overrides[RL_MATERIAL_KEY_ENTRIES];
v_allocator* g_material_allocator = nullptr;
rl_thread_state_slot<rl_material_library_state> g_states;

os_critical_section g_request_lock;
rl_material_override_request g_material_library_requests[RL_MATERIAL_OVERRIDE_REQUESTS];

rl_material_override_request* take_request(uint32_t id, rl_material_base* material)
{
    os_critical_section_scope hold(g_request_lock);
    for (rl_material_override_request& request : g_material_library_requests) {
        if (!request.in_use) {
            request = {id, material, true};
            return &request;
        }
    }
    return nullptr;
}

void give_back(rl_material_override_request* request)
{
    os_critical_section_scope hold(g_request_lock);
    request->in_use = false;
}

bool id_is_registered(uint32_t id)
{
    return id < RL_MATERIAL_KEY_ENTRIES && g_keys.data[id] != nullptr;
}

bool apply_override(uint32_t id, rl_material_base* material)
{
    if (!id_is_registered(id)) {
        return false;
    }
    if (g_overrides[id] != nullptr) {
        g_overrides[id]->flags &= ~RL_MATERIAL_IS_OVERRIDE;
    }
    g_overrides[id] = material;
    if (material != nullptr) {
        material->flags |= RL_MATERIAL_IS_OVERRIDE;
    }
    return true;
}

}  // namespace

uint32_t rl_material_library_register(rl_material_base* material)
{
    if (material == nullptr) {
        return RL_MATERIAL_ID_NONE;
    }
    const uint16_t entry = g_keys.find_or_add({material});
    if (entry == RL_MATERIAL_KEY_NONE) {
        return RL_MATERIAL_ID_NONE;
    }
    if (g_keys.data[entry] == nullptr) {
        g_keys.data[entry] = material;  // the entry's first material represents it
    }
    material->flags |= RL_MATERIAL_REGISTERED;
    return entry;
}

void rl_material_library_release(rl_material_base* material)
{
    if (material == nullptr || (material->flags & RL_MATERIAL_REGISTERED) == 0) {
        return;
    }
    material->flags &= ~RL_MATERIAL_REGISTERED;
    const uint16_t entry = g_keys.find({material});
    if (entry == RL_MATERIAL_KEY_NONE || g_keys.data[entry] != material) {
        return;  // an equal material represents the entry: it stays
    }
    g_keys.remove({material});
    g_keys.data[entry] = nullptr;
    apply_override(entry, nullptr);
}

void rl_material_library_reset()
{
    call_trace_append("rl_material_library_reset");
    g_keys.clear();
    for (uint32_t i = 0; i < RL_MATERIAL_KEY_ENTRIES; ++i) {
        g_keys.data[i] = nullptr;
        g_overrides[i] = nullptr;
    }
}

rl_material_base* rl_material_from_id(uint32_t id)
{
    return id_is_registered(id) ? static_cast<rl_material_base*>(g_keys.data[id]) : nullptr;
}

rl_material_base* rl_material_library_get_override(uint32_t id)
{
    return id < RL_MATERIAL_KEY_ENTRIES ? g_overrides[id] : nullptr;
}

bool rl_material_library_set_override(uint32_t id, rl_material_base* material)
{
    if (!rl_scene_ops_deferred()) {
        return apply_override(id, material);
    }
    rl_material_override_request* const request = take_request(id, material);
    if (request == nullptr) {
        return false;
    }
    rl_scene_op_queue(RL_SCENE_OP_SET_MATERIAL_OVERRIDE, request);
    return true;
}

bool rl_material_library_apply_override_request(rl_material_override_request* request)
{
    if (request == nullptr) {
        return false;
    }
    const uint32_t id = request->id;
    rl_material_base* const material = request->material;
    give_back(request);
    if (rl_scene_ops_deferred()) {
        return rl_material_library_set_override(id, material);
    }
    return apply_override(id, material);
}

void rl_material_set_allocator(v_allocator* allocator)
{
    call_trace_append("rl_material_set_allocator");
    g_material_allocator = allocator;
}

v_allocator* rl_material_get_allocator()
{
    return g_material_allocator;
}

rl_material_library_state* rl_material_library_state::create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_material_library_state), 8);
    return memory != nullptr ? new (memory) rl_material_library_state() : nullptr;
}

void rl_material_library_state::release()
{
    this->~rl_material_library_state();
    rl_free(this);
}

void rl_material_library_attach_thread()
{
    g_states.attach();
}

void rl_material_library_detach_thread()
{
    g_states.detach();
}

void rl_material_library_use_private_state(bool on)
{
    g_states.use_private(on);
}

rl_material_library_state* rl_material_library_thread_state()
{
    return g_states.current();
}

rl_material_library_state* rl_material_library_shared_state()
{
    return g_states.shared();
}

void rl_material_library_release_states()
{
    g_states.release_all();
}

void rl_material_pass_reset()
{
    rl_material_library_state* const state = g_states.current();
    if (state != nullptr) {
        state->current_id = RL_MATERIAL_ID_NONE;
        state->current_pass = -1;
    }
}

void rl_clear_material()
{
    rl_material_library_state* const state = g_states.current();
    if (state == nullptr || state->current_id == RL_MATERIAL_ID_NONE) {
        return;
    }
    const uint32_t old_id = state->current_id;
    const int32_t old_pass = state->current_pass;
    state->current_id = RL_MATERIAL_ID_NONE;
    state->current_pass = -1;
    state->technique_type = -1;
    state->technique_variant = -1;
    rl_material_base* material = rl_material_library_get_override(old_id);
    if (material == nullptr) {
        material = rl_material_from_id(old_id);
    }
    if (material != nullptr) {
        material->unbind(old_pass);
    } else if (rl_state_manager* const manager = rl_get_state_manager()) {
        manager->draw_enabled = 1;
    }
}

void rl_set_material(uint32_t id, int32_t pass)
{
    rl_material_library_state* const state = g_states.current();
    if (state == nullptr) {
        return;
    }
    if (state->forced_id != RL_MATERIAL_ID_NONE) {
        id = state->forced_id;
        pass = 0;
    }
    rl_state_manager* const manager = rl_get_state_manager();
    if (id == RL_MATERIAL_ID_NONE) {
        rl_clear_material();
        if (manager != nullptr) {
            manager->draw_enabled = 0;
        }
        return;
    }
    const uint8_t depth_only = manager != nullptr ? manager->depth_only : 0;
    const int32_t type = manager != nullptr ? manager->technique_type : -1;
    const int32_t variant = manager != nullptr ? manager->technique_variant : 0;
    if (state->current_id == id && state->current_pass == pass && state->depth_only == depth_only &&
        state->technique_type == type && state->technique_variant == variant) {
        return;
    }
    if (state->current_id != RL_MATERIAL_ID_NONE && state->current_id != id) {
        rl_clear_material();
    }
    state->current_id = id;
    state->current_pass = pass;
    state->technique_type = type;
    state->technique_variant = variant;
    state->depth_only = depth_only;
    rl_material_base* material = rl_material_library_get_override(id);
    if (material == nullptr) {
        material = rl_material_from_id(id);
    }
    if (material != nullptr) {
        material->bind(pass);
    }
}

void rl_set_material_pass(uint32_t pass)
{
    if (rl_material_library_state* const state = g_states.current()) {
        state->material_pass = pass;
    }
}

uint32_t rl_get_material_pass()
{
    const rl_material_library_state* const state = g_states.current();
    return state != nullptr ? state->material_pass : RL_MATERIAL_ID_NONE;
}

void rl_material_library_frame_step()
{
    call_trace_append("rl_material_library_frame_step");
}
