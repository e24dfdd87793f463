// The field encoding of delta updates (and of control hand-overs): which
// compressor codes each field, which fields fit the room left, and the
// writing and reading of the selected fields against a base state.
//
// Encoding: a bit run of field-count bits (the selected mask, bit i for
// field i); then per selected field in ascending order the selector (a bit
// run of the field's selector width, none for width 0) and the chosen
// compressor's coding of the field against the same field of the base.
// Main thread only.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/delta_compression/dc_registration.h"

struct dc_baseline;

constexpr uint8_t DC_NO_COMPRESSOR = 255;

// One object's place in an update being built. Field masks are indexed by
// field number, not by block.
struct dc_update_candidate {
    dc_object_state* state;  // of the destination connection
    dc_baseline* current;    // the fresh capture
    dc_baseline* base;       // the acknowledged baseline, or a default state made for this build
    bool base_is_temporary;
    float score;
    uint32_t changed_mask;
    uint32_t selected_mask;
    uint32_t unchanged_mask;
    uint8_t choice[DC_MAX_FIELDS];   // compressor index per field; 255 none
    int8_t priority[DC_MAX_FIELDS];  // level 0..4 per field
};

// Resets the masks and choices of a candidate over these two baselines.
void dc_candidate_init(dc_update_candidate* candidate, dc_object_state* state, dc_baseline* current, dc_baseline* base);
// Per field (outside the field filter's blocks): the fixed compressor while
// a clip records, else the first compressor that reports a change; fields
// none reports go to the unchanged mask.
void dc_choose_compressors(const dc_type_registration* reg, dc_update_candidate* candidate);
// Selects the changed fields of priority level `level` or more that fit in
// `bits` (the selected-mask run paid first); returns the bits taken, 0
// when nothing was selected now.
uint32_t dc_fit_fields(const dc_type_registration* reg, dc_update_candidate* candidate, int32_t level, uint32_t bits);
// Writes the selected fields; `out` starts as a copy of the base and ends
// as what the reader will rebuild.
void dc_write_fields(const dc_type_registration* reg, dc_baseline* out, multi_packet* message,
                     const dc_update_candidate* candidate);
// Rebuilds `out` from `base` and the message; `out`'s valid mask gains the
// blocks of the fields read and then the base's.
void dc_read_fields(const dc_type_registration* reg, dc_object_state* state, dc_baseline* out, multi_packet* message,
                    const dc_baseline* base);
