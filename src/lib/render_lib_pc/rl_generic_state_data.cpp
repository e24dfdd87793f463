#include "lib/render_lib_pc/rl_generic_state_data.h"

#include <algorithm>
#include <cstring>

#include "lib/render_lib/rl_renderer.h"

namespace {

constexpr float k_depth_offset_unit = 65536.0f;

// Appends (or takes) 32-bit values in little-endian order, the host's.
struct record_writer {
    uint8_t* at;
    template <class T>
    void put(const T* values, size_t count)
    {
        static_assert(sizeof(T) == 4);
        std::memcpy(at, values, count * 4);
        at += count * 4;
    }
};

struct record_reader {
    const uint8_t* at;
    template <class T>
    void take(T* values, size_t count)
    {
        static_assert(sizeof(T) == 4);
        std::memcpy(values, at, count * 4);
        at += count * 4;
    }
};

// The record's fields in order, for either direction.
template <class Block, class Stream, class Op>
void visit_record(Block* b, Stream& s, Op op)
{
    op(s, b->scissor, 4);
    op(s, b->tint_color, 4);
    op(s, b->vector_c, 4);
    op(s, b->base_color, 4);
    op(s, b->color_d, 4);
    op(s, b->color_e, 4);
    op(s, &b->scalar_i, 1);
    op(s, &b->scalar_j, 1);
    op(s, b->parameter_a, 3);
    op(s, &b->parameter_a_w, 1);
    op(s, b->parameter_b, 4);
    op(s, b->vector_f, 4);
    op(s, b->vector_g, 3);
    op(s, &b->primitive_texture_id, 1);
    op(s, b->primitive_texture_ids, 3);
    op(s, &b->primitive_material_id, 1);
    op(s, b->draw_color, 4);
}

}  // namespace

rl_generic_state_data* rl_generic_state_data_create()
{
    rl_generic_state_data* const data = rl_factory_create<rl_generic_state_data>(rl_generic_state_data::registration());
    if (data == nullptr) {
        rl_renderer_count_overflow();
    }
    return data;
}

rl_state_data* rl_generic_state_data::clone() const
{
    rl_generic_state_data* const copy = rl_generic_state_data_create();
    if (copy != nullptr) {
        copy_cloned_fields_to(copy);
    }
    return copy;
}

void rl_state_data_viewport(const rl_state_data* block, gpu::Viewport* out)
{
    const int32_t* const r = block->viewport;
    float minimum = block->viewport_min_depth;
    float maximum = block->viewport_max_depth;
    if (block->viewport_depth_offset != 0) {
        const float g = float(block->viewport_depth_offset) / k_depth_offset_unit;
        minimum = std::max(minimum - std::max(g, 0.0f), 0.0f);
        maximum = maximum - std::min(g, 1.0f);
    }
    *out = {float(r[0]), float(r[1]), float(r[2] - r[0]), float(r[3] - r[1]), minimum, maximum};
}

void rl_state_data_apply_viewport(const rl_state_data* block, gpu::DeviceContext* context)
{
    if (context != nullptr) {
        gpu::Viewport viewport;
        rl_state_data_viewport(block, &viewport);
        context->RSSetViewports(1, &viewport);
    }
}

void rl_state_data_apply_scissor(const rl_state_data* block, gpu::DeviceContext* context)
{
    if (context != nullptr) {
        const gpu::Rect rect{block->scissor[0], block->scissor[1], block->scissor[2], block->scissor[3]};
        context->RSSetScissorRects(1, &rect);
    }
}

void rl_state_data_write_constant(const rl_state_data* d, rl_constant_block* constants, uint32_t id)
{
    switch (id) {
        case RL_CONSTANT_VECTOR_H:
            rl_constant_block_set_id(constants, id, d->vector_h);
            break;
        case RL_CONSTANT_PARAMETER_B:
            rl_constant_block_set_id(constants, id, d->parameter_b);
            break;
        case RL_CONSTANT_PARAMETER_A: {
            float a[4];
            std::memcpy(a, d->parameter_a, sizeof d->parameter_a);
            std::memcpy(&a[3], &d->parameter_a_w, sizeof d->parameter_a_w);
            rl_constant_block_set_id(constants, id, a);
            break;
        }
        case RL_CONSTANT_VECTOR_F:
            rl_constant_block_set_id(constants, id, d->vector_f);
            break;
        case RL_CONSTANT_CAMERA_OFFSET:
            rl_constant_block_set4(constants, id, d->vector_g[0], d->vector_g[1], d->vector_g[2], 0.0f);
            break;
        case RL_CONSTANT_VECTOR_C:
            rl_constant_block_set_id(constants, id, d->vector_c);
            break;
        case RL_CONSTANT_COLOR_D:
            rl_constant_block_set4(constants, id, d->color_d[0], d->color_d[1], d->color_d[2], 1.0f);
            break;
        case RL_CONSTANT_COLOR_E:
            rl_constant_block_set4(constants, id, d->color_e[0], d->color_e[1], d->color_e[2], 1.0f);
            break;
        case RL_CONSTANT_TINT: {
            const float f = d->tint_factor_1 * d->tint_factor_2;
            rl_constant_block_set4(constants, id, d->tint_color[0] * d->base_color[0] * f,
                                   d->tint_color[1] * d->base_color[1] * f, d->tint_color[2] * d->base_color[2] * f,
                                   d->tint_color[3] * d->base_color[3]);
            break;
        }
        case RL_CONSTANT_SCALAR_J:
            rl_constant_block_set_x(constants, id, d->scalar_j);
            break;
        case RL_CONSTANT_SCALAR_K:
            rl_constant_block_set_x(constants, id, d->scalar_k);
            break;
        default:
            break;
    }
}

bool rl_state_data_write_record(const rl_state_data* block, uint8_t* buffer, size_t* position, size_t capacity)
{
    if (*position > capacity || capacity - *position < RL_STATE_DATA_RECORD_BYTES) {
        return false;
    }
    record_writer w{buffer + *position};
    w.put(&RL_STATE_DATA_MAGIC, 1);
    visit_record(block, w, [](record_writer& s, const auto* values, size_t count) { s.put(values, count); });
    *position += RL_STATE_DATA_RECORD_BYTES;
    return true;
}

bool rl_state_data_read_record(rl_state_data* block, const uint8_t* data, size_t* position, size_t end)
{
    if (*position > end || end - *position < RL_STATE_DATA_RECORD_BYTES) {
        return false;
    }
    uint32_t magic = 0;
    std::memcpy(&magic, data + *position, sizeof magic);
    if (magic != RL_STATE_DATA_MAGIC) {
        return false;
    }
    record_reader r{data + *position + sizeof magic};
    visit_record(block, r, [](record_reader& s, auto* values, size_t count) { s.take(values, count); });
    *position += RL_STATE_DATA_RECORD_BYTES;
    return true;
}

bool rl_state_data_replay_record(rl_state_data* block, gpu::DeviceContext* context, rl_constant_block* constants,
                                 const uint8_t* data, size_t* position, size_t end)
{
    if (!rl_state_data_read_record(block, data, position, end)) {
        return false;
    }
    rl_state_data_apply_scissor(block, context);
    for (const uint32_t id :
         {RL_CONSTANT_TINT, RL_CONSTANT_COLOR_D, RL_CONSTANT_COLOR_E, RL_CONSTANT_PARAMETER_A, RL_CONSTANT_PARAMETER_B,
          RL_CONSTANT_VECTOR_F, RL_CONSTANT_CAMERA_OFFSET, RL_CONSTANT_SCALAR_J}) {
        rl_state_data_write_constant(block, constants, id);
    }
    return true;
}
