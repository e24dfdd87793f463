// The game's side of the world, as the object model calls it: destroy
// requests with the co-op rule, taking objects out of the simulation, the
// loaded level's record, and an object's streaming container.
//
// For now there is no activation: a deactivation request is only recorded,
// parent changes need nothing, and no level is loaded. Main thread only.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"

class base_object;
class resource_object;
struct stream2_container;

// The loaded level's record, as object loading reads it.
struct level_record {
    uint16_t zone_id;  // the level's zone
    uint8_t flags;     // bit 0: placed objects take the zone of their position
    uint8_t kind;      // the type of the level's stream container
};

// Requests the object's destruction from the current world; refused (false)
// for a replicated object that another machine controls unless forced.
bool world_destroy_object(ebn_object* object, bool force);
// An active object that stopped being ready (its zone is not loaded) leaves
// the simulation. For now the request is only recorded.
void object_queue_deactivation(base_object* object);
// Keeps a child's streaming state in step with its parent's after add_child
// and remove_child. For now nothing is streamed: nothing to do.
void object_parent_changed(base_object* parent, ebn_object* child, bool removed);
// The loaded level's record; for now no level is loaded: null.
const level_record* world_level_record();
// Stores the object's resource container once (not while its resources are
// loaded); false otherwise.
bool world_set_object_container(resource_object* object, stream2_container* container, uint8_t flag);

// Deactivation requests recorded so far, and the handle of the last one.
uint32_t world_deactivation_request_count();
object_handle world_last_deactivation_request();
