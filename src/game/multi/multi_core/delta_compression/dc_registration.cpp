#include "game/multi/multi_core/delta_compression/dc_registration.h"

#include <cstring>

#include "game/multi/multi_core/delta_compression/dc_history.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "lib/jolib/util/memory/allocator.h"

namespace {

dc_type_registration** g_registry = nullptr;

bool is_single_block_bit(uint32_t mask)
{
    return mask != 0 && (mask & (mask - 1)) == 0 && mask <= 0x8000u;
}

uint32_t bit_index(uint32_t single_bit)
{
    uint32_t i = 0;
    while ((single_bit >> i) != 1u) {
        ++i;
    }
    return i;
}

}  // namespace

// ---- base behaviour of the operations that have one

void dc_type_registration::adjust_priority(dc_update_candidate*, multi_connection*, void*, float, float, int32_t) {}

void dc_type_registration::write_request(dc_master_object*, multi_packet*) {}

bool dc_type_registration::read_request(dc_master_object*, multi_packet*)
{
    return true;
}

void dc_type_registration::on_owner_changed(dc_master_object*, uint8_t) {}

int32_t dc_type_registration::on_owner_left(dc_master_object*, multi_connection*, uint8_t*)
{
    return DC_OWNER_LEFT_RELEASE;
}

bool dc_type_registration::accept_take(dc_master_object*)
{
    return true;
}

bool dc_type_registration::get_state_at_time(uint8_t* buffer, dc_object_state* state, uint32_t time_ms)
{
    return dc_history_state_at_time(this, buffer, state, time_ms);
}

void dc_type_registration::interpolate(uint8_t*, uint32_t, const uint8_t*, const uint8_t*, float) {}

void dc_type_registration::extrapolate(uint8_t*, uint32_t, const uint8_t*, float) {}

bool dc_type_registration::can_update(dc_master_object*)
{
    return true;
}

uint32_t dc_type_registration::get_duration_ms()
{
    return 1000;
}

// ---- registry

bool dc_register_all_types(v_allocator* pool)
{
    if (g_registry == nullptr) {
        void* const block = pool != nullptr ? pool->alloc(sizeof(dc_type_registration*) * DC_TYPE_COUNT, 8) : nullptr;
        if (block == nullptr) {
            return false;
        }
        g_registry = static_cast<dc_type_registration**>(block);
    }
    std::memset(g_registry, 0, sizeof(dc_type_registration*) * DC_TYPE_COUNT);
    if (!dc_baseline_pool_init(pool)) {
        return false;
    }
    dc_set_suspend_count(0);
    if (!dc_entries_init(pool)) {
        return false;
    }
    // The game's types register here, in the order 0, 1, 2, 3, 4, 5, 14, 7,
    // 6, 8, 9, 10, 11, 12, 13, 15, as each is built.
    return true;
}

void dc_unregister_all_types(v_allocator* pool)
{
    if (g_registry == nullptr) {
        return;
    }
    dc_entries_shutdown();
    dc_entries_release(pool);
    for (uint32_t id = 0; id < DC_TYPE_COUNT; ++id) {
        dc_unregister_type(static_cast<uint8_t>(id));
    }
    if (pool != nullptr && pool->supports_free() && !pool->is_stack_pool()) {
        pool->free(g_registry);
    }
    g_registry = nullptr;
    dc_baseline_pool_release(pool);
}

void dc_type_init(dc_type_registration* reg, uint32_t interpolated_mask)
{
    reg->field_count = 0;
    reg->block_mask = 0;
    reg->update_interval_ms = 500;
    reg->priority_rate = 1.0f;
    reg->priority_flags = DC_PRIORITY_DISTANCE | DC_PRIORITY_FACING | DC_PRIORITY_STARVATION;
    reg->interpolated_mask = interpolated_mask;
}

void dc_define_block(dc_type_registration* reg, uint32_t mask, int32_t offset, int32_t size)
{
    if (mask == 0) {
        reg->blocks[0] = {offset, size};
        return;
    }
    if (!is_single_block_bit(mask)) {
        return;
    }
    reg->blocks[bit_index(mask)] = {offset, size};
    reg->block_mask |= mask;
}

dc_field* dc_add_field(dc_type_registration* reg, const char*, uint32_t mask, uint64_t state_offset,
                       uint8_t base_priority)
{
    if (reg->field_count >= DC_MAX_FIELDS || (mask & ~reg->block_mask) != 0) {
        return nullptr;
    }
    dc_field* const field = &reg->fields[reg->field_count++];
    *field = dc_field{};
    field->fixed_compressor = DC_NO_FIXED_COMPRESSOR;
    field->base_priority = base_priority;
    field->state_offset = state_offset;
    field->block_mask = static_cast<int32_t>(mask);
    return field;
}

void dc_field_add_compressor(dc_field* field, const dc_compressor* compressor)
{
    if (field == nullptr || field->compressor_count >= DC_MAX_COMPRESSORS) {
        return;
    }
    field->compressors[field->compressor_count++] = compressor;
    int32_t width = 0;
    while (((field->compressor_count - 1u) >> width) != 0) {
        ++width;
    }
    field->selector_width = width;
}

void dc_field_set_fixed_compressor(dc_field* field, const dc_compressor* compressor)
{
    field->fixed_compressor = DC_NO_FIXED_COMPRESSOR;
    for (uint8_t i = 0; i < field->compressor_count; ++i) {
        if (field->compressors[i] == compressor) {
            field->fixed_compressor = i;
            return;
        }
    }
}

bool dc_register_type(uint8_t id, const char*, dc_type_registration* reg, int32_t baseline_limit)
{
    if (id >= DC_TYPE_COUNT || g_registry == nullptr || reg == nullptr || g_registry[id] != nullptr) {
        return false;
    }
    g_registry[id] = reg;
    reg->type_id = id;
    reg->baseline_limit = baseline_limit;
    reg->no_state = baseline_limit == 0;
    return true;
}

void dc_unregister_type(uint8_t id)
{
    if (id < DC_TYPE_COUNT && g_registry != nullptr) {
        g_registry[id] = nullptr;
    }
}

dc_type_registration* dc_get_type(uint32_t id)
{
    return id < DC_TYPE_COUNT && g_registry != nullptr ? g_registry[id] : nullptr;
}

int32_t dc_field_index_of_mask(const dc_type_registration* reg, uint32_t mask)
{
    for (uint32_t i = 0; i < reg->field_count; ++i) {
        if ((static_cast<uint32_t>(reg->fields[i].block_mask) & mask) != 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

uint32_t dc_field_bits_to_mask(const dc_type_registration* reg, uint32_t field_bits)
{
    uint32_t mask = 0;
    for (uint32_t i = 0; i < reg->field_count; ++i) {
        if ((field_bits >> i & 1u) != 0) {
            mask |= static_cast<uint32_t>(reg->fields[i].block_mask);
        }
    }
    return mask;
}

void dc_copy_blocks(const dc_type_registration* reg, uint8_t* destination, const uint8_t* source, uint32_t mask)
{
    const uint32_t wanted = mask & reg->block_mask;
    for (uint32_t i = 0; i < DC_MAX_BLOCKS; ++i) {
        if ((wanted >> i & 1u) != 0) {
            const dc_block& b = reg->blocks[i];
            std::memcpy(destination + b.offset, source + b.offset, static_cast<size_t>(b.size));
        }
    }
}

void dc_complete_state(dc_type_registration* reg, uint8_t* destination, uint32_t known_mask, dc_object_state* state)
{
    if (known_mask == reg->block_mask) {
        return;
    }
    const uint32_t size = reg->get_state_size(nullptr);
    if (size > DC_MAX_STATE_BYTES) {
        return;
    }
    alignas(16) uint8_t current[DC_MAX_STATE_BYTES] = {};
    reg->capture_state(current, state);
    dc_copy_blocks(reg, destination, current, reg->block_mask & ~known_mask);
}

uint32_t dc_merge_baselines(const dc_type_registration* reg, uint8_t* destination, const uint8_t* a, uint32_t a_mask,
                            const uint8_t* b, uint32_t b_mask)
{
    dc_copy_blocks(reg, destination, a, a_mask & ~b_mask);
    dc_copy_blocks(reg, destination, b, b_mask & ~a_mask);
    return a_mask & b_mask;
}
