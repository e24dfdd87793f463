// The engine's render-state values: 51 fixed-function values (blend, alpha
// test, depth and stencil, rasterizer, colour write masks), each with a
// default, the dirty group its change raises and the stack group that push
// and pop select, and two banks of 16 sampler values with a dirty bit per
// slot. A state manager keeps one block; these primitives apply lists of
// (state, value) pairs to it and save and restore groups of values on
// four-deep stacks. Pure CPU work: the state cache turns dirty groups into
// device state objects when it draws.
//
// A block and its stacks belong to one state manager, used by one thread at
// a time.
#pragma once

#include <cstdint>

constexpr int32_t RL_RENDER_STATE_COUNT = 51;
constexpr int32_t RL_SAMPLER_BANK_SLOTS = 16;
constexpr int32_t RL_STATE_STACK_DEPTH = 4;

// Dirty groups (bits of rl_render_state_block::dirty).
constexpr uint32_t RL_DIRTY_ALPHA_TEST = 0x1;
constexpr uint32_t RL_DIRTY_BLEND = 0x2;
constexpr uint32_t RL_DIRTY_DEPTH_STENCIL = 0x4;
constexpr uint32_t RL_DIRTY_RASTERIZER = 0x8;
constexpr uint32_t RL_DIRTY_VERTEX_FORMAT = 0x10;
constexpr uint32_t RL_DIRTY_ALL = 0x1F;
constexpr uint32_t RL_SAMPLER_A_DIRTY_ALL = 0xFFFF;
constexpr uint32_t RL_SAMPLER_B_DIRTY_ALL = 0xF;

// The stack group that selects the sampler values in a push or pop mask.
constexpr uint32_t RL_STACK_SAMPLERS = 0x400;

// Render-state numbers the renderer core writes.
enum rl_render_state : uint32_t {
    RL_RS_BLEND_ENABLE = 0,
    RL_RS_SOURCE_BLEND = 1,
    RL_RS_DEST_BLEND = 2,
    RL_RS_BLEND_OP = 3,
    RL_RS_ALPHA_REFERENCE = 4,
    RL_RS_ALPHA_TEST_ENABLE = 5,
    RL_RS_ALPHA_FUNCTION = 6,
    RL_RS_DEPTH_ENABLE = 7,
    RL_RS_DEPTH_WRITE = 8,
    RL_RS_DEPTH_FUNCTION = 9,
    RL_RS_STENCIL_ENABLE = 12,
    RL_RS_CULL_MODE = 26,
    RL_RS_SCISSOR_ENABLE = 30,
    RL_RS_SEPARATE_ALPHA = 31,
    RL_RS_SOURCE_ALPHA = 32,
    RL_RS_DEST_ALPHA = 33,
    RL_RS_INDEPENDENT_BLEND = 35,
    RL_RS_RT1_BLEND_ENABLE = 36,
    RL_RS_RT1_SOURCE_BLEND = 37,
    RL_RS_RT1_DEST_BLEND = 38,
    RL_RS_RT1_SOURCE_ALPHA = 41,
    RL_RS_RT1_DEST_ALPHA = 42,
    RL_RS_RT2_BLEND_ENABLE = 43,
    RL_RS_RT2_SOURCE_BLEND = 44,
    RL_RS_RT2_DEST_BLEND = 45,
    RL_RS_RT2_SOURCE_ALPHA = 47,
    RL_RS_RT2_DEST_ALPHA = 48,
    RL_RS_RT1_WRITE_MASK = 49,
    RL_RS_RT2_WRITE_MASK = 50,
};

/// The values, the dirty-group word and the two sampler banks, each with a
/// dirty bit per slot.
struct rl_render_state_block {
    uint32_t values[RL_RENDER_STATE_COUNT];
    uint32_t dirty;
    uint32_t sampler_a[RL_SAMPLER_BANK_SLOTS];  // sampler slots 0-15
    uint32_t sampler_a_dirty;
    uint32_t sampler_b[RL_SAMPLER_BANK_SLOTS];  // sampler slots 16-31
    uint32_t sampler_b_dirty;
};

struct rl_state_stack {
    int32_t top;  // -1 when empty
    uint32_t saved[RL_STATE_STACK_DEPTH];
};

/// One stack per render-state value and per sampler value (bank A slots
/// first, then bank B).
struct rl_state_stacks {
    rl_state_stack values[RL_RENDER_STATE_COUNT];
    rl_state_stack samplers[2 * RL_SAMPLER_BANK_SLOTS];
};

struct rl_state_pair {
    uint32_t state;
    uint32_t value;
};

/// A sampler entry: slot 0-15 is bank A slot base + slot, 16-31 bank B slot
/// base + slot - 16.
struct rl_sampler_entry {
    uint16_t base;
    uint16_t slot;
    uint32_t value;
};

constexpr int32_t RL_STATE_LIST_PAIRS = 32;
constexpr int32_t RL_STATE_LIST_SAMPLERS = 32;

/// A list of (state, value) pairs and sampler entries to apply.
struct rl_state_list {
    int32_t count = 0;
    rl_state_pair pairs[RL_STATE_LIST_PAIRS];
    int32_t sampler_count = 0;
    rl_sampler_entry samplers[RL_STATE_LIST_SAMPLERS];
};

/// Appends a pair (dropped when the list is full).
void rl_state_list_add(rl_state_list* list, uint32_t state, uint32_t value);
void rl_state_list_add_sampler(rl_state_list* list, uint16_t base, uint16_t slot, uint32_t value);

/// The default of a value, its dirty group and its stack group (0: none).
uint32_t rl_render_state_default(uint32_t state);
uint32_t rl_render_state_dirty_group(uint32_t state);
uint32_t rl_render_state_stack_group(uint32_t state);

/// Every value at its default, the samplers at 0, everything dirty.
void rl_device_state_defaults(rl_render_state_block* block);
/// Every group and every sampler slot dirty.
void rl_device_state_mark_dirty(rl_render_state_block* block);
/// Stores each value that differs and raises its dirty group; stores each
/// sampler entry and raises its slot's dirty bit. Out-of-range numbers and
/// slots are ignored.
void rl_state_values_apply(rl_render_state_block* block, const rl_state_list& list);

/// Every stack empty.
void rl_state_stacks_init(rl_state_stacks* stacks);
/// Saves the values of the stack groups in `mask` (a fifth push of a value
/// is dropped); with RL_STACK_SAMPLERS also the sampler slots whose bit is
/// set in `sampler_mask` (bits 0-15 bank A, 16-31 bank B).
void rl_state_push(rl_state_stacks* stacks, const rl_render_state_block* block, uint32_t mask, uint32_t sampler_mask);
/// Restores the last saved value of each selected value that has one,
/// raising its dirty group (or slot bit) when it changes.
void rl_state_pop(rl_state_stacks* stacks, rl_render_state_block* block, uint32_t mask, uint32_t sampler_mask);
