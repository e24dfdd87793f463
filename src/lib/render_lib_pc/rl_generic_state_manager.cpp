#include "lib/render_lib_pc/rl_generic_state_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/render_lib/rl_matrix.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_state_data.h"
#include "lib/render_lib_pc/rl_constant_ring.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_shader.h"
#include "lib/render_lib_pc/rl_generic_state_data.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_samplers.h"
#include "lib/render_lib_pc/rl_state_objects.h"

namespace {

constexpr float k_tint_tolerance = 1e-4f;
constexpr uint32_t k_alpha_threshold_constant = 32;
constexpr uint32_t k_alpha_function_greater = 3;
constexpr uint32_t k_alpha_function_greater_equal = 4;
constexpr uint32_t k_sample_mask_all = 0xFFFFFFFFu;
constexpr int32_t k_engine_vertex_slot = 23;  // the one vertex-shader slot
constexpr uint32_t k_recorder_fill = 0xCFCFCFCFu;
// Engine constants of the camera and the object transform.
constexpr uint32_t k_constant_view = 18;
constexpr uint32_t k_constant_view_projection = 19;
constexpr uint32_t k_constant_secondary_view_projection = 20;
constexpr uint32_t k_constant_eye = 21;
constexpr uint32_t k_constant_object = 28;
constexpr uint32_t k_constant_secondary_object = 29;
constexpr uint32_t k_constant_secondary_object_view_projection = 30;
// Register of each engine texture slot (slot 23's is a vertex register).
constexpr int8_t k_engine_texture_registers[RL_ENGINE_TEXTURE_SLOTS] = {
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

// Slots 8-10 store, then set the viewport (only when there is a context).
void apply_viewport(rl_generic_state_manager* m)
{
    if (gpu::DeviceContext* const ctx = m->state_data != nullptr ? device(m) : nullptr) {
        rl_state_data_apply_viewport(m->state_data, ctx);
    }
}

void forget_views(rl_texture_view_cache* cache)
{
    std::fill_n(cache->ids, RL_TEXTURE_VIEW_CACHE, RL_NO_TEXTURE);
    std::fill_n(cache->views, RL_TEXTURE_VIEW_CACHE, nullptr);
}

// The format the cache has selected, or null.
const rl_vertex_format_entry* selected_format(const rl_generic_state_manager* m)
{
    const auto* const library =
        static_cast<const rl_generic_vertex_format_library*>(rl_vertex_format_library::instance());
    if (library == nullptr || m->vertex_format < 0 || m->vertex_format >= library->format_count) {
        return nullptr;
    }
    return &library->formats[m->vertex_format];
}

vector3 eye_position(const rl_generic_state_manager* m)
{
    const rl_state_data* const d = m->state_data;
    vector3 eye = m->render_origin;
    if (d != nullptr) {
        eye.x += d->vector_g[0];
        eye.y += d->vector_g[1];
        eye.z += d->vector_g[2];
    }
    return eye;
}

// Three registers: column i of the transform, its translation relative to
// the eye, so that dot(register i, (p, 1)) is component i of p placed.
void object_rows(const matrix43& t, const vector3& eye, float out[12])
{
    const matrix33& o = t.orient;
    const float rows[12] = {o.rvec.x, o.uvec.x,        o.fvec.x, t.pos.x - eye.x, o.rvec.y, o.uvec.y,
                            o.fvec.y, t.pos.y - eye.y, o.rvec.z, o.uvec.z,        o.fvec.z, t.pos.z - eye.z};
    std::copy_n(rows, 12, out);
}

// Four registers: the columns of a row-vector matrix.
void transposed_rows(const matrix44& m, float out[16])
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[r * 4 + c] = rl_get(m, c, r);
        }
    }
}

void write_matrix(rl_generic_state_manager* m, uint32_t id, const matrix44& matrix)
{
    float rows[16];
    transposed_rows(matrix, rows);
    rl_constant_block_set_id(&m->constants, id, rows);
}

// The view constants: eye, transposed view-projection and view.
void write_camera_constants(rl_generic_state_manager* m)
{
    if (m->deferred == RL_CONTEXT_RECORD_ONLY) {
        return;
    }
    const vector3 eye = eye_position(m);
    rl_constant_block_set4(&m->constants, k_constant_eye, eye.x, eye.y, eye.z, 1.0f);
    write_matrix(m, k_constant_view_projection, m->view_projection);
    write_matrix(m, k_constant_view, m->view);
}

void put_u32(uint8_t* at, uint32_t value)
{
    std::memcpy(at, &value, 4);  // the stream stays in the process: host order
}

uint32_t get_u32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// Value pairs (and the sampler pair) that a recording would write now.
int32_t changed_pairs(const rl_generic_state_manager* m, bool* sampler)
{
    int32_t pairs = 0;
    for (int32_t i = 0; i < RL_RENDER_STATE_COUNT; ++i) {
        pairs += m->render_states.values[i] != m->recorder_values[i] ? 1 : 0;
    }
    *sampler = m->render_states.sampler_a[0] != m->recorder_sampler;
    return pairs;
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
    rl_constant_block_init(&constants);
    forget_textures(&ps_textures);
    forget_textures(&vs_textures);
    std::fill_n(recorder_values, RL_RENDER_STATE_COUNT, k_recorder_fill);
    forget_views(&view_cache);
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
    forget_views(&view_cache);
    shader = nullptr;
    shader_pass = 0;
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

void rl_generic_state_manager::set_scissor_rect(const rl_rect& rect)
{
    rl_state_manager::set_scissor_rect(rect);
    if (gpu::DeviceContext* const ctx = state_data != nullptr ? device(this) : nullptr) {
        rl_state_data_apply_scissor(state_data, ctx);
    }
}

void rl_generic_state_manager::set_viewport(const rl_rect& rect)
{
    rl_state_manager::set_viewport(rect);
    apply_viewport(this);
}

void rl_generic_state_manager::set_value_a(int32_t value)
{
    rl_state_manager::set_value_a(value);
    apply_viewport(this);
}

void rl_generic_state_manager::set_depth_range(float minimum, float maximum)
{
    rl_state_manager::set_depth_range(minimum, maximum);
    apply_viewport(this);
}

void rl_generic_state_manager::set_camera(const matrix44& view_matrix, const matrix44& projection_matrix)
{
    rl_state_manager::set_camera(view_matrix, projection_matrix);
    write_camera_constants(this);
    send_object_transform();
}

void rl_generic_state_manager::set_setting_a(uint8_t value)
{
    rl_state_manager::set_setting_a(value);
    forget_views(&view_cache);
    unbind_textures();
}

void rl_generic_state_manager::send_object_transform()
{
    if (deferred == RL_CONTEXT_RECORD_ONLY) {
        return;
    }
    const vector3 eye = eye_position(this);
    const matrix43& object = transform_stack[transform_top];
    float rows[12];
    object_rows(object, eye, rows);
    rl_constant_block_set_id(&constants, k_constant_object, rows);
    if (extra_transform_on == 0) {
        return;
    }
    // The secondary set: the extra transform under the secondary (previous)
    // view and projection.
    matrix44 secondary;
    matrix44_multiply(previous_view, &secondary, previous_projection);
    write_matrix(this, k_constant_secondary_view_projection, secondary);
    object_rows(extra_transform, eye, rows);
    rl_constant_block_set_id(&constants, k_constant_secondary_object, rows);
    matrix43 relative = extra_transform;
    relative.pos = {extra_transform.pos.x - eye.x, extra_transform.pos.y - eye.y, extra_transform.pos.z - eye.z};
    matrix44 combined;
    matrix44_multiply(rl_matrix44_from(relative), &combined, secondary);
    write_matrix(this, k_constant_secondary_object_view_projection, combined);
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

void rl_generic_state_manager::set_tint_color(const float color[4])
{
    if (state_data == nullptr) {
        return;
    }
    float* const tint = state_data->tint_color;
    bool same = true;
    for (int i = 0; i < 4; ++i) {
        same = same && std::fabs(tint[i] - color[i]) <= k_tint_tolerance;
    }
    if (same) {
        return;
    }
    std::memcpy(tint, color, 4 * sizeof(float));
    dirty = 1;
    write_constant(this, RL_CONSTANT_TINT);
}

void rl_generic_state_manager::set_constant4(uint32_t id, float x, float y, float z, float w)
{
    rl_constant_block_set4(&constants, id, x, y, z, w);
}

void rl_generic_state_manager::set_constant_by_id(uint32_t id, const void* data)
{
    rl_constant_block_set_id(&constants, id, data);
}

void rl_generic_state_manager::set_constant_registers(int32_t buffer, int32_t first_register, int32_t register_count,
                                                      const void* data)
{
    rl_set_shader_constants(&constants, buffer, first_register, register_count, data, true);
}

gpu::DeviceContext* rl_state_manager_device_context(rl_state_manager* manager)
{
    return manager != nullptr ? device(generic(manager)) : nullptr;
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
    gpu::DeviceContext* const context = device(m);
    if (context != nullptr && (block.dirty & RL_DIRTY_VERTEX_FORMAT) != 0 && m->shader != nullptr) {
        const rl_vertex_format_entry* const format = selected_format(m);
        gpu::InputLayout* const layout =
            rl_generic_shader_get_input_layout(static_cast<rl_generic_shader*>(m->shader), m->shader_pass, format);
        if (layout == nullptr && format != nullptr) {
            return false;  // the format cannot feed this pass: skip the draw
        }
        if (layout != m->input_layout) {
            context->IASetInputLayout(layout);
            m->input_layout = layout;
        }
    }
    if ((block.dirty & RL_DIRTY_ALPHA_TEST) != 0) {
        const float t = alpha_threshold(values);
        rl_constant_block_set4(&m->constants, k_alpha_threshold_constant, t, t, t, t);
    }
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

void rl_generic_state_manager::set_render_targets(const rl_target_binding& binding)
{
    targets = binding;
    gpu::DeviceContext* const bound_context = device(this);
    if (bound_context == nullptr) {
        return;
    }
    uint32_t uav_count = 0;
    while (uav_count < RL_UAV_TARGETS && binding.uavs[uav_count] != nullptr) {
        ++uav_count;
    }
    if (uav_count == 0) {
        bound_context->OMSetRenderTargets(RL_COLOR_TARGETS, binding.colors, binding.depth);
        return;
    }
    uint32_t color_count = 0;
    while (color_count < RL_COLOR_TARGETS && binding.colors[color_count] != nullptr) {
        ++color_count;
    }
    bound_context->OMSetRenderTargetsAndUnorderedAccessViews(color_count, binding.colors, binding.depth, color_count,
                                                             uav_count, binding.uavs, nullptr);
}

void rl_state_manager_set_vs_texture(rl_state_manager* manager, int32_t slot, gpu::ShaderResourceView* view)
{
    if (manager != nullptr) {
        rl_generic_state_manager* const m = generic(manager);
        set_texture(m, &m->vs_textures, true, slot, view);
    }
}

void rl_generic_state_manager::set_ps_texture(int32_t slot, gpu::ShaderResourceView* resource)
{
    set_texture(this, &ps_textures, false, slot, resource);
}

void rl_state_manager_set_engine_texture_view(rl_state_manager* manager, int32_t engine_slot,
                                              gpu::ShaderResourceView* view)
{
    if (manager == nullptr || engine_slot < 0 || engine_slot >= RL_ENGINE_TEXTURE_SLOTS) {
        return;
    }
    const int32_t reg = k_engine_texture_registers[engine_slot];
    if (engine_slot == k_engine_vertex_slot) {
        rl_state_manager_set_vs_texture(manager, reg, view);
    } else {
        rl_state_manager_set_ps_texture(manager, reg, view);
    }
}

void rl_state_manager_set_engine_texture(rl_state_manager* manager, int32_t engine_slot, int32_t texture)
{
    if (manager == nullptr || engine_slot < 0 || engine_slot >= RL_ENGINE_TEXTURE_SLOTS) {
        return;
    }
    rl_state_manager_set_engine_texture_view(manager, engine_slot, rl_get_texture_view(manager, texture));
    rl_generic_state_manager* const m = generic(manager);
    const int32_t reg = k_engine_texture_registers[engine_slot];
    (engine_slot == k_engine_vertex_slot ? m->vs_textures : m->ps_textures).ids[reg] = texture;
}

gpu::ShaderResourceView* rl_generic_state_manager::texture_view(int32_t texture)
{
    if (setting_a == 0 || texture < 0 || texture >= bmpman_capacity()) {
        return rl_texture_id_to_view(texture);
    }
    rl_texture_view_cache& cache = view_cache;
    const int32_t slot = texture % RL_TEXTURE_VIEW_CACHE;
    if (cache.ids[slot] != texture) {
        cache.ids[slot] = texture;
        cache.views[slot] = rl_texture_id_to_view(texture);
    }
    return cache.views[slot];
}

void rl_generic_state_manager::set_shader(rl_shader* bound, int32_t pass)
{
    const uint8_t selection[2] = {setting_c, setting_d};
    const bool changed = shader != bound || shader_pass != pass || selection[0] != applied_selection[0] ||
                         selection[1] != applied_selection[1];
    if (changed && deferred != RL_CONTEXT_RECORD_ONLY) {
        if (bound != nullptr) {
            // Every shader of the process is the platform's.
            const rl_pass_programs programs = static_cast<rl_generic_shader*>(bound)->pass_programs(pass);
            if (programs.vertex != nullptr) {
                rl_shader_object_bind(programs.vertex->device_handle, RL_SHADER_VERTEX);
                const bool pixel = programs.pixel != nullptr && !(selection[0] != 0 && selection[1] == 0);
                rl_shader_object_bind(pixel ? programs.pixel->device_handle : RL_NULL_HANDLE, RL_SHADER_PIXEL);
                render_states.dirty |= RL_DIRTY_VERTEX_FORMAT;
            }
            if (programs.compute != nullptr) {
                rl_shader_object_bind(programs.compute->device_handle, RL_SHADER_COMPUTE);
            }
        } else {
            rl_shader_object_bind(RL_NULL_HANDLE, RL_SHADER_VERTEX);
            rl_shader_object_bind(RL_NULL_HANDLE, RL_SHADER_PIXEL);
            rl_shader_object_bind(RL_NULL_HANDLE, RL_SHADER_COMPUTE);
        }
    }
    shader = bound;
    shader_pass = pass;
    applied_selection[0] = selection[0];
    applied_selection[1] = selection[1];
}

void rl_state_manager_bind_samplers(rl_state_manager* manager)
{
    gpu::DeviceContext* const context = manager != nullptr ? device(generic(manager)) : nullptr;
    if (context == nullptr) {
        return;
    }
    for (int32_t i = 0; i < RL_SAMPLERS; ++i) {
        gpu::SamplerState* const sampler = rl_sampler_get(i);
        if (sampler != nullptr) {
            context->PSSetSamplers(uint32_t(i), 1, &sampler);
            context->VSSetSamplers(uint32_t(i), 1, &sampler);
            context->CSSetSamplers(uint32_t(i), 1, &sampler);
        }
    }
}

size_t rl_state_manager_record_size(const rl_state_manager* manager)
{
    if (manager == nullptr) {
        return 0;
    }
    bool sampler = false;
    const int32_t pairs = changed_pairs(generic(manager), &sampler);
    return RL_STATE_DATA_RECORD_BYTES + 56 + 8 * size_t(pairs + (sampler ? 1 : 0));
}

bool rl_generic_state_manager::record_state(uint8_t* buffer, size_t* position, size_t capacity)
{
    if (state_data == nullptr || buffer == nullptr || position == nullptr) {
        return false;
    }
    size_t at = round_up(*position, size_t{4});
    bool sampler = false;
    const int32_t pairs = changed_pairs(this, &sampler);
    const size_t needed =
        RL_STATE_DATA_RECORD_BYTES + RL_RECORD_TRANSFORM_BYTES + 4 + 8 * size_t(pairs + (sampler ? 1 : 0));
    if (at > capacity || capacity - at < needed) {
        return false;
    }
    rl_state_data_write_record(state_data, buffer, &at, capacity);
    std::memcpy(buffer + at, &transform_stack[transform_top], RL_RECORD_TRANSFORM_BYTES);
    at += RL_RECORD_TRANSFORM_BYTES;
    put_u32(buffer + at, uint32_t(pairs) | (sampler ? RL_RECORD_SAMPLER_FOLLOWS : 0u));
    at += 4;
    for (int32_t i = 0; i < RL_RENDER_STATE_COUNT; ++i) {
        const uint32_t value = render_states.values[i];
        if (value != recorder_values[i]) {
            put_u32(buffer + at, uint32_t(i));
            put_u32(buffer + at + 4, value);
            at += 8;
            recorder_values[i] = value;
        }
    }
    if (sampler) {
        put_u32(buffer + at, 0);
        put_u32(buffer + at + 4, render_states.sampler_a[0]);
        at += 8;
        recorder_sampler = render_states.sampler_a[0];
    }
    state_data_changed = 0;
    *position = at;
    return true;
}

bool rl_generic_state_manager::replay_state(const uint8_t* data, size_t* position, size_t end)
{
    if (state_data == nullptr || data == nullptr || position == nullptr) {
        return false;
    }
    size_t at = round_up(*position, size_t{4});
    const size_t fixed = RL_STATE_DATA_RECORD_BYTES + RL_RECORD_TRANSFORM_BYTES + 4;
    if (at > end || end - at < fixed) {
        return false;
    }
    const uint32_t counts = get_u32(data + at + fixed - 4);
    const size_t pairs = (counts & 0xFFFFu) + ((counts & RL_RECORD_SAMPLER_FOLLOWS) != 0 ? 1 : 0);
    if (end - at - fixed < 8 * pairs ||
        !rl_state_data_replay_record(state_data, device(this), &constants, data, &at, end)) {
        return false;
    }
    matrix43 transform;
    std::memcpy(&transform, data + at, RL_RECORD_TRANSFORM_BYTES);
    at += RL_RECORD_TRANSFORM_BYTES + 4;
    rl_state_manager_set_object_transform(this, transform);
    rl_render_state_block& block = render_states;
    for (uint32_t i = 0; i < (counts & 0xFFFFu); ++i, at += 8) {
        const uint32_t state = get_u32(data + at);
        if (state < uint32_t(RL_RENDER_STATE_COUNT)) {
            block.values[state] = get_u32(data + at + 4);
            block.dirty |= rl_render_state_dirty_group(state);
        }
    }
    if ((counts & RL_RECORD_SAMPLER_FOLLOWS) != 0) {
        block.sampler_a[0] = get_u32(data + at + 4);
        block.sampler_a_dirty |= 1u;
        at += 8;
    }
    *position = at;
    return true;
}
