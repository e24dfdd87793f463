// Baselines and state history. Every object state keeps its snapshots in a
// ring ordered by time, newest first. On the controller the history of a
// remote connection's state holds what was sent to it (the acknowledged one
// is the base of the next delta); elsewhere the local connection's state
// holds what the controller sent, and the copy is shown `delay` ms in the
// past by interpolating the two baselines around that time. Baselines live
// in the page pool "dc_states" (4 MiB, 16-byte pages), one allocation for
// record and buffer. Main thread only.
#pragma once

#include <cstdint>

class dc_type_registration;
class v_allocator;
struct dc_baseline;
struct dc_master_object;
struct dc_object_state;

constexpr uint64_t DC_BASELINE_POOL_BYTES = 4194304;
constexpr uint32_t DC_INTERPOLATION_DELAY_MS = 150;
constexpr uint32_t DC_FORCED_PRUNE_AGE_MS = 500;

// Takes the pool's block from `source`; false when it cannot.
bool dc_baseline_pool_init(v_allocator* source);
// Drops every baseline at once and gives the block back when `source` can
// free.
void dc_baseline_pool_release(v_allocator* source);
uint64_t dc_baseline_pool_used_bytes();

// A new baseline of the type's state size (time 0, mask 0, ids and producer
// 255, zeroed), or null when the pool is full.
dc_baseline* dc_baseline_alloc(dc_type_registration* reg, const dc_master_object* entry);
void dc_baseline_free(dc_baseline* baseline);

// By time, newest first; among equal times the newest insertion first.
void dc_history_insert(dc_object_state* state, dc_baseline* baseline);
// Null for id 255.
dc_baseline* dc_history_find(const dc_object_state* state, uint8_t id, uint8_t producer);
// The acknowledged baseline made by the entry's controller, or null.
dc_baseline* dc_history_acknowledged(const dc_object_state* state);
// Among the controller's baselines: the newest not later than `time` and
// the oldest later than it; either may be null.
void dc_history_around(const dc_object_state* state, uint32_t time, dc_baseline** older, dc_baseline** newer);
// Copies the newest baseline of the controller; its valid mask, 0 when none.
int32_t dc_history_copy_latest(const dc_object_state* state, uint8_t* out);
void dc_history_clear(dc_object_state* state);
void dc_history_drop_producer(dc_object_state* state, uint8_t producer);
// Frees every baseline not produced by that index.
void dc_history_keep_producer(dc_object_state* state, uint8_t producer);
// Frees what is no longer needed (never the acknowledged baseline); forced
// frees everything older than 500 ms. Returns the number freed.
uint32_t dc_history_prune(dc_object_state* state, uint32_t now, bool forced);

// Prune every object state of the entry, of every entry of the type, or of
// every entry, with the session time; nothing without the replication
// synced system. Each returns the number freed.
uint32_t dc_entry_prune(dc_master_object* entry, bool forced);
uint32_t dc_prune_type(uint8_t type_id, bool forced);
uint32_t dc_prune_all(bool forced);

// The per-pass application of received state: while replication runs and
// is not suspended, every copy controlled elsewhere (and not held here) is
// set to its state at session time - the interpolation delay.
void dc_apply_pass();

// The default get_state_at_time: the state at `time` from the history,
// interpolated between the two baselines around it.
bool dc_history_state_at_time(dc_type_registration* reg, uint8_t* buffer, dc_object_state* state, uint32_t time);

// The delay the copies are shown behind the session clock: current and
// target (150 ms at start); each apply pass steps the current one by 1 ms.
uint32_t dc_interpolation_delay();
void dc_interpolation_delay_set_target(uint32_t target_ms);
void dc_interpolation_delay_step();
