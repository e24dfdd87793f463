#include "lib/render_lib/rl_state_manager.h"

#include <algorithm>
#include <cstring>

#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/vector.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_matrix.h"
#include "lib/render_lib/rl_platform.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_state_data.h"

const matrix44 rl_matrix44_identity = rl_matrix44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

namespace {

constexpr uint32_t k_no_material = 0xFFFF;

void rebuild_derived(rl_state_manager* m)
{
    matrix44_multiply(m->view, &m->view_projection, m->projection);
    matrix44_multiply(m->view_projection, &m->screen_matrix, m->viewport_matrix);
    const matrix44 top = rl_matrix44_from(m->transform_stack[m->transform_top]);
    matrix44_multiply(top, &m->object_view_projection, m->view_projection);
}

void copy4(float* target, const float* source)
{
    std::copy_n(source, 4, target);
}

// The state data of a manager, or null; every setter stores nothing without
// one.
rl_state_data* data_of(rl_state_manager* m)
{
    if (m->state_data != nullptr) {
        m->dirty = 1;
    }
    return m->state_data;
}

}  // namespace

void rl_viewport_matrix(matrix44* out, const rl_rect& rect)
{
    const float sx = float(rect.x1 - rect.x0) * 0.5f;
    const float sy = float(rect.y1 - rect.y0) * -0.5f;
    *out = rl_matrix44(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, float(rect.x0) + sx,
                       float(rect.y0) + float(rect.y1 - rect.y0) * 0.5f, 0, 1);
}

rl_state_manager::rl_state_manager(rl_state_data* data) : state_data(data)
{
    for (matrix43& entry : transform_stack) {
        entry = {matrix33_identity, {0.0f, 0.0f, 0.0f}};
    }
    extra_transform = transform_stack[0];
    for (matrix44* m : {&view, &projection, &viewport_matrix, &previous_view, &previous_projection, &view_projection,
                        &screen_matrix, &object_view_projection, &aux_matrix}) {
        *m = rl_matrix44_identity;
    }
    std::memset(static_cast<void*>(snapshots), 0, sizeof snapshots);
    rl_device_state_defaults(&render_states);
    rl_state_stacks_init(&stacks);
}

rl_state_manager::~rl_state_manager()
{
    if (state_data != nullptr) {
        state_data->release();
    }
    for (int32_t i = 0; i < owned_count; ++i) {
        owned[i]->release();
    }
}

void rl_state_manager::clear_texture_selection()
{
    if (state_data != nullptr) {
        state_data->primitive_texture_id = RL_NO_TEXTURE;
        state_data->primitive_material_id = k_no_material;
    }
}

void rl_state_manager::set_scissor_rect(const rl_rect& rect)
{
    if (rl_state_data* d = data_of(this)) {
        d->scissor[0] = rect.x0;
        d->scissor[1] = rect.y0;
        d->scissor[2] = rect.x1;
        d->scissor[3] = rect.y1;
    }
}

void rl_state_manager::set_viewport(const rl_rect& rect)
{
    if (rl_state_data* d = data_of(this)) {
        d->viewport[0] = rect.x0;
        d->viewport[1] = rect.y0;
        d->viewport[2] = rect.x1;
        d->viewport[3] = rect.y1;
    }
    rl_viewport_matrix(&viewport_matrix, rect);
    rebuild_derived(this);
}

void rl_state_manager::set_value_a(int32_t value)
{
    if (state_data != nullptr) {
        state_data->viewport_depth_offset = value;
    }
}

void rl_state_manager::set_depth_range(float minimum, float maximum)
{
    if (state_data != nullptr) {
        state_data->viewport_min_depth = minimum;
        state_data->viewport_max_depth = maximum;
    }
}

void rl_state_manager::set_value_b(const float value[4])
{
    if (rl_state_data* d = data_of(this)) {
        copy4(d->vector_c, value);
    }
}

void rl_state_manager::set_scale_a(float value)
{
    if (rl_state_data* d = data_of(this)) {
        d->tint_factor_1 = value;
    }
}

void rl_state_manager::set_scale_b(float value)
{
    if (rl_state_data* d = data_of(this)) {
        d->tint_factor_2 = value;
    }
}

void rl_state_manager::set_base_color(const float color[4])
{
    if (rl_state_data* d = data_of(this)) {
        copy4(d->base_color, color);
    }
}

void rl_state_manager::set_value_c(const float value[4])
{
    if (rl_state_data* d = data_of(this)) {
        copy4(d->color_d, value);
    }
}

void rl_state_manager::set_value_d(const float value[4])
{
    if (rl_state_data* d = data_of(this)) {
        copy4(d->color_e, value);
    }
}

void rl_state_manager::set_value_e(float value)
{
    if (rl_state_data* d = data_of(this)) {
        d->scalar_i = value;
    }
}

void rl_state_manager::set_value_f(const float floats[3], const uint32_t values[5])
{
    if (rl_state_data* d = data_of(this)) {
        std::copy_n(floats, 3, d->parameter_a);
        d->parameter_a_w = values[0];
        std::copy_n(values + 1, 4, d->parameter_b);
    }
}

void rl_state_manager::set_value_g(const float value[4])
{
    if (rl_state_data* d = data_of(this)) {
        copy4(d->vector_f, value);
    }
}

void rl_state_manager::set_camera_offset(const vector3& offset)
{
    if (rl_state_data* d = data_of(this)) {
        d->vector_g[0] = offset.x;
        d->vector_g[1] = offset.y;
        d->vector_g[2] = offset.z;
    }
}

void rl_state_manager::set_value_h(const float value[4])
{
    if (rl_state_data* d = data_of(this)) {
        copy4(d->vector_h, value);
    }
}

void rl_state_manager::set_value_i(float value)
{
    if (rl_state_data* d = data_of(this)) {
        d->scalar_j = value;
    }
}

void rl_state_manager::set_value_j(float value)
{
    if (rl_state_data* d = data_of(this)) {
        d->scalar_k = value;
    }
}

void rl_state_manager::set_camera(const matrix44& view_matrix, const matrix44& projection_matrix)
{
    view = view_matrix;
    projection = projection_matrix;
    rebuild_derived(this);
}

void rl_state_manager::set_previous_camera(const matrix44& view_matrix, const matrix44& projection_matrix)
{
    previous_view = view_matrix;
    previous_projection = projection_matrix;
}

void rl_state_manager::copy_state_to(rl_state_manager* target) const
{
    target->deferred = deferred;
    target->camera = camera;
    target->window_context = window_context;
    target->transform_top = transform_top;
    std::copy_n(transform_stack, RL_TRANSFORM_STACK_DEPTH, target->transform_stack);
    target->extra_transform = extra_transform;
    target->view = view;
    target->projection = projection;
    target->viewport_matrix = viewport_matrix;
    target->previous_view = previous_view;
    target->previous_projection = previous_projection;
    target->view_projection = view_projection;
    target->screen_matrix = screen_matrix;
    target->object_view_projection = object_view_projection;
    target->aux_matrix = aux_matrix;
    target->render_origin = render_origin;
    target->flag = flag;
    target->mode = mode;
    target->material_pass = material_pass;
    target->dirty = dirty;
    target->extra_transform_on = extra_transform_on;
    target->setting_a = setting_a;
    target->setting_b = setting_b;
    target->setting_c = setting_c;
    target->setting_d = setting_d;
    target->setting_e = setting_e;
    target->vertical_sync = vertical_sync;
    target->present_setting = present_setting;
    target->present_flag = present_flag;
    target->setting_f = setting_f;
    target->technique_type = technique_type;
    target->technique_variant = technique_variant;
    target->depth_only = depth_only;
    target->draw_enabled = draw_enabled;
    target->lighting = lighting;
    target->alpha_tested = alpha_tested;
    target->snapshot_top = snapshot_top;
    std::copy_n(snapshots, RL_SNAPSHOT_DEPTH, target->snapshots);
    target->begin_depth = begin_depth;
}

bool rl_state_manager::add_owned(rl_base_object* object)
{
    if (object == nullptr || owned_count >= RL_OWNED_OBJECTS) {
        return false;
    }
    owned[owned_count++] = object;
    return true;
}

void rl_state_manager_set_object_transform(rl_state_manager* manager, const matrix43& transform)
{
    manager->dirty = 1;
    manager->transform_stack[0] = transform;
    manager->transform_top = 0;
    manager->send_object_transform();
}

void rl_state_manager_push_transform(rl_state_manager* manager, const matrix43& transform)
{
    manager->dirty = 1;
    const int32_t top = manager->transform_top;
    if (top < 0 || top + 1 >= RL_TRANSFORM_STACK_DEPTH) {
        return;
    }
    const matrix43& below = manager->transform_stack[top];
    matrix43& entry = manager->transform_stack[top + 1];
    matrix33_multiply(transform.orient, &entry.orient, below.orient);
    vector3 pos = transform.pos;
    vector3_rotate_to_world(&pos, transform.pos, below.orient);
    entry.pos = pos + below.pos;
    manager->transform_top = top + 1;
    manager->send_object_transform();
}

void rl_state_manager_pop_transform(rl_state_manager* manager)
{
    manager->dirty = 1;
    if (manager->transform_top > 0) {
        --manager->transform_top;
        manager->send_object_transform();
    }
}

const matrix43& rl_state_manager_get_transform(const rl_state_manager* manager)
{
    return manager->transform_stack[manager->transform_top];
}

void rl_state_manager_set_extra_transform(rl_state_manager* manager, const matrix43& transform)
{
    if (manager->extra_transform_on) {
        manager->dirty = 1;
        manager->extra_transform = transform;
    }
}

void rl_state_manager_set_aux_matrix(rl_state_manager* manager, const matrix44& matrix)
{
    manager->aux_matrix = matrix;
    manager->send_aux_matrix();
}

void rl_state_manager_send_transform(rl_state_manager* manager)
{
    manager->send_object_transform();
}

void rl_state_manager_set_texture(rl_state_manager* manager, int32_t texture)
{
    rl_state_data* const d = manager->state_data;
    if (d == nullptr || d->primitive_texture_id == texture) {
        return;
    }
    manager->dirty = 1;
    d->primitive_texture_id = texture;
    if (texture != RL_NO_TEXTURE) {
        std::fill_n(d->primitive_texture_ids, 3, RL_NO_TEXTURE);
        d->primitive_material_id = k_no_material;
    }
}

void rl_state_manager_set_video_planes(rl_state_manager* manager, int32_t a, int32_t b, int32_t c)
{
    rl_state_data* const d = manager->state_data;
    if (d == nullptr) {
        return;
    }
    manager->dirty = 1;
    d->primitive_texture_ids[0] = a;
    d->primitive_texture_ids[1] = b;
    d->primitive_texture_ids[2] = c;
    if (a != RL_NO_TEXTURE && b != RL_NO_TEXTURE && c != RL_NO_TEXTURE) {
        d->primitive_texture_id = RL_NO_TEXTURE;
        d->primitive_material_id = k_no_material;
    }
}

void rl_state_manager_set_material_id(rl_state_manager* manager, uint32_t id)
{
    rl_state_data* const d = manager->state_data;
    if (d == nullptr || d->primitive_material_id == id) {
        return;
    }
    manager->dirty = 1;
    d->primitive_material_id = id;
    if (id != k_no_material) {
        std::fill_n(d->primitive_texture_ids, 3, RL_NO_TEXTURE);
        d->primitive_texture_id = RL_NO_TEXTURE;
    }
}

void rl_state_manager_set_draw_color(rl_state_manager* manager, const float color[4])
{
    if (manager->state_data != nullptr) {
        copy4(manager->state_data->draw_color, color);
    }
}

void rl_state_manager_set_material_pass(rl_state_manager* manager, uint8_t pass)
{
    if (pass != manager->material_pass) {
        rl_material_pass_reset();
    }
    manager->material_pass = pass;
}

void rl_state_manager_set_window_context(rl_state_manager* manager, rl_window_context* context)
{
    if (manager != nullptr) {
        manager->window_context = context;
    }
}

void rl_state_manager_push_snapshot(rl_state_manager* manager)
{
    rl_state_manager_push_states(manager, 0xFFFFFFFFu, 0xFFFFFFFFu);
    const rl_state_data* const d = manager->state_data;
    if (d == nullptr || manager->snapshot_top >= RL_SNAPSHOT_DEPTH) {
        return;
    }
    rl_state_snapshot& s = manager->snapshots[manager->snapshot_top++];
    s.scissor = {d->scissor[0], d->scissor[1], d->scissor[2], d->scissor[3]};
    copy4(s.tint, d->tint_color);
    copy4(s.value_b, d->vector_c);
    s.scale_a = d->tint_factor_1;
    s.scale_b = d->tint_factor_2;
    copy4(s.base_color, d->base_color);
    copy4(s.value_c, d->color_d);
    copy4(s.value_d, d->color_e);
    s.value_e = d->scalar_i;
    s.value_i = d->scalar_j;
    std::copy_n(d->parameter_a, 3, s.value_f_floats);
    s.value_f_values[0] = d->parameter_a_w;
    std::copy_n(d->parameter_b, 4, s.value_f_values + 1);
    copy4(s.value_g, d->vector_f);
    s.camera_offset = {d->vector_g[0], d->vector_g[1], d->vector_g[2]};
}

void rl_state_manager_pop_snapshot(rl_state_manager* manager)
{
    rl_state_manager_pop_states(manager, 0xFFFFFFFFu, 0xFFFFFFFFu);
    if (manager->snapshot_top <= 0) {
        return;
    }
    const rl_state_snapshot s = manager->snapshots[--manager->snapshot_top];
    manager->set_scissor_rect(s.scissor);
    rl_state_manager_set_tint_color(manager, s.tint);
    manager->set_value_b(s.value_b);
    manager->set_scale_a(s.scale_a);
    manager->set_scale_b(s.scale_b);
    manager->set_base_color(s.base_color);
    manager->set_value_c(s.value_c);
    manager->set_value_d(s.value_d);
    manager->set_value_e(s.value_e);
    manager->set_value_f(s.value_f_floats, s.value_f_values);
    manager->set_value_g(s.value_g);
    manager->set_camera_offset(s.camera_offset);
    manager->set_value_i(s.value_i);
}

rl_rect rl_state_manager_get_scissor_rect(const rl_state_manager* manager)
{
    const rl_state_data* const d = manager->state_data;
    return d != nullptr ? rl_rect{d->scissor[0], d->scissor[1], d->scissor[2], d->scissor[3]} : rl_rect{};
}

rl_rect rl_state_manager_get_viewport_rect(const rl_state_manager* manager)
{
    const rl_state_data* const d = manager->state_data;
    return d != nullptr ? rl_rect{d->viewport[0], d->viewport[1], d->viewport[2], d->viewport[3]} : rl_rect{};
}

void rl_state_manager_get_depth_range(const rl_state_manager* manager, float* minimum, float* maximum)
{
    const rl_state_data* const d = manager->state_data;
    *minimum = d != nullptr ? d->viewport_min_depth : 0.0f;
    *maximum = d != nullptr ? d->viewport_max_depth : 1.0f;
}

int32_t rl_state_manager_get_texture(const rl_state_manager* manager)
{
    return manager->state_data != nullptr ? manager->state_data->primitive_texture_id : RL_NO_TEXTURE;
}

void rl_state_manager_get_video_planes(const rl_state_manager* manager, int32_t planes[3])
{
    for (int i = 0; i < 3; ++i) {
        planes[i] = manager->state_data != nullptr ? manager->state_data->primitive_texture_ids[i] : RL_NO_TEXTURE;
    }
}

uint32_t rl_state_manager_get_material_id(const rl_state_manager* manager)
{
    return manager->state_data != nullptr ? manager->state_data->primitive_material_id : k_no_material;
}

void rl_state_set_vsync(bool on)
{
    if (rl_state_manager* const manager = rl_get_state_manager()) {
        manager->vertical_sync = on ? 1 : 0;
    }
}

void rl_state_set_present_setting(int32_t value)
{
    if (rl_state_manager* const manager = rl_get_state_manager()) {
        manager->present_setting = value;
    }
}

void rl_state_set_present_flag(int32_t value)
{
    if (rl_state_manager* const manager = rl_get_state_manager()) {
        manager->present_flag = value;
    }
}

void rl_state_manager_apply_state_data(rl_state_manager* manager, const rl_state_list& list)
{
    if (manager == nullptr) {
        return;
    }
    rl_state_values_apply(&manager->render_states, list);
    manager->state_data_changed = 1;
    manager->primitive_states_current = 0;
}

void rl_state_manager_reset_states(rl_state_manager* manager)
{
    if (manager != nullptr) {
        rl_device_state_defaults(&manager->render_states);
    }
}

void rl_state_manager_push_states(rl_state_manager* manager, uint32_t mask, uint32_t sampler_mask)
{
    if (manager != nullptr) {
        rl_state_push(&manager->stacks, &manager->render_states, mask, sampler_mask);
    }
}

void rl_state_manager_pop_states(rl_state_manager* manager, uint32_t mask, uint32_t sampler_mask)
{
    if (manager != nullptr) {
        rl_state_pop(&manager->stacks, &manager->render_states, mask, sampler_mask);
        manager->state_data_changed = 1;
    }
}

uint32_t rl_state_manager_get_render_state(const rl_state_manager* manager, uint32_t state)
{
    if (manager == nullptr || state >= uint32_t(RL_RENDER_STATE_COUNT)) {
        return 0;
    }
    return manager->render_states.values[state];
}

void rl_state_manager_set_tint_color(rl_state_manager* manager, const float color[4])
{
    if (manager != nullptr) {
        manager->set_tint_color(color);
    }
}

void rl_state_manager_set_constant4(rl_state_manager* manager, uint32_t id, float x, float y, float z, float w)
{
    if (manager != nullptr) {
        manager->set_constant4(id, x, y, z, w);
    }
}

void rl_set_shader_constant_by_id(rl_state_manager* manager, uint32_t id, const void* data)
{
    if (manager != nullptr) {
        manager->set_constant_by_id(id, data);
    }
}

void rl_state_manager_set_render_targets(rl_state_manager* manager, const rl_target_binding& binding)
{
    if (manager != nullptr) {
        manager->set_render_targets(binding);
    }
}

rl_target_binding rl_state_manager_get_targets(const rl_state_manager* manager)
{
    return manager != nullptr ? manager->get_targets() : rl_target_binding{};
}

void rl_state_manager_set_ps_texture(rl_state_manager* manager, int32_t slot, gpu::ShaderResourceView* view)
{
    if (manager != nullptr) {
        manager->set_ps_texture(slot, view);
    }
}

gpu::ShaderResourceView* rl_get_texture_view(rl_state_manager* manager, int32_t texture)
{
    return manager != nullptr ? manager->texture_view(texture) : rl_platform_get().texture_view(texture);
}

void rl_state_manager_set_shader(rl_state_manager* manager, rl_shader* shader, int32_t pass)
{
    if (manager != nullptr) {
        manager->set_shader(shader, pass);
    }
}

bool rl_state_manager_record_state(rl_state_manager* manager, uint8_t* buffer, size_t* position, size_t capacity)
{
    return manager != nullptr && manager->record_state(buffer, position, capacity);
}

bool rl_state_manager_replay_state(rl_state_manager* manager, const uint8_t* data, size_t* position, size_t end)
{
    return manager != nullptr && manager->replay_state(data, position, end);
}
