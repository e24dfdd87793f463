// The platform render-state cache: the state manager every drawing thread
// uses, pooled by the factory (2 of them: the immediate one and one
// deferred copy). It holds the CPU copy of the engine constants and turns
// its setters and the render-state values into engine constants. It keeps a copy of what is bound to its device context
// (targets, vertex streams, index buffer, textures) and issues a device call
// only when a binding changes; the render-state values become blend,
// depth-stencil and rasterizer objects at flush, just before a draw. In
// record-only mode (context mode 1) nothing reaches the device.
//
// The functions below take any state manager of the process (they all are
// of this class) and are used by the thread that holds it.
#pragma once

#include <cstddef>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_state_values.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "platform/gpu/gpu.h"

constexpr uint32_t RL_GENERIC_STATE_MANAGER_KEY = 23427771u;
constexpr int32_t RL_GENERIC_STATE_MANAGERS = 2;
constexpr int32_t RL_VERTEX_STREAMS = 16;
constexpr uint32_t RL_INDEX_FORMAT_R16_UINT = 57;
constexpr int32_t RL_CONTEXT_RECORD_ONLY = 1;
constexpr int32_t RL_ENGINE_TEXTURE_SLOTS = 26;
constexpr int32_t RL_TEXTURE_VIEW_CACHE = 1024;  // direct-mapped by texture id
// Recording stream: the state data record, the 48-byte object transform and
// the count word, then 8 bytes per value pair and for the sampler pair.
constexpr size_t RL_RECORD_TRANSFORM_BYTES = 48;
constexpr uint32_t RL_RECORD_SAMPLER_FOLLOWS = 0x10000u;

struct rl_vertex_stream {
    gpu::Buffer* buffer;
    uint32_t offset;
    uint32_t stride;
};

struct rl_index_binding {
    gpu::Buffer* buffer;
    uint32_t offset;
    uint32_t format;
};

/// Views remembered per texture id while texture-view caching is on.
struct rl_texture_view_cache {
    int32_t ids[RL_TEXTURE_VIEW_CACHE];
    gpu::ShaderResourceView* views[RL_TEXTURE_VIEW_CACHE];
};

/// The views bound to one shader kind's texture slots, with the texture id
/// each came from (-1 when bound as a view).
struct rl_texture_bindings {
    int32_t ids[RL_TEXTURE_SLOTS];
    gpu::ShaderResourceView* views[RL_TEXTURE_SLOTS];
};

class rl_generic_state_manager : public rl_pooled<rl_generic_state_manager, rl_state_manager> {
public:
    static rl_factory_registration& registration();

    explicit rl_generic_state_manager(rl_state_data* data);

    // One device call per bound vertex or pixel texture slot.
    void unbind_textures() override;
    // Rebuilds the renderer's sampler table at the anisotropy level.
    void rebuild_samplers(int32_t anisotropy) override;
    // Slots 7-10: stored in the state data, then applied to the context.
    void set_scissor_rect(const rl_rect& rect) override;
    void set_viewport(const rl_rect& rect) override;
    void set_value_a(int32_t value) override;
    void set_depth_range(float minimum, float maximum) override;
    void set_value_b(const float value[4]) override;
    void set_scale_a(float value) override;
    void set_scale_b(float value) override;
    void set_base_color(const float color[4]) override;
    void set_value_c(const float value[4]) override;
    void set_value_d(const float value[4]) override;
    void set_value_f(const float floats[3], const uint32_t values[5]) override;
    void set_value_g(const float value[4]) override;
    void set_camera_offset(const vector3& offset) override;
    void set_value_h(const float value[4]) override;
    void set_value_i(float value) override;
    void set_value_j(float value) override;
    // The base's matrices, then the camera and object constants.
    void set_camera(const matrix44& view_matrix, const matrix44& projection_matrix) override;
    // Texture-view caching on or off; every texture is unbound.
    void set_setting_a(uint8_t value) override;
    // Engine constant 28 (and the secondary set): see rl_generic_state_manager.cpp.
    void send_object_transform() override;
    // The base copy, a copy of the state data, and the render-state block.
    rl_state_manager* create_deferred_copy() override;
    void set_tint_color(const float color[4]) override;
    void set_constant4(uint32_t id, float x, float y, float z, float w) override;
    void set_constant_by_id(uint32_t id, const void* data) override;
    void set_constant_registers(int32_t buffer, int32_t first_register, int32_t register_count,
                                const void* data) override;
    void set_render_targets(const rl_target_binding& binding) override;
    rl_target_binding get_targets() const override { return targets; }
    void set_ps_texture(int32_t slot, gpu::ShaderResourceView* resource) override;
    gpu::ShaderResourceView* texture_view(int32_t texture) override;
    void set_shader(rl_shader* shader, int32_t pass) override;
    bool record_state(uint8_t* buffer, size_t* position, size_t capacity) override;
    bool replay_state(const uint8_t* data, size_t* position, size_t end) override;

    // Reset: forgets every cached binding and applied object and marks
    // every group dirty; values and vertex streams stay; no device call.
    void reset();
    // Mode 0 also selects the renderer's immediate context.
    void set_deferred(int32_t value) override;

    gpu::DeviceContext* context = nullptr;
    rl_target_binding targets = {};
    rl_constant_block constants;
    int32_t vertex_format = -1;  // the vertex-format library's index, -1 none
    gpu::InputLayout* input_layout = nullptr;
    rl_vertex_stream streams[RL_VERTEX_STREAMS] = {};
    rl_index_binding index = {nullptr, 0, RL_INDEX_FORMAT_R16_UINT};
    rl_texture_bindings ps_textures;
    rl_texture_bindings vs_textures;
    gpu::BlendState* applied_blend = nullptr;
    uint32_t applied_blend_factor = 0xFFFFFFFFu;
    gpu::DepthStencilState* applied_depth_stencil = nullptr;
    uint32_t applied_stencil_ref = 0;
    gpu::RasterizerState* applied_rasterizer = nullptr;
    // The shader-selection flags the bound programs were chosen with.
    uint8_t applied_selection[2] = {};
    // The values as last written to a recording stream; 0xCF bytes at first
    // so that the first recording writes every value.
    uint32_t recorder_values[RL_RENDER_STATE_COUNT];
    uint32_t recorder_sampler = 0xCFCFCFCFu;
    rl_texture_view_cache view_cache;
};

/// A state manager with its own state data and default states; null (and
/// one overflow counted) when the pool is empty.
rl_generic_state_manager* rl_generic_state_manager_create();

/// Applies what is dirty, in order: the input layout of the shader's pass
/// and the selected vertex format, the alpha threshold (engine constant
/// 32), the dirty engine constant buffers, then the blend, depth-stencil
/// and rasterizer objects, each bound only when it differs from the last
/// applied; clears the dirty masks. False, with everything left dirty, when
/// a vertex format is selected that has no layout for the pass: the caller
/// skips its draw.
bool rl_state_manager_flush(rl_state_manager* manager);
/// Bind only when a field differs (streams above 15 are ignored); the clear
/// unbinds every bound stream and the index buffer.
void rl_state_manager_set_vertex_stream(rl_state_manager* manager, int32_t stream, const rl_vertex_stream& binding);
void rl_state_manager_set_index_buffer(rl_state_manager* manager, const rl_index_binding& binding);
void rl_state_manager_clear_vertex_streams(rl_state_manager* manager);
/// Slot 0-15 of the vertex shader: as rl_state_manager_set_ps_texture.
void rl_state_manager_set_vs_texture(rl_state_manager* manager, int32_t slot, gpu::ShaderResourceView* view);
/// Engine texture slots 0-25 bind a fixed vertex or pixel register 8-15;
/// other slots are ignored.
void rl_state_manager_set_engine_texture_view(rl_state_manager* manager, int32_t engine_slot,
                                              gpu::ShaderResourceView* view);
/// The engine texture slots 0-25 by texture id: the view comes from
/// rl_get_texture_view and the id is remembered in the register's slot.
void rl_state_manager_set_engine_texture(rl_state_manager* manager, int32_t engine_slot, int32_t texture);
/// The 16 fixed samplers at the pixel, vertex and compute sampler slots
/// (missing ones skipped).
void rl_state_manager_bind_samplers(rl_state_manager* manager);
/// Bytes a recording needs: 204 + 56 + 8 per pair it would write.
size_t rl_state_manager_record_size(const rl_state_manager* manager);
/// The device context the manager's calls go to: its own, else the
/// immediate one; null in record-only mode.
gpu::DeviceContext* rl_state_manager_device_context(rl_state_manager* manager);
/// The manager's constant copies.
rl_constant_block* rl_state_manager_constants(rl_state_manager* manager);
