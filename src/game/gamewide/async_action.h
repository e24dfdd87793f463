// The asynchronous action tracker: long-running actions that scripts and
// gameplay start on objects (move, turn, teleport, fly, AI actions, a phone
// call's vehicle driving to the player) get a 16-bit id, and the code that
// carries one out reports its end; scripts poll the state.
//
// An id is a counter (1-4,095) plus 4,096 times the machine index of the
// machine that started it (0 outside a co-op session), so in a co-op game
// the end of an action driven on the other machine is sent to the machine
// that owns it ("actn_reqs"). Objects are kept by handle and resolved
// through the object table, never dereferenced from a stored pointer or
// from the wire. Main thread only (the message in the network pass).
#pragma once

#include <cstdint>

class ebn_object;
struct multi_packet;
struct multi_sender;

constexpr uint32_t ASYNC_ACTION_RECORDS = 200;
constexpr uint16_t ASYNC_ACTION_COUNTER_MAX = 4095;
constexpr uint32_t ASYNC_ACTION_MACHINE_SHIFT = 12;
constexpr uint32_t ASYNC_ACTION_MACHINE_MAX = 15;

// Kinds the callers use (the tracker only compares them).
constexpr int32_t ASYNC_ACTION_TURN = 0;
constexpr int32_t ASYNC_ACTION_MOVE = 2;
constexpr int32_t ASYNC_ACTION_AI = 3;
constexpr int32_t ASYNC_ACTION_TELEPORT = 4;

enum async_action_state : int32_t {
    ASYNC_ACTION_RUNNING = 0,
    ASYNC_ACTION_DONE = 1,         // reading it frees the record
    ASYNC_ACTION_NOT_TRACKED = 2,  // no such action, or already collected
};

// Sub-kinds of "actn_reqs".
constexpr int8_t ACTN_REQS_FINISH = 0;
constexpr int8_t ACTN_REQS_REMOVE = 1;

using async_action_callback = void (*)(ebn_object* object);

// Level start: counter 0, every record free.
void async_action_reset();
// A new action of `kind` on the object (one per object and kind: an older
// one is dropped); its id, or 0 (no object, a pending or untyped object, no
// free record, or a machine index that does not fit the id).
uint16_t async_action_begin(ebn_object* object, int32_t kind, async_action_callback callback);
int32_t async_action_get_state(const ebn_object* object, int32_t kind);
// As above by id; NOT_TRACKED also when the action belongs to another object.
int32_t async_action_get_state_by_id(const ebn_object* object, uint16_t id);
// The action ended well: here, it is marked done and its callback runs once;
// an action of another machine is reported to that machine.
void async_action_finish(uint16_t id, ebn_object* object);
// The action ends without its callback: later polls see NOT_TRACKED.
void async_action_complete(uint16_t id);
void async_action_cancel(const ebn_object* object, int32_t kind);
// Every gameplay frame: drops the actions whose object no longer resolves,
// is being destroyed or is not a physical object.
void async_action_prune();
// Active records (tests).
uint32_t async_action_active_count();

// Handler of "actn_reqs" (type 56): i8 sub-kind, u16 id, and for a finish
// the object's 16-bit net id. Ids of other machines, unknown ids and other
// sub-kinds are ignored.
void receive_actn_reqs(multi_packet* packet, multi_sender* sender);
