#include "lib/render_lib/rl_state_values.h"

namespace {

// Defaults of the 51 values, in state order.
constexpr uint32_t k_defaults[RL_RENDER_STATE_COUNT] = {
    0,           1,  0, 0,                      // blend enable, source, destination, operation
    0,           0,  6,                         // alpha reference, alpha test, alpha function (always)
    1,           1,  0,                         // depth enable, depth write, depth function (less)
    0,           0,                             // depth bias, slope bias
    0,           1,  6, 0,  0, 0, 0, 255, 255,  // stencil enable ... read and write masks
    0,           6,  0, 0,  0,                  // two-sided, back face
    3,           1,  2, 15, 0,                  // cull mode, culling switch, fill, write mask, scissor
    0,           1,  0,                         // separate alpha and its factors
    0xFFFFFFFFu, 0,                             // blend factor colour, independent blend
    0,           1,  0, 0,  0, 1, 0,            // render target 1 (40 reserved)
    0,           1,  0, 0,  1, 0,               // render target 2
    15,          15,                            // write masks of render targets 1 and 2
};

bool in_range(uint32_t state)
{
    return state < uint32_t(RL_RENDER_STATE_COUNT);
}

// The sampler value behind stack index i (bank A slots, then bank B), with
// its bank's dirty word and bit.
struct sampler_ref {
    uint32_t* value;
    uint32_t* dirty;
    uint32_t bit;
};

sampler_ref sampler_at(rl_render_state_block* block, int32_t i)
{
    const int32_t slot = i % RL_SAMPLER_BANK_SLOTS;
    if (i < RL_SAMPLER_BANK_SLOTS) {
        return {&block->sampler_a[slot], &block->sampler_a_dirty, 1u << slot};
    }
    return {&block->sampler_b[slot], &block->sampler_b_dirty, 1u << slot};
}

void push_value(rl_state_stack* stack, uint32_t value)
{
    if (stack->top + 1 < RL_STATE_STACK_DEPTH) {
        stack->saved[++stack->top] = value;
    }
}

// Pops into *value; true when the value changed.
bool pop_value(rl_state_stack* stack, uint32_t* value)
{
    if (stack->top < 0) {
        return false;
    }
    const uint32_t saved = stack->saved[stack->top--];
    if (saved == *value) {
        return false;
    }
    *value = saved;
    return true;
}

}  // namespace

void rl_state_list_add(rl_state_list* list, uint32_t state, uint32_t value)
{
    if (list->count < RL_STATE_LIST_PAIRS) {
        list->pairs[list->count++] = {state, value};
    }
}

void rl_state_list_add_sampler(rl_state_list* list, uint16_t base, uint16_t slot, uint32_t value)
{
    if (list->sampler_count < RL_STATE_LIST_SAMPLERS) {
        list->samplers[list->sampler_count++] = {base, slot, value};
    }
}

uint32_t rl_render_state_default(uint32_t state)
{
    return in_range(state) ? k_defaults[state] : 0;
}

uint32_t rl_render_state_dirty_group(uint32_t state)
{
    if (state <= 3 || state == 29 || (state >= 31 && state <= 50)) {
        return RL_DIRTY_BLEND;
    }
    if (state >= 4 && state <= 6) {
        return RL_DIRTY_ALPHA_TEST;
    }
    if ((state >= 7 && state <= 9) || (state >= 12 && state <= 25)) {
        return RL_DIRTY_DEPTH_STENCIL;
    }
    if (state == 10 || state == 11 || (state >= 26 && state <= 28) || state == 30) {
        return RL_DIRTY_RASTERIZER;
    }
    return 0;
}

uint32_t rl_render_state_stack_group(uint32_t state)
{
    if (state <= 3 || (state >= 31 && state <= 33)) {
        return 0x2;
    }
    if (state >= 4 && state <= 6) {
        return 0x1;
    }
    if (state == 7 || state == 9) {
        return 0x8;
    }
    if (state == 8) {
        return 0x10;
    }
    if (state == 10 || state == 11) {
        return 0x20;
    }
    if (state >= 12 && state <= 25) {
        return 0x40;
    }
    if (state == 26 || state == 27) {
        return 0x4;
    }
    if (state == 28) {
        return 0x100;
    }
    if (state == 29) {
        return 0x80;
    }
    if (state == 30) {
        return 0x200;
    }
    return 0;
}

void rl_device_state_defaults(rl_render_state_block* block)
{
    for (int32_t i = 0; i < RL_RENDER_STATE_COUNT; ++i) {
        block->values[i] = k_defaults[i];
    }
    for (int32_t i = 0; i < RL_SAMPLER_BANK_SLOTS; ++i) {
        block->sampler_a[i] = 0;
        block->sampler_b[i] = 0;
    }
    rl_device_state_mark_dirty(block);
}

void rl_device_state_mark_dirty(rl_render_state_block* block)
{
    block->dirty = RL_DIRTY_ALL;
    block->sampler_a_dirty = RL_SAMPLER_A_DIRTY_ALL;
    block->sampler_b_dirty = RL_SAMPLER_B_DIRTY_ALL;
}

void rl_state_values_apply(rl_render_state_block* block, const rl_state_list& list)
{
    const int32_t pairs = list.count < RL_STATE_LIST_PAIRS ? list.count : RL_STATE_LIST_PAIRS;
    for (int32_t i = 0; i < pairs; ++i) {
        const rl_state_pair& pair = list.pairs[i];
        if (in_range(pair.state) && block->values[pair.state] != pair.value) {
            block->values[pair.state] = pair.value;
            block->dirty |= rl_render_state_dirty_group(pair.state);
        }
    }
    const int32_t samplers = list.sampler_count < RL_STATE_LIST_SAMPLERS ? list.sampler_count : RL_STATE_LIST_SAMPLERS;
    for (int32_t i = 0; i < samplers; ++i) {
        const rl_sampler_entry& entry = list.samplers[i];
        const bool bank_b = entry.slot >= RL_SAMPLER_BANK_SLOTS;
        const int32_t index = int32_t(entry.base) + int32_t(entry.slot) - (bank_b ? RL_SAMPLER_BANK_SLOTS : 0);
        if (entry.slot >= 2 * RL_SAMPLER_BANK_SLOTS || index >= RL_SAMPLER_BANK_SLOTS) {
            continue;
        }
        const sampler_ref ref = sampler_at(block, index + (bank_b ? RL_SAMPLER_BANK_SLOTS : 0));
        *ref.value = entry.value;
        *ref.dirty |= ref.bit;
    }
}

void rl_state_stacks_init(rl_state_stacks* stacks)
{
    for (rl_state_stack& stack : stacks->values) {
        stack.top = -1;
    }
    for (rl_state_stack& stack : stacks->samplers) {
        stack.top = -1;
    }
}

void rl_state_push(rl_state_stacks* stacks, const rl_render_state_block* block, uint32_t mask, uint32_t sampler_mask)
{
    for (uint32_t state = 0; state < uint32_t(RL_RENDER_STATE_COUNT); ++state) {
        if (rl_render_state_stack_group(state) & mask) {
            push_value(&stacks->values[state], block->values[state]);
        }
    }
    if ((mask & RL_STACK_SAMPLERS) == 0) {
        return;
    }
    for (int32_t i = 0; i < 2 * RL_SAMPLER_BANK_SLOTS; ++i) {
        if (sampler_mask & (1u << i)) {
            const uint32_t value = i < RL_SAMPLER_BANK_SLOTS ? block->sampler_a[i] : block->sampler_b[i - 16];
            push_value(&stacks->samplers[i], value);
        }
    }
}

void rl_state_pop(rl_state_stacks* stacks, rl_render_state_block* block, uint32_t mask, uint32_t sampler_mask)
{
    for (uint32_t state = 0; state < uint32_t(RL_RENDER_STATE_COUNT); ++state) {
        if ((rl_render_state_stack_group(state) & mask) && pop_value(&stacks->values[state], &block->values[state])) {
            block->dirty |= rl_render_state_dirty_group(state);
        }
    }
    if ((mask & RL_STACK_SAMPLERS) == 0) {
        return;
    }
    for (int32_t i = 0; i < 2 * RL_SAMPLER_BANK_SLOTS; ++i) {
        if (sampler_mask & (1u << i)) {
            const sampler_ref ref = sampler_at(block, i);
            if (pop_value(&stacks->samplers[i], ref.value)) {
                *ref.dirty |= ref.bit;
            }
        }
    }
}
