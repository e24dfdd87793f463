// The human class. For now it carries only what the physics reads: the
// partners it never collides with, the vehicle it was thrown off (and for
// how long to ignore it), and its character controller, whose phantom holds
// its collision filter word.
#pragma once

#include "game/objects/listed_object.h"
#include "game/objects/physical_object.h"
#include "lib/jolib/util/time/clocks.h"

class character_controller;

class human : public listed_object<physical_object, OBJECT_TYPE_HUMAN> {  // abstract: no pool
public:
    // Set and cleared by the synchronised moves: the partner and the handle
    // kept beside it.
    object_handle sync_move_partner = OBJECT_HANDLE_NONE;
    object_handle sync_move_second = OBJECT_HANDLE_NONE;
    // In a grab, each of the two humans names the other.
    object_handle grab_partner = OBJECT_HANDLE_NONE;
    // Set together when the vehicle interaction throws the human off a
    // vehicle into a ragdoll: that vehicle, and 1,000 ms.
    object_handle vehicle_ignore_handle = OBJECT_HANDLE_NONE;
    timestamp vehicle_ignore_timer{-1};
    // Null until the character controllers are built.
    character_controller* controller = nullptr;
};

// The human with that handle under the typed rule, or null.
human* human_from_handle(object_handle handle, bool allow_pending);
