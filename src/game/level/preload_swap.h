// The preload swap: the item and effect preloads are unloaded and loaded
// again (for a mode whose items and effects differ) while the objects of
// the types that use them are held. Each call does one step; a swap once
// begun must be driven to its end:
//   preload_swap_begin    idle -> begun: items, projectiles, brass and
//                         effect objects held
//   preload_swap_unload   begun -> unloading
//   preload_swap_update   unloading -> unloaded, once both preloads are out
//                         (the pools of categories 7 and 22 reset);
//                         effects loading -> items loading -> idle, driving
//                         the streaming queue meanwhile
//   preload_swap_load     unloaded -> effects loading (texture streaming
//                         suspended, allocator set 2, the effects' archive
//                         pushed)
// Each step ignores calls meant for another state. Main thread only.
#pragma once

#include <cstdint>

enum preload_swap_state : uint8_t {
    PRELOAD_SWAP_IDLE = 0,
    PRELOAD_SWAP_BEGUN = 1,
    PRELOAD_SWAP_UNLOADING = 2,
    PRELOAD_SWAP_UNLOADED = 3,
    PRELOAD_SWAP_EFFECTS_LOADING = 4,
    PRELOAD_SWAP_ITEMS_LOADING = 5,
};

// False unless idle.
bool preload_swap_begin();
void preload_swap_unload();
void preload_swap_update();
void preload_swap_load();
preload_swap_state preload_swap_get_state();
// Set once both preloads are out, cleared when they start loading again.
bool preload_swap_switched();

// Holds the objects of a type (and every type below it) in the current
// world: the first hold of a type holds each of its objects not yet held.
void preload_swap_hold_type(uint32_t type_id);
// Gives one hold of the type back; when no longer held, releases each of
// its objects whose own type is not held by another hold.
void preload_swap_release_type(uint32_t type_id);
