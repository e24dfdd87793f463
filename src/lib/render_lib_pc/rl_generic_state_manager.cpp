#include "lib/render_lib_pc/rl_generic_state_manager.h"

#include <cmath>
#include <cstring>

#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_state_data.h"
#include "lib/render_lib_pc/rl_constant_ring.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_data.h"
#include "lib/render_lib_pc/rl_samplers.h"
#include "lib/render_lib_pc/rl_state_objects.h"

namespace {

constexpr float k_tint_tolerance = 1e-4f;
constexpr uint32_t k_alpha_threshold_constant = 32;
constexpr uint32_t k_alpha_function_greater = 3;
constexpr uint32_t k_alpha_function_greater_equal = 4;
constexpr uint32_t k_sample_mask_all = 0xFFFFFFFFu;
constexpr int32_t k_engine_texture_slots = 26;
constexpr int32_t k_engine_vertex_slot = 23;  // the one vertex-shader slot
// Register of each engine texture slot (slot 23's is a vertex register).
constexpr int8_t k_engine_texture_registers[k_engine_texture_slots] = {
    14, 9, 12, 15, 13, 14, 12, 10, 11, 13, 15, 11, 8, 11, 15, 13, 10, 11, 13, 9, 10, 14, 8, 8, 11, 13};

rl_generic_state_manager* generic(rl_state_manager* manager)
{
    return static_cast<rl_generic_state_manager*>(manager);
}

const rl_generic_state_manager* generic(const rl_state_manager* manager)
{
    return static_cast<const rl_generic_state_manager*>(manager);
}

// Writes an engine constant from the manager's state data (nothing
// without a block).
void write_constant(rl_generic_state_manager* m, uint32_t id)
{
    if (m->state_data != nullptr) {
        rl_state_data_write_constant(m->state_data, &m->constants, id);
    }
}

// The context calls go to; null in record-only mode or without a device.
gpu::DeviceContext* device(const rl_generic_state_manager* m)
{
    if (m->deferred == RL_CONTEXT_RECORD_ONLY) {
        return nullptr;
    }
    return m->context != nullptr ? m->context : rl_get_immediate_context();
}

void forget_textures(rl_texture_bindings* bindings)
{
    for (int32_t i = 0; i < RL_TEXTURE_SLOTS; ++i) {
        bindings->ids[i] = RL_NO_TEXTURE;
        bindings->views[i] = nullptr;
    }
}

float alpha_threshold(const uint32_t* values)
{
    if (values[RL_RS_ALPHA_TEST_ENABLE] != 1) {
        return -1.0f;
    }
    const float reference = float(values[RL_RS_ALPHA_REFERENCE]) / 255.0f;
    switch (values[RL_RS_ALPHA_FUNCTION]) {
        case k_alpha_function_greater:
            return reference + 0.0001f;
        case k_alpha_function_greater_equal:
            return reference;
        default:
            return -1.0f;
    }
}

// 0xAARRGGBB as red, green, blue, alpha in 0-1.
void blend_factor_floats(uint32_t packed, float out[4])
{
    out[0] = float((packed >> 16) & 0xFFu) / 255.0f;
    out[1] = float((packed >> 8) & 0xFFu) / 255.0f;
    out[2] = float(packed & 0xFFu) / 255.0f;
    out[3] = float((packed >> 24) & 0xFFu) / 255.0f;
}

void set_texture(rl_generic_state_manager* m, rl_texture_bindings* bindings, bool vertex, int32_t slot,
                 gpu::ShaderResourceView* view)
{
    if (slot < 0 || slot >= RL_TEXTURE_SLOTS) {
        return;
    }
    bindings->ids[slot] = RL_NO_TEXTURE;
    if (bindings->views[slot] == view) {
        return;
    }
    bindings->views[slot] = view;
    if (gpu::DeviceContext* const context = device(m)) {
        if (vertex) {
            context->VSSetShaderResources(uint32_t(slot), 1, &view);
        } else {
            context->PSSetShaderResources(uint32_t(slot), 1, &view);
        }
    }
}

}  // namespace

rl_generic_state_manager::rl_generic_state_manager(rl_state_data* data)
    : rl_pooled<rl_generic_state_manager, rl_state_manager>(data)
{
    rl_device_state_defaults(&render_states);
    rl_state_stacks_init(&stacks);
    rl_constant_block_init(&constants);
    forget_textures(&ps_textures);
    forget_textures(&vs_textures);
}

void rl_generic_state_manager::reset()
{
    clear_texture_selection();
    targets = {};
    vertex_format = -1;
    input_layout = nullptr;
    index = {nullptr, 0, RL_INDEX_FORMAT_R16_UINT};
    forget_textures(&ps_textures);
    forget_textures(&vs_textures);
    applied_blend = nullptr;
    applied_blend_factor = 0xFFFFFFFFu;
    applied_depth_stencil = nullptr;
    applied_stencil_ref = 0;
    applied_rasterizer = nullptr;
    render_states.dirty = RL_DIRTY_ALL;
    render_states.sampler_a_dirty = RL_SAMPLER_A_DIRTY_ALL;
    render_states.sampler_b_dirty = RL_SAMPLER_B_DIRTY_ALL;
}

void rl_generic_state_manager::set_deferred(int32_t value)
{
    rl_state_manager::set_deferred(value);
    if (value == 0) {
        context = rl_get_immediate_context();
    }
}

void rl_generic_state_manager::unbind_textures()
{
    gpu::DeviceContext* const ctx = device(this);
    gpu::ShaderResourceView* const none = nullptr;
    for (int32_t i = 0; i < RL_TEXTURE_SLOTS; ++i) {
        if (vs_textures.views[i] != nullptr && ctx != nullptr) {
            ctx->VSSetShaderResources(uint32_t(i), 1, &none);
        }
        if (ps_textures.views[i] != nullptr && ctx != nullptr) {
            ctx->PSSetShaderResources(uint32_t(i), 1, &none);
        }
    }
    forget_textures(&vs_textures);
    forget_textures(&ps_textures);
}

rl_generic_state_manager* rl_generic_state_manager_create()
{
    void* const memory = rl_factory_pop(&rl_generic_state_manager::registration());
    if (memory == nullptr) {
        rl_renderer_count_overflow();
        return nullptr;
    }
    return new (memory) rl_generic_state_manager(rl_generic_state_data_create());
}

void rl_generic_state_manager::rebuild_samplers(int32_t anisotropy)
{
    rl_samplers_rebuild(anisotropy);
}

void rl_generic_state_manager::set_value_b(const float value[4])
{
    rl_state_manager::set_value_b(value);
    write_constant(this, RL_CONSTANT_VECTOR_C);
}

void rl_generic_state_manager::set_scale_a(float value)
{
    rl_state_manager::set_scale_a(value);
    write_constant(this, RL_CONSTANT_TINT);
}

void rl_generic_state_manager::set_scale_b(float value)
{
    rl_state_manager::set_scale_b(value);
    write_constant(this, RL_CONSTANT_TINT);
}

void rl_generic_state_manager::set_base_color(const float color[4])
{
    rl_state_manager::set_base_color(color);
    write_constant(this, RL_CONSTANT_TINT);
}

void rl_generic_state_manager::set_value_c(const float value[4])
{
    rl_state_manager::set_value_c(value);
    write_constant(this, RL_CONSTANT_COLOR_D);
}

void rl_generic_state_manager::set_value_d(const float value[4])
{
    rl_state_manager::set_value_d(value);
    write_constant(this, RL_CONSTANT_COLOR_E);
}

void rl_generic_state_manager::set_value_f(const float floats[3], const uint32_t values[5])
{
    rl_state_manager::set_value_f(floats, values);
    write_constant(this, RL_CONSTANT_PARAMETER_A);
    write_constant(this, RL_CONSTANT_PARAMETER_B);
}

void rl_generic_state_manager::set_value_g(const float value[4])
{
    rl_state_manager::set_value_g(value);
    write_constant(this, RL_CONSTANT_VECTOR_F);
}

void rl_generic_state_manager::set_camera_offset(const vector3& offset)
{
    rl_state_manager::set_camera_offset(offset);
    write_constant(this, RL_CONSTANT_CAMERA_OFFSET);
}

void rl_generic_state_manager::set_value_h(const float value[4])
{
    rl_state_manager::set_value_h(value);
    write_constant(this, RL_CONSTANT_VECTOR_H);
}

void rl_generic_state_manager::set_value_i(float value)
{
    rl_state_manager::set_value_i(value);
    write_constant(this, RL_CONSTANT_SCALAR_J);
}

void rl_generic_state_manager::set_value_j(float value)
{
    rl_state_manager::set_value_j(value);
    write_constant(this, RL_CONSTANT_SCALAR_K);
}

rl_state_manager* rl_generic_state_manager::create_deferred_copy()
{
    rl_generic_state_manager* const copy = rl_generic_state_manager_create();
    if (copy == nullptr) {
        return nullptr;
    }
    if (copy->state_data != nullptr) {
        copy->state_data->release();
    }
    copy_state_to(copy);
    copy->state_data = state_data != nullptr ? state_data->clone() : nullptr;
    copy->render_states = render_states;
    return copy;
}

void rl_state_manager_apply_state_data(rl_state_manager* manager, const rl_state_list& list)
{
    if (manager == nullptr) {
        return;
    }
    rl_generic_state_manager* const m = generic(manager);
    rl_state_values_apply(&m->render_states, list);
    m->state_data_changed = 1;
}

void rl_state_manager_reset_states(rl_state_manager* manager)
{
    if (manager != nullptr) {
        rl_device_state_defaults(&generic(manager)->render_states);
    }
}

void rl_state_manager_push_states(rl_state_manager* manager, uint32_t mask, uint32_t sampler_mask)
{
    if (manager != nullptr) {
        rl_generic_state_manager* const m = generic(manager);
        rl_state_push(&m->stacks, &m->render_states, mask, sampler_mask);
    }
}

void rl_state_manager_pop_states(rl_state_manager* manager, uint32_t mask, uint32_t sampler_mask)
{
    if (manager != nullptr) {
        rl_generic_state_manager* const m = generic(manager);
        rl_state_pop(&m->stacks, &m->render_states, mask, sampler_mask);
        m->state_data_changed = 1;
    }
}

uint32_t rl_state_manager_get_render_state(const rl_state_manager* manager, uint32_t state)
{
    if (manager == nullptr || state >= uint32_t(RL_RENDER_STATE_COUNT)) {
        return 0;
    }
    return generic(manager)->render_states.values[state];
}

void rl_state_manager_set_tint_color(rl_state_manager* manager, const float color[4])
{
    if (manager == nullptr || manager->state_data == nullptr) {
        return;
    }
    float* const tint = manager->state_data->tint_color;
    bool same = true;
    for (int i = 0; i < 4; ++i) {
        same = same && std::fabs(tint[i] - color[i]) <= k_tint_tolerance;
    }
    if (same) {
        return;
    }
    std::memcpy(tint, color, 4 * sizeof(float));
    manager->dirty = 1;
    write_constant(generic(manager), RL_CONSTANT_TINT);
}

void rl_state_manager_set_constant4(rl_state_manager* manager, uint32_t id, float x, float y, float z, float w)
{
    if (manager != nullptr) {
        rl_constant_block_set4(&generic(manager)->constants, id, x, y, z, w);
    }
}

void rl_set_shader_constant_by_id(rl_state_manager* manager, uint32_t id, const void* data)
{
    if (manager != nullptr) {
        rl_constant_block_set_id(&generic(manager)->constants, id, data);
    }
}

rl_constant_block* rl_state_manager_constants(rl_state_manager* manager)
{
    return manager != nullptr ? &generic(manager)->constants : nullptr;
}

bool rl_state_manager_flush(rl_state_manager* manager)
{
    if (manager == nullptr) {
        return false;
    }
    rl_generic_state_manager* const m = generic(manager);
    rl_render_state_block& block = m->render_states;
    const uint32_t* const values = block.values;
    if ((block.dirty & RL_DIRTY_ALPHA_TEST) != 0) {
        const float t = alpha_threshold(values);
        rl_constant_block_set4(&m->constants, k_alpha_threshold_constant, t, t, t, t);
    }
    gpu::DeviceContext* const context = device(m);
    if (context == nullptr) {
        return true;  // record-only: the values stay dirty for real drawing
    }
    rl_constant_ring_upload_dirty(&m->constants);
    if ((block.dirty & RL_DIRTY_BLEND) != 0) {
        gpu::BlendState* const blend = rl_blend_state_get(&block);
        const uint32_t factor = values[34];
        if (blend != nullptr && (blend != m->applied_blend || factor != m->applied_blend_factor)) {
            float rgba[4];
            blend_factor_floats(factor, rgba);
            context->OMSetBlendState(blend, rgba, k_sample_mask_all);
            m->applied_blend = blend;
            m->applied_blend_factor = factor;
        }
    }
    if ((block.dirty & RL_DIRTY_DEPTH_STENCIL) != 0) {
        gpu::DepthStencilState* const depth = rl_depth_stencil_state_get(&block);
        const uint32_t reference = values[18];
        if (depth != nullptr && (depth != m->applied_depth_stencil || reference != m->applied_stencil_ref)) {
            context->OMSetDepthStencilState(depth, reference);
            m->applied_depth_stencil = depth;
            m->applied_stencil_ref = reference;
        }
    }
    if ((block.dirty & RL_DIRTY_RASTERIZER) != 0) {
        gpu::RasterizerState* const rasterizer = rl_rasterizer_state_get(&block);
        if (rasterizer != nullptr && rasterizer != m->applied_rasterizer) {
            context->RSSetState(rasterizer);
            m->applied_rasterizer = rasterizer;
        }
    }
    block.dirty = 0;
    block.sampler_a_dirty = 0;
    block.sampler_b_dirty = 0;
    return true;
}

void rl_state_manager_set_vertex_stream(rl_state_manager* manager, int32_t stream, const rl_vertex_stream& binding)
{
    if (manager == nullptr || stream < 0 || stream >= RL_VERTEX_STREAMS) {
        return;
    }
    rl_generic_state_manager* const m = generic(manager);
    rl_vertex_stream& current = m->streams[stream];
    if (current.buffer == binding.buffer && current.offset == binding.offset && current.stride == binding.stride) {
        return;
    }
    current = binding;
    if (gpu::DeviceContext* const context = device(m)) {
        context->IASetVertexBuffers(uint32_t(stream), 1, &current.buffer, &current.stride, &current.offset);
    }
}

void rl_state_manager_set_index_buffer(rl_state_manager* manager, const rl_index_binding& binding)
{
    if (manager == nullptr) {
        return;
    }
    rl_generic_state_manager* const m = generic(manager);
    rl_index_binding& current = m->index;
    if (current.buffer == binding.buffer && current.offset == binding.offset && current.format == binding.format) {
        return;
    }
    current = binding;
    if (gpu::DeviceContext* const context = device(m)) {
        context->IASetIndexBuffer(current.buffer, current.format, current.offset);
    }
}

void rl_state_manager_clear_vertex_streams(rl_state_manager* manager)
{
    if (manager == nullptr) {
        return;
    }
    rl_generic_state_manager* const m = generic(manager);
    for (int32_t i = 0; i < RL_VERTEX_STREAMS; ++i) {
        if (m->streams[i].buffer != nullptr) {
            rl_state_manager_set_vertex_stream(manager, i, {nullptr, 0, 0});
        }
    }
    rl_state_manager_set_index_buffer(manager, {nullptr, 0, RL_INDEX_FORMAT_R16_UINT});
}

void rl_state_manager_set_render_targets(rl_state_manager* manager, const rl_target_binding& binding)
{
    if (manager == nullptr) {
        return;
    }
    rl_generic_state_manager* const m = generic(manager);
    m->targets = binding;
    gpu::DeviceContext* const context = device(m);
    if (context == nullptr) {
        return;
    }
    uint32_t uav_count = 0;
    while (uav_count < RL_UAV_TARGETS && binding.uavs[uav_count] != nullptr) {
        ++uav_count;
    }
    if (uav_count == 0) {
        context->OMSetRenderTargets(RL_COLOR_TARGETS, binding.colors, binding.depth);
        return;
    }
    uint32_t color_count = 0;
    while (color_count < RL_COLOR_TARGETS && binding.colors[color_count] != nullptr) {
        ++color_count;
    }
    context->OMSetRenderTargetsAndUnorderedAccessViews(color_count, binding.colors, binding.depth, color_count,
                                                       uav_count, binding.uavs, nullptr);
}

rl_target_binding rl_state_manager_get_targets(const rl_state_manager* manager)
{
    return manager != nullptr ? generic(manager)->targets : rl_target_binding{};
}

void rl_state_manager_set_vs_texture(rl_state_manager* manager, int32_t slot, gpu::ShaderResourceView* view)
{
    if (manager != nullptr) {
        rl_generic_state_manager* const m = generic(manager);
        set_texture(m, &m->vs_textures, true, slot, view);
    }
}

void rl_state_manager_set_ps_texture(rl_state_manager* manager, int32_t slot, gpu::ShaderResourceView* view)
{
    if (manager != nullptr) {
        rl_generic_state_manager* const m = generic(manager);
        set_texture(m, &m->ps_textures, false, slot, view);
    }
}

void rl_state_manager_set_engine_texture_view(rl_state_manager* manager, int32_t engine_slot,
                                              gpu::ShaderResourceView* view)
{
    if (manager == nullptr || engine_slot < 0 || engine_slot >= k_engine_texture_slots) {
        return;
    }
    const int32_t reg = k_engine_texture_registers[engine_slot];
    if (engine_slot == k_engine_vertex_slot) {
        rl_state_manager_set_vs_texture(manager, reg, view);
    } else {
        rl_state_manager_set_ps_texture(manager, reg, view);
    }
}
