// The physics world: one process-wide world holds every body, phantom and
// constraint of the game. It is made once at gameplay start-up, advanced
// once per main-loop pass between the game's pre- and post-physics work, and
// torn down at the end of the run. Its border fixes bodies that leave the
// broadphase box; the step-time queries tell the rest of the game what the
// pass covers.
//
// Main thread only. The pass keeps its job shape: the two physics workers
// each run a step job, but the layer steps on the main thread (it is not
// thread-safe), so listener and filter run there too.
#pragma once

#include <cstdint>

#include "game/physics/collision_events.h"
#include "lib/jolib/util/math/math_types.h"
#include "platform/physics/physics.h"

class havok_game_filter;

// The world record: the layer world and the contact listener it embeds.
class game_havok_world {
public:
    explicit game_havok_world(const hkpWorldCinfo& info);
    // Takes the listener off the world first, then releases the world.
    ~game_havok_world();
    game_havok_world(const game_havok_world&) = delete;
    game_havok_world& operator=(const game_havok_world&) = delete;

    hkpWorld* world;
    custom_collision_listener listener;
};

// Fixes every body that leaves the broadphase box; first tells its owner
// (a vehicle is flagged, a mover told, another object destroyed) unless the
// object belongs to another machine.
class hk_broadphase_border final : public hkpBroadPhaseBorder {
public:
    void entity_left_broad_phase(hkpRigidBody* body) override;
};

// Suspends the contacts of sleeping islands, except near the camera and
// while multiplayer runs. The layer keeps the contacts of sleeping islands
// and reports no islands, so nothing calls it in this build.
class hk_suspend_inactive_agents_util {
public:
    // Runs `suspend` for an island of `count` bodies unless one of them
    // overlaps the 10 m box around the camera or multiplayer runs; the
    // thread's suspending flag is set for the duration. True when it ran.
    bool island_deactivated(hkpRigidBody* const* bodies, int32_t count, void (*suspend)(void* context), void* context);
    // The calling thread's suspending-now flag.
    static bool suspending_now();
};

// The world (null before creation and after destruction).
extern game_havok_world* g_havok_world;
// The broadphase box less 1 m on every side: what ray and linear casts
// keep to.
extern bbox physics_world_extents;

// Creation also names the main thread: the one that made the world.
void havok_world_create();
void havok_world_step();
void havok_world_destroy();
// The layer world, or null.
hkpWorld* physics_world();
havok_game_filter* havok_world_filter();
// Whether the calling thread made the world (true before any world was
// made). World changes from other threads go through the layer's queue.
bool havok_world_is_main_thread();
// Adds a body to the world, or removes it (when it is in one). From another
// thread than the world's the change is queued: the world takes it at its
// next step, and the queue holds its own reference until then. Nothing
// without a world.
void havok_world_add_body(hkpRigidBody* body);
void havok_world_remove_body(hkpRigidBody* body);

// The fixed step in seconds (0 until set; start-up passes 1/30). The pass
// does not read it.
void havok_set_fixed_step(float seconds);
float havok_fixed_step();
// The divisor the vehicle code asks for the coming pass (1 after every
// pass). Every pass steps by the frame time, so it changes nothing.
void havok_set_step_divisor(float divisor);
float havok_step_divisor();

// True while the pass steps (contact callbacks included; not in its last
// two steps).
bool physics_is_stepping();
// The time this frame's pass covered once it has run, else the frame time
// the coming pass will take.
float physics_frame_step_time();
