// The render-state manager: the per-thread render-state cache through which
// drawing code sets viewports, scissor rectangles, colours, camera matrices
// and object transforms. The class keeps the values (in its rl_state_data
// block) and the render-state block with its stacks, marks itself dirty on
// every change and keeps the derived matrices current; the platform subclass
// pushes the values to the device or to its constant copies, and keeps what
// is bound to the device (targets, textures, shader), which the core reaches
// through the pure operations below.
//
// A state manager is used only by the thread whose render context holds it;
// the immediate one is shared in time between threads under the
// render-context lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_state_values.h"

class rl_camera;
class rl_shader;
class rl_state_data;
class rl_window_context;

namespace gpu {
class DepthStencilView;
class RenderTargetView;
class ShaderResourceView;
class UnorderedAccessView;
}  // namespace gpu

constexpr int32_t RL_TRANSFORM_STACK_DEPTH = 16;
constexpr int32_t RL_SNAPSHOT_DEPTH = 4;
constexpr int32_t RL_OWNED_OBJECTS = 8;
constexpr int32_t RL_NO_TEXTURE = -1;
constexpr int32_t RL_TEXTURE_SLOTS = 16;
constexpr int32_t RL_COLOR_TARGETS = 4;
constexpr int32_t RL_UAV_TARGETS = 4;

/// What the output merger writes to.
struct rl_target_binding {
    gpu::UnorderedAccessView* uavs[RL_UAV_TARGETS];
    gpu::RenderTargetView* colors[RL_COLOR_TARGETS];
    gpu::DepthStencilView* depth;
};

/// A rectangle in pixels: left, top, right, bottom.
struct rl_rect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

/// The values a snapshot saves, in the order they are recorded.
struct rl_state_snapshot {
    rl_rect scissor;
    float tint[4];
    float value_b[4];
    float scale_a;
    float scale_b;
    float base_color[4];
    float value_c[4];
    float value_d[4];
    float value_e;
    float value_i;
    float value_f_floats[3];
    uint32_t value_f_values[5];
    float value_g[4];
    vector3 camera_offset;
};

class rl_state_manager : public rl_base_object {
public:
    // Takes ownership of the state data block (null only when none could be
    // had; the manager then stores nothing).
    explicit rl_state_manager(rl_state_data* data);
    // Releases the state data and every owned object.
    ~rl_state_manager() override;

    // texture_handle = -1, material_id = 0xffff.
    virtual void clear_texture_selection();
    virtual void unbind_textures() = 0;
    virtual void set_deferred(int32_t value) { deferred = value; }
    virtual void set_scissor_rect(const rl_rect& rect);
    // Rebuilds viewport_matrix and the derived matrices.
    virtual void set_viewport(const rl_rect& rect);
    virtual void set_value_a(int32_t value);                     // no dirty mark
    virtual void set_depth_range(float minimum, float maximum);  // no dirty mark
    virtual void set_value_b(const float value[4]);
    virtual void rebuild_samplers(int32_t anisotropy) = 0;
    virtual void set_scale_a(float value);
    virtual void set_scale_b(float value);
    virtual void set_base_color(const float color[4]);
    virtual void set_value_c(const float value[4]);
    virtual void set_value_d(const float value[4]);
    virtual void set_value_e(float value);
    virtual void set_value_f(const float floats[3], const uint32_t values[5]);
    virtual void set_value_g(const float value[4]);
    virtual void set_camera_offset(const vector3& offset);
    virtual void set_value_h(const float value[4]);
    virtual void set_value_i(float value);
    virtual void set_value_j(float value);
    // Stores both and rebuilds the derived matrices.
    virtual void set_camera(const matrix44& view_matrix, const matrix44& projection_matrix);
    virtual void set_previous_camera(const matrix44& view_matrix, const matrix44& projection_matrix);
    virtual void set_setting_a(uint8_t value) { setting_a = value; }
    virtual void set_setting_b(int32_t value) { setting_b = value; }
    virtual void set_setting_c(uint8_t value) { setting_c = value; }
    virtual void set_setting_d(uint8_t value) { setting_d = value; }
    virtual void set_setting_e(uint8_t value) { setting_e = value; }
    virtual void set_setting_f(uint8_t value) { setting_f = value; }
    // A new deferred state manager of the platform class that continues
    // from exactly this one's state; null when none can be had.
    virtual rl_state_manager* create_deferred_copy() = 0;
    virtual void send_object_transform() {}
    virtual void send_aux_matrix() {}

    // The platform's half, reached through the rl_state_manager_* functions
    // below (which take a null manager), and directly for the register
    // write. The tint and the engine constants go to the platform's constant
    // copies; a constant id above 86 is ignored; the register write is the
    // deferred one (into the copy of the buffer, marked dirty).
    virtual void set_tint_color(const float color[4]) = 0;
    virtual void set_constant4(uint32_t id, float x, float y, float z, float w) = 0;
    virtual void set_constant_by_id(uint32_t id, const void* data) = 0;
    virtual void set_constant_registers(int32_t buffer, int32_t first_register, int32_t register_count,
                                        const void* data) = 0;
    virtual void set_render_targets(const rl_target_binding& binding) = 0;
    virtual rl_target_binding get_targets() const = 0;
    virtual void set_ps_texture(int32_t slot, gpu::ShaderResourceView* view) = 0;
    virtual gpu::ShaderResourceView* texture_view(int32_t texture) = 0;
    virtual void set_shader(rl_shader* shader, int32_t pass) = 0;
    virtual bool record_state(uint8_t* buffer, size_t* position, size_t capacity) = 0;
    virtual bool replay_state(const uint8_t* data, size_t* position, size_t end) = 0;

    // Copies every field but the state data and the owned objects into
    // `target` (the base half of create_deferred_copy).
    void copy_state_to(rl_state_manager* target) const;
    // Keeps an object until the manager is destroyed; false when full.
    bool add_owned(rl_base_object* object);

    int32_t deferred = 0;  // 1 for a deferred state manager
    rl_state_data* state_data = nullptr;
    rl_base_object* owned[RL_OWNED_OBJECTS] = {};
    int32_t owned_count = 0;
    rl_camera* camera = nullptr;  // set by rl_camera_update_matrices
    rl_window_context* window_context = nullptr;
    int32_t transform_top = 0;
    matrix43 transform_stack[RL_TRANSFORM_STACK_DEPTH];
    matrix43 extra_transform;
    matrix44 view;
    matrix44 projection;
    matrix44 viewport_matrix;
    matrix44 previous_view;
    matrix44 previous_projection;
    matrix44 view_projection;
    matrix44 screen_matrix;
    matrix44 object_view_projection;
    matrix44 aux_matrix;
    vector3 render_origin = {0.0f, 0.0f, 0.0f};
    uint8_t flag = 0;  // read by the mode presets
    int32_t mode = 0;  // mode value of the renderer's begin/end mode pairs
    uint8_t material_pass = 0;
    uint8_t dirty = 1;
    uint8_t extra_transform_on = 0;  // the secondary transform constants are written
    uint8_t setting_a = 1;           // texture views are cached per texture id
    int32_t setting_b = 8;
    // The two shader-selection flags: c alone binds no pixel program (depth
    // only); d keeps the pixel program all the same.
    uint8_t setting_c = 0;
    uint8_t setting_d = 0;
    uint8_t setting_e = 1;
    uint8_t setting_f = 1;
    uint8_t vertical_sync = 1;  // presents wait for the display's refresh
    // The game's present parameters, handed on each frame: a setting (8) and
    // a flag (0) the present reads beside the vertical sync.
    int32_t present_setting = 8;
    int32_t present_flag = 0;
    // The selection the shader library and the material library read.
    int32_t technique_type = -1;
    int32_t technique_variant = 0;
    uint8_t depth_only = 0;
    // Passes draw with source-alpha blending and no depth write while set.
    uint8_t blend_flag = 0;
    // Mesh draws read instance data from stream 4 while instancing is set;
    // light-volume marking sets the pair (1, 0) and its own flag.
    uint8_t pair_flag = 0;
    uint8_t instancing = 0;
    uint8_t light_volume_flag = 0;
    // The environment record of the current pass, and whether it changed
    // since the scene renderer last pushed it.
    const void* environment = nullptr;
    uint8_t environment_changed = 0;
    uint8_t draw_enabled = 1;
    uint8_t lighting = 1;  // lights are prepared for this thread's views
    uint8_t alpha_tested = 0;
    int32_t snapshot_top = 0;
    rl_state_snapshot snapshots[RL_SNAPSHOT_DEPTH];
    int32_t begin_depth = 0;  // nesting of the renderer's mode pairs
    // Set by the primitive renderer after it applies a state word; any
    // other state block clears it.
    uint8_t primitive_states_current = 0;
    // The shader and pass last bound (rl_state_manager_set_shader).
    rl_shader* shader = nullptr;
    int32_t shader_pass = 0;
    // The render-state values with their dirty groups, and their stacks.
    rl_render_state_block render_states;
    rl_state_stacks stacks;
    // Set by every change of the render-state values since the last
    // recording of the state.
    uint8_t state_data_changed = 0;
};

/// The 4x4 identity.
extern const matrix44 rl_matrix44_identity;

void rl_state_manager_set_object_transform(rl_state_manager* manager, const matrix43& transform);
/// Composes `transform` with the top entry (the transform first); ignored
/// beyond 16 entries.
void rl_state_manager_push_transform(rl_state_manager* manager, const matrix43& transform);
void rl_state_manager_pop_transform(rl_state_manager* manager);
/// The top of the transform stack.
const matrix43& rl_state_manager_get_transform(const rl_state_manager* manager);
void rl_state_manager_set_extra_transform(rl_state_manager* manager, const matrix43& transform);
void rl_state_manager_set_aux_matrix(rl_state_manager* manager, const matrix44& matrix);
void rl_state_manager_send_transform(rl_state_manager* manager);
/// The primitive texture; setting a real one clears the video planes and
/// the material id.
void rl_state_manager_set_texture(rl_state_manager* manager, int32_t texture);
/// The three video planes; when none is -1 they replace the texture and the
/// material id.
void rl_state_manager_set_video_planes(rl_state_manager* manager, int32_t a, int32_t b, int32_t c);
/// The primitive material; a real one clears the texture and video planes.
void rl_state_manager_set_material_id(rl_state_manager* manager, uint32_t id);
void rl_state_manager_set_draw_color(rl_state_manager* manager, const float color[4]);
/// A changed pass first resets the thread's material binding.
void rl_state_manager_set_material_pass(rl_state_manager* manager, uint8_t pass);
void rl_state_manager_set_window_context(rl_state_manager* manager, rl_window_context* context);
/// The calling thread's present parameters (nothing without a state
/// manager): whether presents wait for the vertical blank, the present
/// setting and the present flag.
void rl_state_set_vsync(bool on);
void rl_state_set_present_setting(int32_t value);
void rl_state_set_present_flag(int32_t value);
/// Pushes every state group, then saves the values (at most four snapshots).
void rl_state_manager_push_snapshot(rl_state_manager* manager);
/// Pops every state group, then restores the last snapshot through the
/// setters (value j is not restored).
void rl_state_manager_pop_snapshot(rl_state_manager* manager);

rl_rect rl_state_manager_get_scissor_rect(const rl_state_manager* manager);
rl_rect rl_state_manager_get_viewport_rect(const rl_state_manager* manager);
void rl_state_manager_get_depth_range(const rl_state_manager* manager, float* minimum, float* maximum);
int32_t rl_state_manager_get_texture(const rl_state_manager* manager);
void rl_state_manager_get_video_planes(const rl_state_manager* manager, int32_t planes[3]);
uint32_t rl_state_manager_get_material_id(const rl_state_manager* manager);

/// Applies a list of (state, value) pairs and sampler entries, raising the
/// dirty group of each value that changes.
void rl_state_manager_apply_state_data(rl_state_manager* manager, const rl_state_list& list);
/// Every render-state value back to its default, everything dirty.
void rl_state_manager_reset_states(rl_state_manager* manager);
/// Saves (and restores) the stack groups of `mask`; sampler bits 0-15 bank
/// A, 16-31 bank B. (-1, -1) selects everything.
void rl_state_manager_push_states(rl_state_manager* manager, uint32_t mask, uint32_t sampler_mask);
void rl_state_manager_pop_states(rl_state_manager* manager, uint32_t mask, uint32_t sampler_mask);
/// The current value of a render state (0 for numbers out of range).
uint32_t rl_state_manager_get_render_state(const rl_state_manager* manager, uint32_t state);
/// Ignored when every channel is within 1e-4 of the current tint; otherwise
/// stores it and writes engine constant 42.
void rl_state_manager_set_tint_color(rl_state_manager* manager, const float color[4]);
/// Writes one register of an engine constant (ids above 86 are ignored).
void rl_state_manager_set_constant4(rl_state_manager* manager, uint32_t id, float x, float y, float z, float w);
/// Writes all registers of an engine constant (ids above 86 are ignored).
void rl_set_shader_constant_by_id(rl_state_manager* manager, uint32_t id, const void* data);
/// Always issues the call and stores the binding.
void rl_state_manager_set_render_targets(rl_state_manager* manager, const rl_target_binding& binding);
/// The binding last set (none without a manager).
rl_target_binding rl_state_manager_get_targets(const rl_state_manager* manager);
/// Slot 0-15: binds when the view differs and forgets the slot's texture id.
void rl_state_manager_set_ps_texture(rl_state_manager* manager, int32_t slot, gpu::ShaderResourceView* view);
/// The view of a texture id; remembered per id while texture-view caching
/// (setting a) is on, resolved every time while it is off. Null for none.
gpu::ShaderResourceView* rl_get_texture_view(rl_state_manager* manager, int32_t texture);
/// Binds the vertex and pixel programs of a shader's pass (no pixel program
/// when selection flag c is set without d) and its compute program, raising
/// dirty 0x10; a null shader unbinds all three. Only when shader, pass or a
/// selection flag changed, never in record-only mode.
void rl_state_manager_set_shader(rl_state_manager* manager, rl_shader* shader, int32_t pass);
/// Writes the state at the first 4-aligned position at or after *position:
/// the state data record, the object transform, a count word and the value
/// pairs (and sampler A0) that differ from the last recording. False,
/// writing nothing and changing nothing, when the whole record does not fit
/// before `capacity`.
bool rl_state_manager_record_state(rl_state_manager* manager, uint8_t* buffer, size_t* position, size_t capacity);
/// Reads a recording back (bounded by `end`): the state data, the object
/// transform, then each pair with its dirty group raised. False for a record
/// that is cut short or does not begin with the state data magic.
bool rl_state_manager_replay_state(rl_state_manager* manager, const uint8_t* data, size_t* position, size_t end);

/// The viewport matrix of a rectangle: clip space to pixels, y down.
void rl_viewport_matrix(matrix44* out, const rl_rect& rect);
