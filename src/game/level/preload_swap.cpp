#include "game/level/preload_swap.h"

#include "game/effects/effect_preload.h"
#include "game/gamewide/named_pools.h"
#include "game/gamewide/packfile_table.h"
#include "game/level/kmz_world.h"
#include "game/objects/item_preload.h"
#include "game/objects/object_handle.h"
#include "game/spawning/spawn_lists.h"
#include "lib/gamelib/world/texture_streamer.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/stream2/stream2_queue.h"

namespace {

// The types whose objects use the preloads, in the order they are held.
constexpr uint32_t HELD_TYPES[] = {OBJECT_TYPE_ITEM, OBJECT_TYPE_PROJECTILE, OBJECT_TYPE_BRASS,
                                   OBJECT_TYPE_EFFECT_OBJECT};
// Pools that held what the preloads placed, reset once both are out.
constexpr uint32_t UNLOADED_CATEGORIES[] = {7, 22};
constexpr uint32_t ITEMS_LOADED_CATEGORY = 36;
constexpr uint32_t RELOAD_SET = 2;
constexpr uint32_t PLAY_SET = 1;
constexpr const char* EFFECTS_ARCHIVE = "preload_effects";
constexpr const char* ITEMS_ARCHIVE = "preload_items";

preload_swap_state g_state = PRELOAD_SWAP_IDLE;
bool g_switched = false;
bool g_pushed = false;  // the archive of the set being loaded could be pushed

// A push that failed (no such archive) is not popped: the pop would take
// someone else's archive.
void push_archive(const char* name)
{
    g_pushed = packfile_table_push(name);
}

void pop_archive()
{
    if (g_pushed) {
        packfile_table_pop();
    }
    g_pushed = false;
}

template <typename fn_type>
void for_each_of_type(uint32_t type_id, fn_type&& fn)
{
    kmz_world* const world = kmz_world_current();
    const world_type_list* const list = world != nullptr ? world->type_list(type_id) : nullptr;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
        if (ebn_object* const object = world->objects()[list->indices[i]]) {
            fn(object);
        }
    }
}

// While loading, the queue is driven here; it stops while its head waits
// for memory. True once `loaded` answers true.
bool drive_queue(bool (*loaded)())
{
    if (stream2_is_waiting_for_memory()) {
        return false;
    }
    if (loaded()) {
        return true;
    }
    stream2_process_queue(false, false);
    return false;
}

}  // namespace

void preload_swap_hold_type(uint32_t type_id)
{
    if (!world_type_is_held(type_id)) {
        for_each_of_type(type_id, world_object_hold);
    }
    world_type_hold(type_id, true);
}

void preload_swap_release_type(uint32_t type_id)
{
    world_type_hold(type_id, false);
    if (world_type_is_held(type_id)) {
        return;
    }
    // world_type_is_held also asks the type's ancestors.
    for_each_of_type(type_id, [](ebn_object* object) {
        if (!world_type_is_held(object->type_id)) {
            world_object_release_hold(object);
        }
    });
}

bool preload_swap_begin()
{
    if (g_state != PRELOAD_SWAP_IDLE) {
        return false;
    }
    for (const uint32_t type : HELD_TYPES) {
        preload_swap_hold_type(type);
    }
    g_state = PRELOAD_SWAP_BEGUN;
    return true;
}

void preload_swap_unload()
{
    if (g_state != PRELOAD_SWAP_BEGUN) {
        return;
    }
    effect_preload_unload();
    item_preload_unload();
    g_state = PRELOAD_SWAP_UNLOADING;
}

void preload_swap_load()
{
    if (g_state != PRELOAD_SWAP_UNLOADED) {
        return;
    }
    texture_streamer_suspend(texture_streamer_get(), TEXTURE_STREAMER_SUSPEND_PRELOAD);
    memory_stream_set_activate(RELOAD_SET);
    g_switched = false;
    push_archive(EFFECTS_ARCHIVE);
    effect_preload_load();
    g_state = PRELOAD_SWAP_EFFECTS_LOADING;
}

void preload_swap_update()
{
    switch (g_state) {
        case PRELOAD_SWAP_UNLOADING:
            // Both are polled each time, so that each counts its poll.
            if (effect_preload_is_unloaded() & item_preload_is_unloaded()) {
                for (const uint32_t category : UNLOADED_CATEGORIES) {
                    stream2_allocator_reset_pool(stream2_allocator_from_index(category));
                }
                g_switched = true;
                g_state = PRELOAD_SWAP_UNLOADED;
            }
            break;
        case PRELOAD_SWAP_EFFECTS_LOADING:
            if (drive_queue(effect_preload_is_loaded)) {
                preload_swap_release_type(OBJECT_TYPE_EFFECT_OBJECT);
                pop_archive();
                push_archive(ITEMS_ARCHIVE);
                item_preload_load();
                g_state = PRELOAD_SWAP_ITEMS_LOADING;
            }
            break;
        case PRELOAD_SWAP_ITEMS_LOADING:
            if (drive_queue(item_preload_is_loaded)) {
                pop_archive();
                stream2_allocator_reset_pool(stream2_allocator_from_index(ITEMS_LOADED_CATEGORY));
                memory_stream_set_activate(PLAY_SET);
                g_state = PRELOAD_SWAP_IDLE;
                for (const uint32_t type : {OBJECT_TYPE_ITEM, OBJECT_TYPE_PROJECTILE, OBJECT_TYPE_BRASS}) {
                    preload_swap_release_type(type);
                }
                spawn_refresh_resources();
                texture_streamer_resume(texture_streamer_get(), TEXTURE_STREAMER_SUSPEND_PRELOAD);
            }
            break;
        default:
            break;
    }
}

preload_swap_state preload_swap_get_state()
{
    return g_state;
}

bool preload_swap_switched()
{
    return g_switched;
}
