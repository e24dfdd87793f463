// Control transfer: exactly one machine controls each replicated object
// (runs its logic and sends its state). A machine asks the controller for an
// object, the controller hands it over with the state that goes with it, and
// the new controller announces the change to the others. The control epoch
// orders changes: a message whose epoch is behind the entry's (signed 8-bit
// difference) is stale.
//
// "dc_own" (15, reliable, order stream 0): 3 bits sub-type | u16 net id |
//   0 request:  the type's write_request data
//   1 give:     u8 type id | u8 new epoch | 1 bit state follows |
//               the type's write_handover data (only when state follows)
//   2 refuse
//   3 announce: u8 new epoch
// Default handover data: 1 bit changed | changed: u8 base id (the receiver's
// acknowledged baseline, 255 the default state) and the field encoding.
// A give is taken only from the entry's controller (or when it has none);
// the new controller's machine applies it as a delayed event ("dc_take")
// once the entry exists and is bound here. Main thread only.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/delta_compression/dc_objects.h"

class base_object;
struct multi_connection;
struct multi_packet;
struct multi_sender;

constexpr uint8_t DC_MSG_OWN = 15;
constexpr uint16_t DC_TAKE_FORCE_AFTER = 64;  // retries after which accept_take is not asked

enum dc_own_kind : uint8_t {
    DC_OWN_REQUEST = 0,
    DC_OWN_GIVE = 1,
    DC_OWN_REFUSE = 2,
    DC_OWN_ANNOUNCE = 3,
};

// ---- calls of the rest of the program ----
// On the object's entry, when it has one: dc_request_control.
void object_request_ownership(base_object* object, dc_request_fn callback, uintptr_t user);
// On the object's entry, when it has one: dc_give_control.
void object_give_ownership(base_object* object, multi_connection* connection);
// False without entry; with a null callback whether any request is pending,
// else whether that (callback, user) pair waits.
bool object_has_ownership_request(const base_object* object, dc_request_fn callback = nullptr, uintptr_t user = 0);
// False without entry; true when every member has the object and the type's
// read_request (without message) agrees.
bool object_can_give_ownership(const base_object* object);

// ---- the engine's calls ----
// Control here already (or no replication): the callback runs at once with
// true. Otherwise the request waits in one of 8 slots (a full set fails it
// at once) and goes to the controller; the same pair waiting sends nothing.
void dc_request_control(dc_master_object* entry, dc_request_fn callback, uintptr_t user);
// Hands control to the connection (or, for null, the first remote member
// that has the object); false when it has not the object or there is no
// replication session. The controller changes here at once.
bool dc_give_control(dc_master_object* entry, multi_connection* target);
void dc_refuse_control(dc_master_object* entry, multi_connection* connection);
// Makes this machine the controller with the epoch and announces it to every
// remote member except `skip`.
void dc_take_control(dc_master_object* entry, uint8_t epoch, multi_connection* skip);
// The change of controller and what it does to the histories.
void dc_set_controller(dc_master_object* entry, uint8_t controller, uint8_t epoch);
// Calls every waiting request's callback, empties the slots and clears the
// request flag.
void dc_run_request_callbacks(dc_master_object* entry, bool granted);
// Applies a give (the copied dc_own body) that `giver` sent; true when its
// wait may end (applied, stale, not for this entry, or from a member that
// does not control it), false to try again.
bool dc_apply_take(uint16_t net_id, uint8_t type_id, multi_packet* message, bool forced, uint8_t giver);

// "dc_own".
void dc_own_handler(multi_packet* message, multi_sender* sender);
