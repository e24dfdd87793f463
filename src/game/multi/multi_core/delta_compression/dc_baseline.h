// Baselines: one snapshot of an object's state buffer, tagged with the
// session time, its id and the machine that produced it. Sent snapshots are
// the bases of later deltas; received ones are what the local copy is shown
// from. The state buffer lies right behind the record in one allocation.
// Main thread only.
#pragma once

#include <cstdint>

constexpr uint8_t DC_BASELINE_ID_NONE = 255;  // a default or scratch state that never travels
constexpr uint8_t DC_PRODUCER_NONE = 255;

struct dc_baseline {
    uint32_t time;       // session ms; compared by signed difference
    int32_t valid_mask;  // blocks whose contents are known (received baselines)
    uint8_t* data;       // the state buffer
    uint32_t size;       // its bytes
    uint8_t id;          // 0..254; 255 never travels
    uint8_t base_id;     // the baseline this one was coded against; 255 the default state
    uint8_t producer;    // connection index of the machine that made the snapshot
    dc_baseline* next;   // in its object state's history, newest first
    dc_baseline* previous;
};

// A fresh record over a caller's buffer of `size` bytes: time 0, mask 0,
// ids and producer 255, the buffer zeroed.
void dc_baseline_init(dc_baseline* baseline, uint8_t* buffer, uint32_t size);
