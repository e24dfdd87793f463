// The spawn slot arbiters: a fixed number of slots per arbiter, handed out
// among classes within per-class limits. Requests for a key carry counts per
// priority level (0-6) and per class; each update pairs the most important
// requests of a class with its least valuable slots. Four arbiters; a key's
// kind byte picks one (7 -> 0, 1 -> 1, 9 -> 2, 2 -> 3, any other -> 0).
#pragma once

#include <cstdint>

class v_mempool_base;

struct spawn_slot_config {
    uint32_t slots;
    uint32_t request_capacity;
    uint32_t classes;
    bool kept;  // kept across resets
};

inline constexpr uint32_t SPAWN_ARBITER_COUNT = 4;
inline constexpr uint32_t SPAWN_LEVEL_COUNT = 7;
inline constexpr uint32_t SPAWN_DEFERRED_RELEASES = 8;
inline constexpr spawn_slot_config spawn_slot_default_config[SPAWN_ARBITER_COUNT] = {
    {25, 64, 9, false},
    {20, 32, 1, false},
    {2, 2, 1, true},
    {2, 2, 1, false},
};

// Slot states.
enum spawn_slot_state : uint8_t {
    SPAWN_SLOT_FREE_TO_RESERVE = 0,
    SPAWN_SLOT_BOUND = 1,
    SPAWN_SLOT_RESERVED = 3,
    SPAWN_SLOT_IDLE = 4,
};

// Sizes the arbiters and takes all their storage from `pool` (never given
// back); false when the pool runs short. Each is reset, then keeps its
// kept flag.
bool spawn_slots_init_all(const spawn_slot_config (&config)[SPAWN_ARBITER_COUNT], v_mempool_base* pool);
// Resets every arbiter not kept across resets.
void spawn_slots_reset_all();
// Updates the four arbiters in order.
void spawn_slots_update_all();
// Sets the limits of the first `count` classes; a change marks it dirty.
void spawn_slots_set_limits(uint32_t arbiter, const int32_t* limits, uint32_t count);
int32_t spawn_slots_get_limit(uint32_t arbiter, uint32_t class_index);
// Requests in the class's pool whose top level equals `level`.
uint32_t spawn_slots_count_requests(uint32_t arbiter, uint32_t class_index, uint32_t level);
// A slot holds the key, and its request's top class is `class_index` with
// top level exactly 5.
bool spawn_slots_is_top_priority(const void* key, uint8_t kind, uint32_t class_index);
// Raises a key's request counts at `level` and in `class_index`, making the
// request active when it was not; false when no request is free.
bool spawn_slots_request(const void* key, uint8_t kind, uint32_t level, uint32_t class_index);
// Lowers them again (all of them with `clear`); during an update the call
// is stored and replayed after it (8 at most; more are dropped and counted).
void spawn_slots_release(const void* key, uint8_t kind, uint32_t level, uint32_t class_index, bool clear);

// Read-only views.
uint32_t spawn_slots_arbiter_of(uint8_t kind);
uint32_t spawn_slots_class_slots(uint32_t arbiter, uint32_t class_index);
// The state and key of a slot (by its index in the arbiter).
uint8_t spawn_slots_slot_state(uint32_t arbiter, uint32_t slot);
const void* spawn_slots_slot_key(uint32_t arbiter, uint32_t slot);
// The slot holding the key with a bound request, or -1.
int32_t spawn_slots_slot_of(const void* key, uint8_t kind);
uint32_t spawn_slots_dropped_releases(uint32_t arbiter);
// Test seam: marks an arbiter as inside an update, so that releases are
// stored as they are when made from within one.
void spawn_slots_mark_updating(uint32_t arbiter, bool updating);
