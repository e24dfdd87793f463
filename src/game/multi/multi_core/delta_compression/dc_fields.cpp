#include "game/multi/multi_core/delta_compression/dc_fields.h"

#include <cstring>

#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_compressors.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_game/machinima.h"

namespace {

const dc_compressor* chosen(const dc_field& field, uint8_t choice)
{
    return choice < field.compressor_count ? field.compressors[choice] : nullptr;
}

void copy_state(dc_baseline* out, const dc_baseline* from)
{
    const uint32_t n = out->size < from->size ? out->size : from->size;
    if (n != 0) {
        std::memcpy(out->data, from->data, n);
    }
}

}  // namespace

void dc_candidate_init(dc_update_candidate* candidate, dc_object_state* state, dc_baseline* current, dc_baseline* base)
{
    *candidate = dc_update_candidate{};
    candidate->state = state;
    candidate->current = current;
    candidate->base = base;
    std::memset(candidate->choice, DC_NO_COMPRESSOR, sizeof(candidate->choice));
}

void dc_choose_compressors(const dc_type_registration* reg, dc_update_candidate* candidate)
{
    const uint32_t filter =
        reg->field_filter != nullptr ? reg->field_filter(candidate->current->data, candidate->state) : 0;
    const bool recording = machinima_is_recording();
    for (uint32_t i = 0; i < reg->field_count; ++i) {
        const dc_field& field = reg->fields[i];
        if ((static_cast<uint32_t>(field.block_mask) & filter) != 0) {
            continue;
        }
        const uint32_t bit = 1u << i;
        if (recording && field.fixed_compressor != DC_NO_FIXED_COMPRESSOR) {
            candidate->choice[i] = field.fixed_compressor;
            candidate->changed_mask |= bit;
            continue;
        }
        const uint8_t* const value = candidate->current->data + field.state_offset;
        const uint8_t* const base = candidate->base->data + field.state_offset;
        bool found = false;
        for (uint8_t c = 0; c < field.compressor_count; ++c) {
            if (field.compressors[c]->differs(value, base)) {
                candidate->choice[i] = c;
                candidate->changed_mask |= bit;
                found = true;
                break;
            }
        }
        if (!found) {
            candidate->unchanged_mask |= bit;
        }
    }
}

uint32_t dc_fit_fields(const dc_type_registration* reg, dc_update_candidate* candidate, int32_t level, uint32_t bits)
{
    if (candidate->selected_mask == candidate->changed_mask) {
        return 0;
    }
    uint32_t free = bits;
    uint32_t paid = 0;
    if (candidate->selected_mask == 0) {
        if (free < reg->field_count) {
            return 0;
        }
        free -= reg->field_count;
        paid = reg->field_count;
    }
    const bool recording = machinima_is_recording();
    for (uint32_t i = 0; i < reg->field_count; ++i) {
        const uint32_t bit = 1u << i;
        if ((candidate->changed_mask & bit) == 0 || (candidate->selected_mask & bit) != 0 ||
            candidate->priority[i] < level) {
            continue;
        }
        const dc_field& field = reg->fields[i];
        const dc_compressor* const c = chosen(field, candidate->choice[i]);
        if (c == nullptr) {
            candidate->selected_mask |= bit;
            continue;
        }
        const uint32_t cost =
            c->bit_count(candidate->current->data + field.state_offset, candidate->base->data + field.state_offset) +
            static_cast<uint32_t>(field.selector_width);
        if (cost <= free) {
            candidate->selected_mask |= bit;
            free -= cost;
            paid += cost;
        } else if (!recording) {
            candidate->changed_mask &= ~bit;
        }
    }
    return candidate->selected_mask != 0 ? paid : 0;
}

void dc_write_fields(const dc_type_registration* reg, dc_baseline* out, multi_packet* message,
                     const dc_update_candidate* candidate)
{
    copy_state(out, candidate->base);
    bitstream* const stream = &message->stream;
    const uint32_t selected = candidate->selected_mask;
    if (bitstream_free_bits(stream) >= reg->field_count) {
        bitstream_write_bits(stream, &selected, reg->field_count);
    }
    for (uint32_t i = 0; i < reg->field_count; ++i) {
        if ((selected >> i & 1u) == 0) {
            continue;
        }
        const dc_field& field = reg->fields[i];
        const uint32_t selector = candidate->choice[i];
        const uint32_t width = static_cast<uint32_t>(field.selector_width);
        if (width != 0 && bitstream_free_bits(stream) >= width) {
            bitstream_write_bits(stream, &selector, width);
        }
        if (const dc_compressor* const c = chosen(field, candidate->choice[i])) {
            c->write(stream, candidate->current->data + field.state_offset, candidate->base->data + field.state_offset,
                     out->data + field.state_offset);
        }
    }
}

void dc_read_fields(const dc_type_registration* reg, dc_object_state*, dc_baseline* out, multi_packet* message,
                    const dc_baseline* base)
{
    copy_state(out, base);
    bitstream* const stream = &message->stream;
    uint32_t selected = 0;
    if (reg->field_count != 0 && bitstream_remaining_bits(stream) >= reg->field_count) {
        bitstream_read_bits(stream, &selected, reg->field_count);
    }
    for (uint32_t i = 0; i < reg->field_count; ++i) {
        if ((selected >> i & 1u) == 0) {
            continue;
        }
        const dc_field& field = reg->fields[i];
        out->valid_mask |= field.block_mask;
        uint32_t selector = 0;
        const uint32_t width = static_cast<uint32_t>(field.selector_width);
        if (width != 0 && bitstream_remaining_bits(stream) >= width) {
            bitstream_read_bits(stream, &selector, width);
        }
        if (const dc_compressor* const c = selector < field.compressor_count ? field.compressors[selector] : nullptr) {
            c->read(stream, out->data + field.state_offset, base->data + field.state_offset);
        }
    }
    out->valid_mask |= base->valid_mask;
}

namespace {

bool first_three_floats(const dc_baseline* baseline, vector3* out)
{
    if (baseline == nullptr || baseline->data == nullptr || baseline->size < sizeof(vector3)) {
        return false;
    }
    std::memcpy(out, baseline->data, sizeof(vector3));
    return true;
}

}  // namespace

bool dc_state_facing_position(const dc_update_candidate* candidate, vector3* out)
{
    return first_three_floats(candidate->base, out);
}

bool dc_state_distance_position(const dc_update_candidate* candidate, vector3* out)
{
    return first_three_floats(candidate->current, out);
}
