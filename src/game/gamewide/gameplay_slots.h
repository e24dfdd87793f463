// The gameplay slot: whether an activity (0), a diversion (1), a mission
// (3) or nothing in particular (2, "Normal") owns the gameplay now. Each slot
// has a record of callbacks that its owner fills (activities slot 0,
// diversions slot 1, missions slot 3; slot 2 stays empty): level start and
// end for every slot, enter and leave when the slot changes, a per-pass
// step for the current one. The reported slot is what the co-op partner is
// told. Main thread, except the level hooks, which run on the thread of the
// level sequences while the main thread waits for the load.
#pragma once

#include <cstdint>

constexpr int32_t GAMEPLAY_SLOT_ACTIVITY = 0;
constexpr int32_t GAMEPLAY_SLOT_DIVERSION = 1;
constexpr int32_t GAMEPLAY_SLOT_NORMAL = 2;
constexpr int32_t GAMEPLAY_SLOT_MISSION = 3;
constexpr int32_t GAMEPLAY_SLOT_COUNT = 4;

// Callbacks 6 to 28 of a slot's record receive the gameplay events
// (gameplay_events.h).
constexpr int32_t GAMEPLAY_EVENT_FIRST = 6;
constexpr int32_t GAMEPLAY_EVENT_LAST = 28;
constexpr int32_t GAMEPLAY_EVENT_COUNT = GAMEPLAY_EVENT_LAST - GAMEPLAY_EVENT_FIRST + 1;

// What an event carries: the object it is about, a second one (the killer,
// the attacker, the vehicle), a value, and the raiser's own record when it
// has more to say. The raiser owns all of it for the call only.
struct gameplay_event_args {
    void* subject = nullptr;
    void* other = nullptr;
    const void* data = nullptr;
    float value = 0.0f;
};
// An event callback; the answer matters only for the query event (16).
using gameplay_event_callback = void* (*)(const gameplay_event_args& args);

struct gameplay_slot_callbacks {
    void (*level_start)();
    void (*level_end)();
    void (*enter)(void* argument);
    void (*leave)();
    void (*update)();
    // events[e - GAMEPLAY_EVENT_FIRST] receives event e.
    gameplay_event_callback events[GAMEPLAY_EVENT_COUNT];
};

// The owner's record of the slot (0-3; others ignored); null members are
// skipped.
void gameplay_slot_callbacks_set(int32_t slot, const gameplay_slot_callbacks& callbacks);
int32_t gameplay_get_current();
int32_t gameplay_get_reported();
// The current slot's callback for event 6-28; null when it has none or the
// event is outside 6-28.
gameplay_event_callback gameplay_slot_event_callback(int32_t event);
// "Activity", "Diversion", "Normal", "Mission"; "" outside 0-3.
const char* gameplay_slot_name(int32_t slot);

// Asks for a change to the slot with its argument; the next update makes
// it. A request for the current slot is ignored (a request already pending
// stays); a second request replaces the first; a slot outside 0-3 is
// ignored.
void gameplay_slot_request(int32_t slot, void* argument);
// Each unpaused pass: makes a pending change, then runs the current slot's
// per-pass callback.
void gameplay_slot_update();
// Makes the pending change now: the reported slot follows (to the new slot
// when an activity or mission begins from another slot, back to "Normal"
// when one ends), "gameplay_changed" is written, the old slot's leave
// callback runs, the message goes to the co-op partner unless a transition
// is pending, the request becomes current and the new slot's enter callback
// runs with the argument. Nothing without a request.
void gameplay_slot_switch();
// The partner's change: leaves the current slot and enters `slot` (0-3)
// without an argument; the request and the reported slot stay as they are.
void gameplay_slot_enter_from_partner(int32_t slot);
int32_t gameplay_slot_requested();

// Level start: the level-start callback of every slot.
void gameplay_slots_level_start();
// Level end: the pending request is dropped, the current slot is left, and
// "Normal" becomes current and reported; then the level-end callback of
// every slot.
void gameplay_slots_level_end();

// Back to "Normal" with no callbacks (tests).
void gameplay_slots_reset();
