#include "lib/render_lib/rl_decal.h"

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_scene_ops.h"

namespace {

rl_decal g_decals[RL_DECAL_RECORDS];
rl_decal_request g_requests[RL_DECAL_REQUESTS];

}  // namespace

rl_decal* rl_decal_create(const rl_decal_description& description, const matrix43&)
{
    for (rl_decal& decal : g_decals) {
        if (!decal.in_use) {
            decal = {nullptr, nullptr, nullptr, -1, description.kind, description.sort_key, true};
            return &decal;
        }
    }
    return nullptr;
}

void rl_decal_release(rl_decal* decal)
{
    if (decal != nullptr) {
        decal->in_use = false;
        decal->owner = nullptr;
        decal->id = -1;
    }
}

void rl_decal_register_id(rl_decal* decal, int32_t id)
{
    decal->id = id;
}

bool rl_decal_id_in_use(int32_t id)
{
    for (const rl_decal& decal : g_decals) {
        if (decal.in_use && decal.id == id) {
            return true;
        }
    }
    return false;
}

void rl_decal_release_id(int32_t id)
{
    for (rl_decal& decal : g_decals) {
        if (decal.in_use && decal.id == id) {
            if (decal.owner != nullptr) {
                decal.owner->remove_decal(&decal);
            }
            rl_decal_release(&decal);
        }
    }
}

int32_t rl_decal_request_attach(rl_renderable_instance* instance, const rl_decal_description& description, int32_t id)
{
    for (rl_decal_request& request : g_requests) {
        if (!request.in_use) {
            request = {instance, description, id, true};
            rl_scene_op_queue(RL_SCENE_OP_COMPLETE_DECAL, &request);
            return id;
        }
    }
    return -1;
}

void rl_decal_complete_attachment(rl_decal_request* request)
{
    if (request == nullptr || !request->in_use) {
        return;
    }
    request->in_use = false;
    if (request->instance != nullptr) {
        request->instance->add_decal(request->description, request->id);
    }
}

void rl_decal_age(rl_decal*) {}

int32_t rl_decal_free_count()
{
    int32_t free = 0;
    for (const rl_decal& decal : g_decals) {
        free += decal.in_use ? 0 : 1;
    }
    return free;
}

void rl_decal_system_frame_step()
{
    call_trace_append("rl_decal_system_frame_step");
}
