#include "lib/render_lib/rl_scene_ops.h"

#include <atomic>
#include <cassert>

#include "lib/jolib/util/debug/debug_output.h"
#include "lib/render_lib/rl_decal.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_entity.h"
#include "lib/render_lib/rl_visibility_group.h"
#include "platform/os/os.h"

namespace {

// An entry whose code is still this has been reserved but not written yet.
constexpr uint32_t k_unwritten = 0xFFFFFFFFu;

struct queue_entry {
    std::atomic<uint32_t> code{k_unwritten};
    void* pointer = nullptr;
};

queue_entry g_queue[RL_SCENE_OP_CAPACITY];
std::atomic<uint32_t> g_count{0};
std::atomic<bool> g_deferred{false};
std::atomic<rl_scene_op_overflow_fn> g_overflow{nullptr};
std::atomic<rl_scene*> g_current_scene{nullptr};

bool is_hidden(const rl_scene_entity* entity)
{
    return (entity->flags & RL_ENTITY_HIDDEN) != 0;
}

// The queued operations that queue themselves again while deferred.
bool requeue_while_deferred(uint32_t code, void* pointer)
{
    if (!g_deferred.load(std::memory_order_acquire)) {
        return false;
    }
    rl_scene_op_queue(code, pointer);
    return true;
}

void add_to_group(rl_scene_entity* entity, rl_visibility_group* group)
{
    entity->group = group;
    if (group != nullptr && !is_hidden(entity)) {
        rl_visibility_group_add(group, entity);
    }
}

// A hidden entity keeps its group reference, so that showing it again knows
// the group.
void remove_from_group_keeping_hidden(rl_scene_entity* entity)
{
    if (entity->group != nullptr && !is_hidden(entity)) {
        rl_visibility_group_remove(entity->group, entity);
        entity->group = nullptr;
    }
}

void remove_from_group(rl_scene_entity* entity)
{
    if (entity->group != nullptr) {
        if (!is_hidden(entity)) {
            rl_visibility_group_remove(entity->group, entity);
        }
        entity->group = nullptr;
    }
}

void add_instance(rl_scene_entity* entity)
{
    rl_scene* const scene = g_current_scene.load(std::memory_order_acquire);
    if (g_deferred.load(std::memory_order_acquire)) {
        // The scene reference is set at once; the group only at the flush.
        entity->scene = scene;
        rl_scene_op_queue(RL_SCENE_OP_ADD_INSTANCE, entity);
        return;
    }
    if (scene == nullptr) {
        return;
    }
    add_to_group(entity, scene->instance_group);
    scene->instance_count.fetch_add(1, std::memory_order_relaxed);
    entity->scene = scene;
}

// A light belongs to the scene that was current when it was made, also
// when its operation runs at a later flush with another scene current.
rl_scene* scene_of(const rl_scene_entity* entity)
{
    return entity->scene != nullptr ? entity->scene : g_current_scene.load(std::memory_order_acquire);
}

void add_light(rl_scene_entity* entity)
{
    if (rl_scene* const scene = scene_of(entity)) {
        add_to_group(entity, scene->light_group);
        scene->light_count.fetch_add(1, std::memory_order_relaxed);
    }
}

// A light that already left its group (the scene's default light) is not
// counted out twice.
void remove_light(rl_scene_entity* entity)
{
    if (entity->group == nullptr) {
        return;
    }
    remove_from_group(entity);
    if (rl_scene* const scene = scene_of(entity)) {
        scene->light_count.fetch_sub(1, std::memory_order_relaxed);
    }
}

void add_to_third_group(rl_scene_entity* entity)
{
    rl_scene* const scene = g_current_scene.load(std::memory_order_acquire);
    if (scene != nullptr && scene->third_group != nullptr) {
        add_to_group(entity, scene->third_group);
    }
}

void remove_instance(rl_scene_entity* entity)
{
    remove_from_group_keeping_hidden(entity);
    rl_scene* const scene = entity->scene != nullptr ? entity->scene : g_current_scene.load();
    if (scene != nullptr) {
        scene->instance_count.fetch_sub(1, std::memory_order_relaxed);
    }
    entity->scene = nullptr;
}

}  // namespace

void rl_set_scene_op_overflow_callback(rl_scene_op_overflow_fn callback)
{
    g_overflow.store(callback);
}

void rl_set_current_scene(rl_scene* scene)
{
    g_current_scene.store(scene, std::memory_order_release);
}

rl_scene* rl_get_current_scene()
{
    return g_current_scene.load(std::memory_order_acquire);
}

bool rl_scene_ops_deferred()
{
    return g_deferred.load(std::memory_order_acquire);
}

bool rl_scene_ops_begin_deferral()
{
    return g_deferred.exchange(true, std::memory_order_acq_rel);
}

uint32_t rl_scene_ops_queued()
{
    return g_count.load(std::memory_order_acquire);
}

void rl_scene_op_queue(uint32_t code, void* pointer)
{
    // Reserve with a compare-exchange: the count never passes the capacity,
    // so two threads that meet at the last entry cannot both take it.
    uint32_t index = g_count.load(std::memory_order_relaxed);
    while (index < RL_SCENE_OP_CAPACITY) {
        if (g_count.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
            queue_entry& entry = g_queue[index];
            entry.pointer = pointer;
            // Written last: a flush that sees the code sees the pointer.
            entry.code.store(code, std::memory_order_release);
            return;
        }
    }
    const rl_scene_op_overflow_fn overflow = g_overflow.load();
    assert(overflow != nullptr && "the scene-operation queue needs an overflow callback");
    if (overflow != nullptr) {
        overflow(code, pointer);
    }
    if (!g_deferred.load(std::memory_order_acquire)) {
        rl_scene_op_execute(code, pointer);
        return;
    }
    // Dropping can leave a destroyed object linked in a group: say so.
    debug_error(false, "render", "scene operation %u (%p) dropped: the queue is full while deferred", code, pointer);
}

uint32_t rl_scene_ops_flush()
{
    g_deferred.store(false, std::memory_order_release);
    uint32_t ran = 0;
    // The count is read again once the entries seen so far have run:
    // entries queued while the flush runs are run too.
    for (uint32_t end = g_count.load(std::memory_order_acquire); ran < end;
         end = g_count.load(std::memory_order_acquire)) {
        end = end < RL_SCENE_OP_CAPACITY ? end : RL_SCENE_OP_CAPACITY;
        for (; ran < end; ++ran) {
            queue_entry& entry = g_queue[ran];
            uint32_t code = entry.code.load(std::memory_order_acquire);
            while (code == k_unwritten) {
                // Reserved by a thread that has not published it yet.
                os_yield();
                code = entry.code.load(std::memory_order_acquire);
            }
            void* const pointer = entry.pointer;
            entry.code.store(k_unwritten, std::memory_order_relaxed);
            rl_scene_op_execute(code, pointer);
        }
    }
    g_count.store(0, std::memory_order_release);
    return ran;
}

void rl_scene_op_execute(uint32_t code, void* pointer)
{
    auto* const entity = static_cast<rl_scene_entity*>(pointer);
    switch (code) {
        case RL_SCENE_OP_ADD_INSTANCE:
            add_instance(entity);
            break;
        case RL_SCENE_OP_ADD_LIGHT:
            if (!requeue_while_deferred(code, pointer)) {
                add_light(entity);
            }
            break;
        case RL_SCENE_OP_REMOVE_INSTANCE:
            if (!requeue_while_deferred(code, pointer)) {
                remove_instance(entity);
            }
            break;
        case RL_SCENE_OP_REMOVE_LIGHT:
            if (requeue_while_deferred(code, pointer)) {
                break;
            }
            remove_light(entity);
            break;
        case RL_SCENE_OP_COMPLETE_DECAL:
            rl_decal_complete_attachment(static_cast<rl_decal_request*>(pointer));
            break;
        case RL_SCENE_OP_RELEASE_DECAL_ID:
            rl_decal_release_id(static_cast<int32_t>(reinterpret_cast<intptr_t>(pointer)));
            break;
        case RL_SCENE_OP_RELEASE_OBJECT:
            if (pointer != nullptr) {
                static_cast<rl_base_object*>(pointer)->release();
            }
            break;
        case RL_SCENE_OP_RESET_DRAW_CACHE:
            if (rl_scene* const scene = g_current_scene.load(std::memory_order_acquire)) {
                rl_scene_reset_draw_cache(scene);
            }
            break;
        case RL_SCENE_OP_ADD_TO_THIRD_GROUP:
            if (!requeue_while_deferred(code, pointer)) {
                add_to_third_group(entity);
            }
            break;
        case RL_SCENE_OP_REMOVE_FROM_GROUP:
            if (!requeue_while_deferred(code, pointer)) {
                remove_from_group(entity);
            }
            break;
        case RL_SCENE_OP_SET_MATERIAL_OVERRIDE:
            rl_material_library_apply_override_request(static_cast<rl_material_override_request*>(pointer));
            break;
        default:
            debug_error(false, "render", "unknown scene operation %u", code);
            break;
    }
}
