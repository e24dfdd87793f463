// Polled waits of the co-op layer: work that cannot finish yet (a replica
// that does not exist here yet, a dialog that cannot open in this pass)
// registers a poll callback for a set of events; the first poll that
// answers 1 finishes the wait, its done callback runs and its record goes
// back to the pool. Records come from a fixed pool of 128 that has storage
// only while multiplayer is active. A time-out never ends a wait by itself:
// it only lets a full pool reclaim the wait (its done callback runs).
// Main thread only; the pool's lock guards only take and return.
#pragma once

#include <cstdint>

// Event bits.
constexpr uint32_t MULTI_WAIT_IMMEDIATE = 1;        // the try at registration; argument null
constexpr uint32_t MULTI_WAIT_GAMEPLAY_PASS = 2;    // once per gameplay pass
constexpr uint32_t MULTI_WAIT_ALWAYS_PASS = 4;      // once per always-update pass, also paused
constexpr uint32_t MULTI_WAIT_ENTRY_CREATED = 8;    // argument: the replication entry
constexpr uint32_t MULTI_WAIT_ENTRY_RELEASED = 16;  // argument: the entry (its first field is the net id)

constexpr uint32_t MULTI_WAIT_NO_TIMEOUT = 0xFFFFFFFFu;
constexpr uint32_t MULTI_WAIT_POOL_SIZE = 128;

// Answers 1 to finish the wait.
using multi_wait_poll_fn = int (*)(uint32_t event, void* argument, uint64_t user_data);
// Runs exactly once when the wait ends, whichever way.
using multi_wait_done_fn = void (*)(uint64_t user_data);

struct multi_game_sim_event {
    uint32_t event_mask;
    multi_wait_poll_fn poll;
    multi_wait_done_fn done;  // may be null
    uint64_t user_data;
    uint32_t deadline;  // session ms when the wait may be reclaimed; 0xFFFFFFFF never
    uint32_t name_key;  // checksum_str of the name
    uint32_t serial;    // tells a record's waits apart during a walk
    bool named;         // unnamed waits are never selected by name
    multi_game_sim_event* next;
    multi_game_sim_event* previous;
};

// Registers a wait. With bit 1 in the mask the poll is tried at once, and
// an answer of 1 finishes it without a record. False when no record could
// be had (no storage, or the pool full and no wait past its deadline).
bool multi_wait_add(multi_wait_poll_fn poll, multi_wait_done_fn done, uint64_t user_data, uint32_t mask,
                    uint32_t timeout_ms, const char* name = nullptr);
bool multi_wait_start(multi_wait_poll_fn poll, multi_wait_done_fn done, void* user_data, uint32_t mask,
                      uint32_t timeout_ms, const char* name = nullptr);
// Offers the event to every active wait whose mask shares a bit with it.
// Waits registered during the walk are not offered this event.
void multi_wait_signal(uint32_t event, void* argument);
// Finishes every wait of that name (done callbacks run).
void multi_wait_cancel_named(const char* name);
// Finishes the first wait, in registration order, with that user data.
void multi_wait_cancel_user(uint64_t user_data);
// Finishes every wait (done callbacks run): leaving a co-op game, ending
// the session.
void multi_wait_cancel_all();
void multi_wait_finish_all();
// Forgets every wait without calling anything; the co-op layer's set-up.
void multi_wait_reset();
// The pool's take and return; take gives null without storage or a free
// record.
multi_game_sim_event* multi_wait_take_record();
void multi_wait_free_record(multi_game_sim_event* record);
// Active waits (tests and reports).
uint32_t multi_wait_active_count();
