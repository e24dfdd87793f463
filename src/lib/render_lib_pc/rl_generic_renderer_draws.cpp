// The renderer's draws of meshes, instanced batches and light volumes, the
// back-buffer read-back, and the small constant and bounds helpers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lib/jolib/bmpman/image_writer.h"
#include "lib/render_lib/rl_decal.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_vertex_format_library.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"

namespace {

constexpr uint32_t k_topology_list = 4;
constexpr uint32_t k_topology_strip = 5;
constexpr uint32_t k_index_r32 = 42;
constexpr int32_t k_draws_instance_stream = 4;
constexpr uint32_t k_all_groups = 255;
constexpr float k_quarter_turn = 1.5707964f;
constexpr float k_eighth_turn = 0.3926991f;
constexpr uint32_t k_material_buffer = 0;  // the material constants

rl_instance_draw g_draws[RL_INSTANCE_DRAWS];
rl_instance_run g_runs[RL_INSTANCE_RUNS];
std::atomic<int32_t> g_draw_count{0};
std::atomic<int32_t> g_run_count{0};

void set_instance_stream(rl_state_manager* manager, uint32_t offset, uint32_t stride)
{
    rl_state_manager_set_vertex_stream(manager, k_draws_instance_stream,
                                       {rl_renderer_dynamic_buffer(), offset, stride});
}

// A technique constant in the material buffer's copy, uploaded with the
// draw (nothing when the technique lacks it).
void set_technique_constant(rl_state_manager* manager, int32_t reg, const float value[4])
{
    if (reg >= 0) {
        rl_set_shader_constants(rl_state_manager_constants(manager), int32_t(k_material_buffer), reg, 1, value, true);
    }
}

void use_technique(int32_t technique)
{
    rl_shader_library_set_technique(rl_shader_library::instance(), technique, 0, -1);
}

}  // namespace

uint32_t rl_mesh_topology(uint8_t kind)
{
    const rl_generic_renderer* const renderer = rl_generic_renderer_get();
    const uint8_t override_kind = renderer != nullptr ? renderer->draw_mode_override : 255;
    const uint8_t k = override_kind != 255 ? override_kind : kind;
    return k == RL_MESH_KIND_STRIP ? k_topology_strip : k_topology_list;
}

void rl_bind_mesh_buffers(const rl_mesh* mesh, const rl_mesh_material* material)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (material->vertex_format != RL_MESH_KEEP_VERTEX_FORMAT) {
        rl_vertex_format_library* const library = rl_vertex_format_library::instance();
        const int32_t format = material->vertex_format < RL_VERTEX_KINDS && library != nullptr
                                   ? library->kind_map[material->vertex_format]
                                   : -1;
        rl_set_vertex_format(library, format);
    }
    rl_state_manager_set_vertex_stream(manager, 0, {material->vertex_buffer, 0, material->vertex_stride});
    rl_state_manager_set_index_buffer(
        manager, {mesh->index_buffer, 0, mesh->index_size == 2 ? RL_INDEX_FORMAT_R16_UINT : k_index_r32});
}

void rl_draw_mesh_part(const rl_mesh* mesh, int32_t lod, int32_t part, uint32_t instance_count,
                       uint32_t instance_offset, uint32_t instance_stride)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || manager->draw_enabled == 0) {
        return;
    }
    // Mesh tables will come from files: an index outside them draws nothing.
    const rl_mesh_part* const p = rl_mesh_part_at(mesh, lod, part);
    if (p == nullptr || mesh->materials == nullptr || p->material_index >= uint32_t(mesh->material_count)) {
        return;
    }
    rl_bind_mesh_buffers(mesh, &mesh->materials[p->material_index]);
    const uint32_t topology = rl_mesh_topology(mesh->kind);
    if (manager->instancing == 1) {
        set_instance_stream(manager, instance_offset, instance_stride);
        rl_draw_indexed_instanced(topology, p->index_count, instance_count, p->first_index, 0, 0);
    } else {
        rl_draw_indexed(topology, p->index_count, p->first_index, 0);
    }
}

void rl_instance_pools_reset()
{
    g_draw_count = 0;
    g_run_count = 0;
}

rl_instance_draw* rl_instance_draw_alloc()
{
    const int32_t index = g_draw_count.fetch_add(1, std::memory_order_relaxed);
    if (index >= RL_INSTANCE_DRAWS) {
        return nullptr;
    }
    rl_instance_draw* const record = &g_draws[index];
    *record = {};
    return record;
}

void rl_instance_draw_fill(rl_instance_draw* record, const rl_mesh* mesh, uint32_t material_index,
                           const rl_instance_entry* entries, int32_t count, const matrix44* matrices)
{
    record->mesh = mesh;
    record->material =
        mesh != nullptr && material_index < uint32_t(mesh->material_count) ? &mesh->materials[material_index] : nullptr;
    if (record->material == nullptr || count <= 0) {
        return;
    }
    int32_t offset = -1;
    uint8_t* const data = rl_renderer_map_dynamic_buffer(int32_t(uint32_t(count) * RL_INSTANCE_MATRIX_BYTES), &offset);
    if (data == nullptr) {
        rl_renderer_metrics_warn(RL_METRICS_DYNAMIC_BUFFER_FULL);
        return;
    }
    uint32_t at = 0;
    bool complete = true;
    const rl_instance_entry* previous = nullptr;
    rl_instance_run* run = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const rl_instance_entry& e = entries[i];
        if (e.instance == RL_INSTANCE_SKIP) {
            continue;
        }
        if (run == nullptr || previous == nullptr || e.group_key != previous->group_key) {
            const int32_t r = g_run_count.fetch_add(1, std::memory_order_relaxed);
            if (r >= RL_INSTANCE_RUNS) {
                rl_renderer_metrics_warn(RL_METRICS_INSTANCE_RUNS_FULL);
                complete = false;
                break;
            }
            run = &g_runs[r];
            run->start_index = e.start_index;
            run->index_count = e.index_count;
            run->offset = uint32_t(offset) + at;
            run->instance_count.store(0, std::memory_order_relaxed);
            run->next = nullptr;
            (record->last_run != nullptr ? record->last_run->next : record->first_run) = run;
            record->last_run = run;
        }
        std::memcpy(data + at, &matrices[e.instance], RL_INSTANCE_MATRIX_BYTES);
        run->instance_count.fetch_add(1, std::memory_order_relaxed);
        at += RL_INSTANCE_MATRIX_BYTES;
        previous = &e;
    }
    rl_renderer_unmap_dynamic_buffer();
    record->ready = complete ? 1 : 0;
}

void rl_instance_draw_submit(const rl_instance_draw* record)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (record == nullptr || record->ready == 0 || manager == nullptr) {
        return;
    }
    rl_bind_mesh_buffers(record->mesh, record->material);
    const uint32_t topology = rl_mesh_topology(record->mesh->kind);
    for (const rl_instance_run* run = record->first_run; run != nullptr; run = run->next) {
        set_instance_stream(manager, run->offset, RL_INSTANCE_MATRIX_BYTES);
        rl_draw_indexed_instanced(topology, uint32_t(run->index_count),
                                  uint32_t(run->instance_count.load(std::memory_order_relaxed)),
                                  uint32_t(run->start_index), 0, 0);
    }
}

void rl_light_volume_stencil_states(bool front, bool second, rl_state_list* out)
{
    struct pair {
        uint32_t state, value;
    };
    const auto add = [out](std::initializer_list<pair> pairs) {
        for (const pair& p : pairs) {
            rl_state_list_add(out, p.state, p.value);
        }
    };
    add({{12, 1}, {14, 6}, {13, 1}, {21, 1}, {22, 6}});
    if (front) {
        add({{15, 0}, {23, 0}, {17, 0}, {25, 0}});
    } else {
        add({{16, 0}, {24, 0}, {15, 0}, {23, 0}});
    }
    if (front && second) {
        add({{16, 3}, {24, 2}});
    } else if (front) {
        add({{16, 2}, {24, 3}});
    } else if (!second) {
        add({{17, 3}, {25, 2}});
    } else {
        add({{17, 2}, {25, 3}});
    }
    add({{26, 2}, {7, 1}, {8, 0}, {29, 0}, {5, 0}, {0, 0}});
}

void rl_light_volume_cone_parameters(float angle, float scale, float radius, float out[4])
{
    out[0] = std::min(angle, k_quarter_turn);
    out[1] = scale;
    out[2] = radius;
    out[3] = std::ceil((angle - k_eighth_turn) / k_eighth_turn);
}

void rl_light_volume_tube_size(float scale, float radius, float length, float out[2])
{
    out[0] = scale * radius;
    out[1] = length;
}

void rl_generic_renderer::set_light_volume_stencil_states(bool front, bool second)
{
    rl_state_manager* const manager = rl_get_state_manager();
    rl_state_manager_push_states(manager, k_all_groups, 0);
    rl_state_list block;
    rl_light_volume_stencil_states(front, second, &block);
    rl_state_manager_apply_state_data(manager, block);
}

void rl_generic_renderer::draw_light_volume_stencil(const rl_light* light, bool front)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || light == nullptr) {
        return;
    }
    light_volume_counter = 1;
    const uint8_t saved_flag = manager->light_volume_flag;
    manager->light_volume_flag = 1;
    // The volumes are world-space primitives.
    if (const rl_primitive_renderer* const primitives = rl_primitive_renderer::instance()) {
        rl_set_vertex_format(rl_vertex_format_library::instance(), primitives->format_3d);
    }
    manager->pair_flag = 1;
    manager->instancing = 0;
    set_light_volume_stencil_states(front, false);
    const float scale = light_volume_scale;
    if (light->custom_volume != nullptr) {
        use_technique(stencil_technique);
        light->custom_volume->draw(light->transform);
    } else if (light->type == RL_LIGHT_CONE) {
        use_technique(stencil_cone_technique);
        float parameters[4];
        rl_light_volume_cone_parameters(light->cone_angle, scale, light->outer_radius, parameters);
        set_technique_constant(manager, cone_parameters_constant, parameters);
        rl_light_volume_draw_cone(light->transform, light->outer_radius, light->cone_angle);
    } else if (light->type == RL_LIGHT_TUBE) {
        use_technique(stencil_tube_technique);
        float size[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        rl_light_volume_tube_size(scale, light->outer_radius, light->tube_length, size);
        set_technique_constant(manager, tube_size_constant, size);
        rl_light_volume_draw_capsule(light->transform);
    } else {
        use_technique(stencil_technique);
        rl_light_volume_draw_sphere(light->transform, scale * light->outer_radius);
    }
    if (light->second_volume != nullptr && second_volumes != 0) {
        ++light_volume_counter;
        if ((light->light_flags & RL_LIGHT_SECOND_VOLUME_BLOCK) != 0) {
            rl_state_list block;
            if (front) {
                rl_state_list_add(&block, 16, 3);
                rl_state_list_add(&block, 24, 2);
            } else {
                rl_state_list_add(&block, 17, 2);
                rl_state_list_add(&block, 25, 3);
            }
            rl_state_manager_apply_state_data(manager, block);
        }
        light->second_volume->draw(light->transform);
        --light_volume_counter;
    }
    manager->light_volume_flag = saved_flag;
    restore_states();
    rl_state_manager_set_vertex_stream(manager, 0, {nullptr, 0, 0});
}

namespace {

struct clip_box {
    int32_t x, y, w, h;
};

// The window clipped by the rectangle; empty when nothing is left.
clip_box clip_to(int32_t width, int32_t height, const rl_capture_rect* rect)
{
    if (rect == nullptr) {
        return {0, 0, width, height};
    }
    const int32_t x0 = std::max(rect->left, 0);
    const int32_t y0 = std::max(rect->top, 0);
    const int32_t x1 = std::min(rect->right, width);
    const int32_t y1 = std::min(rect->bottom, height);
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

uint8_t lerp_byte(float a, float b, float t)
{
    return uint8_t(a + (b - a) * t + 0.5f);
}

}  // namespace

bool rl_generic_renderer::capture_back_buffer(image_writer* writer, const rl_capture_rect* rect, float scale)
{
    rl_state_manager* const manager = rl_get_state_manager();
    auto* const target =
        manager != nullptr ? static_cast<rl_generic_window_context*>(manager->window_context) : nullptr;
    if (writer == nullptr || target == nullptr || target->back_buffer == nullptr || device == nullptr ||
        immediate_context == nullptr) {
        return false;
    }
    const clip_box clip = clip_to(target->width, target->height, rect);
    const int32_t out_w = int32_t(float(clip.w) * scale);
    const int32_t out_h = int32_t(float(clip.h) * scale);
    // An empty clip or a scale that leaves no pixel would divide by zero
    // below: refuse before anything is made.
    if (clip.w <= 0 || clip.h <= 0 || out_w <= 0 || out_h <= 0) {
        return false;
    }
    gpu::Texture2DDesc desc{};
    desc.width = uint32_t(target->width);
    desc.height = uint32_t(target->height);
    desc.mip_levels = 1;
    desc.array_size = 1;
    desc.format = gpu::DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.sample_count = 1;
    desc.usage = gpu::D3D11_USAGE_STAGING;
    desc.cpu_access_flags = gpu::D3D11_CPU_ACCESS_READ;
    gpu::Texture2D* copy = nullptr;
    if (device->CreateTexture2D(&desc, nullptr, &copy) < 0 || copy == nullptr) {
        return false;
    }
    immediate_context->CopyResource(copy, target->back_buffer);
    gpu::MappedSubresource mapped{};
    bool ok = immediate_context->Map(copy, 0, gpu::D3D11_MAP_READ, 0, &mapped) >= 0 && mapped.data != nullptr;
    if (ok) {
        ok = writer->begin("ignored", out_w, out_h);
    }
    if (ok) {
        const auto* const pixels = static_cast<const uint8_t*>(mapped.data);
        const float step_y = float(clip.h) / float(out_h);
        const float step_x = float(clip.w) / float(out_w);
        std::vector<uint8_t> row(size_t(out_w) * 3);
        for (int32_t y = 0; y < out_h; ++y) {
            const float sy = float(y) * step_y;
            const int32_t r0 = std::min(int32_t(sy), clip.h - 1);
            const int32_t r1 = std::min(r0 + 1, clip.h - 1);
            const float ty = sy - float(int32_t(sy));
            const uint8_t* const line0 = pixels + size_t(clip.y + r0) * mapped.row_pitch;
            const uint8_t* const line1 = pixels + size_t(clip.y + r1) * mapped.row_pitch;
            for (int32_t x = 0; x < out_w; ++x) {
                const float sx = float(x) * step_x;
                const int32_t c0 = std::min(int32_t(sx), clip.w - 1);
                const int32_t c1 = std::min(c0 + 1, clip.w - 1);
                const float tx = sx - float(int32_t(sx));
                uint8_t bytes[3];
                for (int32_t b = 0; b < 3; ++b) {
                    const size_t a0 = size_t(clip.x + c0) * 4 + size_t(b);
                    const size_t a1 = size_t(clip.x + c1) * 4 + size_t(b);
                    const float top = float(line0[a0]) + (float(line0[a1]) - float(line0[a0])) * tx;
                    const float bottom = float(line1[a0]) + (float(line1[a1]) - float(line1[a0])) * tx;
                    bytes[b] = lerp_byte(top, bottom, ty);
                }
                writer->pack_pixel(&row[size_t(x) * 3], bytes[0], bytes[1], bytes[2]);
            }
            writer->write(0, y, out_w, row.data());
        }
        writer->finish();
    }
    immediate_context->Unmap(copy, 0);
    copy->Release();
    return ok;
}

void rl_set_engine_constant_block(const void* bytes, uint32_t byte_count)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || bytes == nullptr) {
        return;
    }
    const rl_engine_constant& c = rl_engine_constants[0];
    const int32_t registers = int32_t(std::min<uint32_t>(byte_count / 16, c.register_count));
    rl_set_shader_constants(rl_state_manager_constants(manager), c.buffer, c.first_register, registers, bytes, true);
}

void rl_set_constant_buffer_4_size(uint32_t registers)
{
    rl_constant_ring_set_buffer_size(rl_constant_ring_get(), 4, registers);
}

namespace {

constexpr uint32_t k_decal_color_constant = 50;
constexpr uint32_t k_decal_size_constant = 51;
constexpr uint32_t k_decal_texture_constant = 52;
constexpr uint32_t k_decal_position_constant = 53;  // then the three rows, then the scales

// (1 / (end - start), -start / (end - start)) of a texture range.
void texture_range(float start, float end, float* scale, float* offset)
{
    const float length = end - start;
    *scale = 1.0f / length;
    *offset = -start / length;
}

}  // namespace

void rl_upload_constants_50_52(const rl_decal* decal, float age)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || decal == nullptr) {
        return;
    }
    // The colour premultiplied by its alpha and the fade.
    const float k = decal->color[3] * decal->alpha;
    rl_state_manager_set_constant4(manager, k_decal_color_constant, decal->color[0] * k, decal->color[1] * k,
                                   decal->color[2] * k, decal->color[3] * k);
    rl_state_manager_set_constant4(manager, k_decal_size_constant, 1.0f / decal->box_size.x, 1.0f / decal->box_size.y,
                                   1.0f / decal->box_size.z, age);
    float u[2];
    float v[2];
    texture_range(decal->texture_rect[0], decal->texture_rect[1], &u[0], &u[1]);
    texture_range(decal->texture_rect[3], decal->texture_rect[2], &v[0], &v[1]);
    rl_state_manager_set_constant4(manager, k_decal_texture_constant, u[0], u[1], v[0], v[1]);
}

void rl_upload_constants_53_57(const rl_decal* decal)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || decal == nullptr) {
        return;
    }
    const vector3 scales = decal->axis_scales * decal->current_scale;
    const vector3 groups[5] = {decal->position, decal->rows[0], decal->rows[1], decal->rows[2], scales};
    for (uint32_t i = 0; i < 5; ++i) {
        rl_state_manager_set_constant4(manager, k_decal_position_constant + i, groups[i].x, groups[i].y, groups[i].z,
                                       0.0f);
    }
}

void rl_renderable_bounds_serialize(uint8_t* buffer, bool reading, vector3* center, vector3* half_extents,
                                    float* radius)
{
    vector3 points[2];
    if (reading) {
        std::memcpy(points, buffer, sizeof points);
        *center = (points[0] + points[1]) * 0.5f;
        *half_extents = (points[1] - points[0]) * 0.5f;
        *radius = vector3_length(*half_extents);
        return;
    }
    points[0] = *center - *half_extents;
    points[1] = *center + *half_extents;
    std::memcpy(buffer, points, sizeof points);
}
