// The scene renderer's list drawing: the sort, the per-entry work of a list
// (forward lights, cube maps, fading), the category lists, the batched
// passes, decals and the wireframe overlay.
#include <bit>
#include <cmath>

#include "lib/jolib/util/math/bbox.h"
#include "lib/render_lib/rl_batched_pass.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_generic_floating_decal_renderer.h"
#include "lib/render_lib/rl_generic_terrain_renderer.h"
#include "lib/render_lib/rl_generic_visibility_manager.h"
#include "lib/render_lib/rl_metrics.h"
#include "lib/render_lib/rl_platform.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_render_pass.h"
#include "lib/render_lib/rl_render_targets.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_store_preview.h"
#include "lib/render_lib/rl_visibility_group.h"

namespace {

constexpr uint32_t k_fade_constant = 36;
constexpr uint32_t k_depth_groups = 0x18;  // depth test and depth write
constexpr uint32_t k_depth_write_group = 0x10;
constexpr uint32_t k_decal_groups = 0x30;     // depth write and depth bias
constexpr uint32_t k_category_groups = 0x88;  // depth test and colour write
constexpr uint32_t k_depth_bias_state = 10;
constexpr uint32_t k_fill_mode_state = 28;
constexpr uint32_t k_color_write_state = 29;
constexpr float k_decal_depth_bias = -70.0f;
constexpr float k_wireframe_depth_offset = 0.0005f;
constexpr int32_t k_depth_texture_slot = 14;
constexpr float k_fade_guard = 0.0000001f;

constexpr int32_t k_preview_color_target = 0;
constexpr int32_t k_main_depth_target = 51;
constexpr int32_t k_late_color_target = 10;
constexpr int32_t k_late_depth_target = 52;

// Whether a list drawn with `preview` is an item preview of the stores.
bool preview_on(bool preview)
{
    return preview && store_preview_flag();
}

uint32_t entity_views(const rl_scene_entity* e)
{
    return e->group != nullptr && e->group_slot != -1 && e->group->visible_views != nullptr
               ? e->group->visible_views[e->group_slot]
               : 0;
}

rl_generic_visibility_manager* manager_of(const rl_scene_renderer* r)
{
    return r->scene != nullptr ? r->scene->visibility_manager : nullptr;
}

uint32_t view_bits(const rl_scene_renderer* r, bool primary, bool secondary)
{
    const rl_generic_visibility_manager* const m = manager_of(r);
    if (m == nullptr) {
        return (primary ? 0x1u : 0u) | (secondary ? 0x2u : 0u);
    }
    return (primary ? m->primary_view_bit : 0u) | (secondary ? m->secondary_view_bit : 0u);
}

void apply_states(rl_state_manager* manager, std::initializer_list<std::pair<uint32_t, uint32_t>> pairs)
{
    if (manager == nullptr) {
        return;
    }
    rl_state_list list;
    for (const auto& [state, value] : pairs) {
        rl_state_list_add(&list, state, value);
    }
    rl_state_manager_apply_state_data(manager, list);
}

void push(rl_state_manager* manager, uint32_t mask)
{
    if (manager != nullptr) {
        rl_state_manager_push_states(manager, mask, 0);
    }
}

void pop(rl_state_manager* manager, uint32_t mask)
{
    if (manager != nullptr) {
        rl_state_manager_pop_states(manager, mask, 0);
    }
}

void set_constant4(rl_state_manager* manager, uint32_t id, float x, float y, float z, float w)
{
    if (manager != nullptr) {
        rl_state_manager_set_constant4(manager, id, x, y, z, w);
    }
}

// Sets up a render pass with the renderer's view and world renderers, and
// copies the override block in while it is enabled.
void setup_pass(rl_scene_renderer* r, rl_render_pass* pass, bool world)
{
    auto* const base = static_cast<rl_base_render_pass*>(pass);
    rl_base_render_pass_setup(base, r->camera, r->scene != nullptr ? &r->scene->environment : nullptr,
                              world ? r->terrain : nullptr, world ? r->undergrowth : nullptr);
    if (r->view_override.enable != 0) {
        base->view_override = r->view_override;
        base->override_preset = r->view_override.kind != 0 ? 46 : 51;
    }
}

rl_shader_library* library()
{
    return rl_shader_library::instance();
}

}  // namespace

void rl_set_ps_texture_view(int32_t slot, gpu::ShaderResourceView* view)
{
    if (slot < 0 || slot >= RL_TEXTURE_SLOTS) {
        return;
    }
    // The cache records the view and forgets the slot's texture id; in
    // record-only mode nothing reaches the device.
    rl_state_manager_set_ps_texture(rl_get_state_manager(), slot, view);
}

float rl_scene_renderer_fade_factor(float distance, float start, float end, bool reversed)
{
    float f = (std::sqrt(distance) - start) / (end - start + k_fade_guard);
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    return reversed ? -f : f;
}

void rl_scene_renderer::collect_flagged(const rl_render_entry* list, int32_t count)
{
    if (collected_count != 0) {
        return;
    }
    for (int32_t i = 0; i < count && collected_count < RL_COLLECTED_CAPACITY; ++i) {
        if ((list[i].entity->flags & RL_ENTITY_COLLECTED) != 0) {
            collected_items[collected_count++] = list[i].entity;
        }
    }
}

// The per-entry work shared by list drawing and late entries.
void rl_scene_renderer_draw_entries(rl_scene_renderer* r, rl_render_entry* list, int32_t count, bool depth_only,
                                    bool preview, rl_render_pass** pass)
{
    rl_state_manager* const manager = rl_get_state_manager();
    const float fade_start = r->scene != nullptr ? r->scene->fade_start : 65.0f;
    const float fade_end = r->scene != nullptr ? r->scene->fade_end : 75.0f;
    const uint32_t views = view_bits(r, true, true);
    for (int32_t i = 0; i < count; ++i) {
        const rl_render_entry& e = list[i];
        rl_renderable_instance* const entity = e.entity;
        const uint32_t flags = entity->flags;
        if (((flags & RL_ENTITY_DEPTH_ONLY_DRAW) != 0) != depth_only || (flags & RL_ENTITY_COLLECTED) != 0 ||
            (entity_views(entity) & views) == 0) {
            continue;
        }
        const bool in_depth_only = manager != nullptr && manager->depth_only != 0;
        if (r->pass_kind == 2 && !in_depth_only && (flags & RL_ENTITY_LIT_PER_DRAW) != 0) {
            if ((flags & RL_ENTITY_BOUNDS_STALE) != 0) {
                rl_scene_entity_update_world_bounds(entity);
            }
            rl_scene_renderer_setup_forward_lights(r, entity->world_center - entity->world_half_extents,
                                                   entity->world_center + entity->world_half_extents);
            rl_scene_renderer_setup_cubemaps(r, entity);
        }
        if (r->current_pass != *pass) {
            if (*pass != nullptr) {
                (*pass)->end();
            }
            *pass = r->current_pass;
            if (*pass != nullptr) {
                (*pass)->begin();
            }
        }
        if (e.fade != 0) {
            const float f = rl_scene_renderer_fade_factor(e.distance, fade_start, fade_end,
                                                          (flags & RL_ENTITY_FADE_REVERSED) != 0 || e.fade < 0);
            set_constant4(manager, k_fade_constant, f, f, f, f);
        }
        if (preview_on(preview)) {
            apply_states(manager, {{RL_RS_DEPTH_WRITE, (flags & RL_ENTITY_PREVIEW_NO_DEPTH_WRITE) != 0 ? 0u : 1u}});
        }
        if (*pass != nullptr) {
            (*pass)->draw_entity(entity, e.part, int32_t(e.kind));
        }
        if (e.fade != 0) {
            set_constant4(manager, k_fade_constant, 0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
}

void rl_scene_renderer::draw_list(rl_render_entry* list, int32_t count, bool depth_only, bool preview)
{
    rl_state_manager* const manager = rl_get_state_manager();
    rl_render_pass* pass = current_pass;
    if (pass != nullptr) {
        pass->begin();
    }
    push(manager, k_depth_groups);
    const rl_target_binding saved = manager != nullptr ? rl_state_manager_get_targets(manager) : rl_target_binding{};
    if (preview_on(preview)) {
        apply_states(manager, {{RL_RS_DEPTH_WRITE, 1}, {RL_RS_DEPTH_ENABLE, 1}, {RL_RS_DEPTH_FUNCTION, 2}});
        rl_platform_get().bind_target_ids(k_preview_color_target, k_main_depth_target);
    }
    push(manager, k_depth_write_group);
    rl_scene_renderer_draw_entries(this, list, count, depth_only, preview, &pass);
    pop(manager, k_depth_write_group);
    if (preview_on(preview) && manager != nullptr) {
        rl_state_manager_set_render_targets(manager, saved);
    }
    pop(manager, k_depth_groups);
    if (pass != nullptr) {
        pass->end();
    }
}

void rl_scene_renderer_draw_late_entries(rl_scene_renderer* r, rl_render_entry* list, int32_t count)
{
    rl_state_manager* const manager = rl_get_state_manager();
    push(manager, k_depth_groups);
    const rl_rect viewport = manager != nullptr ? rl_state_manager_get_viewport_rect(manager) : rl_rect{};
    const rl_rect scissor = manager != nullptr ? rl_state_manager_get_scissor_rect(manager) : rl_rect{};
    const rl_target_binding saved = manager != nullptr ? rl_state_manager_get_targets(manager) : rl_target_binding{};
    const rl_render_target_record* const depth = rl_render_target_find(k_late_depth_target);
    if (manager != nullptr && depth != nullptr) {
        const rl_rect size = {0, 0, depth->width, depth->height};
        manager->set_viewport(size);
        manager->set_scissor_rect(size);
    }
    apply_states(manager, {{RL_RS_DEPTH_WRITE, 1}, {RL_RS_DEPTH_ENABLE, 1}, {RL_RS_DEPTH_FUNCTION, 2}});
    rl_platform_get().bind_target_ids(k_late_color_target, k_late_depth_target);
    push(manager, k_depth_write_group);
    rl_render_pass* pass = r->current_pass;
    if (pass != nullptr) {
        pass->begin();
    }
    rl_scene_renderer_draw_entries(r, list, count, true, false, &pass);
    if (pass != nullptr) {
        pass->end();
    }
    pop(manager, k_depth_write_group);
    if (manager != nullptr) {
        manager->set_viewport(viewport);
        manager->set_scissor_rect(scissor);
        rl_state_manager_set_render_targets(manager, saved);
    }
    pop(manager, k_depth_groups);
}

void rl_scene_renderer_sort_and_draw(rl_scene_renderer* r, rl_render_entry* list, int32_t count, bool sort,
                                     bool without_kind_lists, bool depth_only, bool preview)
{
    rl_state_manager* const manager = rl_get_state_manager();
    const int32_t n = count < RL_MAIN_LIST_CAPACITY ? (count < 0 ? 0 : count) : RL_MAIN_LIST_CAPACITY;
    const bool kinds = !without_kind_lists && !preview;
    const int32_t n3 = r->kind3_list.size();
    const int32_t n4 = r->kind4_list.size();
    if (sort) {
        const uint32_t started = rl_metrics_now();
        rl_scene_renderer_sort_by_distance(list, n, r->sort_scratch);
        if (kinds) {
            rl_scene_renderer_sort_by_key(r->kind3_list.entries, n3, r->sort_scratch);
            rl_scene_renderer_sort_by_key(r->kind4_list.entries, n4, r->sort_scratch);
        }
        if (r->metrics != nullptr) {
            rl_metrics_timer_update(&r->metrics->list_sorting, float(rl_metrics_now() - started));
        }
    }
    apply_states(manager, {{RL_RS_DEPTH_WRITE, 1}, {RL_RS_BLEND_ENABLE, 1}});
    const uint32_t started = rl_metrics_now();
    bool done = false;
    if (kinds) {
        if (depth_only && manager != nullptr && manager->depth_only != 0) {
            r->draw_list_depth_only(r->kind3_list.entries, n3);
        }
        if (depth_only && r->pass_kind == 1) {
            rl_scene_renderer_draw_late_entries(r, r->kind3_list.entries, n3);
            done = true;
        } else {
            r->draw_list(r->kind3_list.entries, n3, depth_only, false);
            r->collect_flagged(r->kind3_list.entries, n3);
        }
    }
    if (!done) {
        r->draw_list(list, n, depth_only, preview);
        r->collect_flagged(list, n);
        if (kinds) {
            r->draw_list(r->kind4_list.entries, n4, depth_only, false);
            r->collect_flagged(r->kind4_list.entries, n4);
        }
    }
    if (r->metrics != nullptr) {
        rl_metrics_timer_update(&r->metrics->list_drawing, float(rl_metrics_now() - started));
    }
}

void rl_scene_renderer_draw_lists_timed(rl_scene_renderer* r, rl_render_entry* list, int32_t count,
                                        bool without_kind_lists, bool depth_only, bool preview)
{
    const uint32_t started = rl_metrics_now();
    rl_state_manager* const manager = rl_get_state_manager();
    const rl_target_binding saved = manager != nullptr ? rl_state_manager_get_targets(manager) : rl_target_binding{};
    set_constant4(manager, k_fade_constant, 0.0f, 0.0f, 0.0f, 0.0f);
    rl_renderer_begin_mode(rl_render_mode::mask, 2 * int32_t(depth_only) - 1);
    if (r->terrain != nullptr) {
        r->terrain->draw_lists_hook();
    }
    rl_scene_renderer_sort_and_draw(r, list, count, true, without_kind_lists, depth_only, preview);
    rl_renderer_end_mode(rl_render_mode::mask);
    if (manager != nullptr) {
        rl_state_manager_set_render_targets(manager, saved);
    }
    if (r->metrics != nullptr) {
        r->metrics->render_time_total += rl_metrics_now() - started;
    }
}

void rl_scene_renderer::draw_lists(int32_t, bool depth_only, bool preview)
{
    rl_state_manager* const manager = rl_get_state_manager();
    const rl_render_target_record* const depth = rl_render_target_find(k_main_depth_target);
    rl_set_ps_texture_view(k_depth_texture_slot, depth != nullptr && manager != nullptr
                                                     ? rl_get_texture_view(manager, int32_t(depth->texture))
                                                     : nullptr);
    draw_category_list(0, true, 1, depth_only ? 0u : 1u, preview);
    if (!store_preview_flag()) {
        rl_scene_renderer_draw_lists_timed(this, main_list.entries, main_list.count.load(), false, depth_only, false);
    }
    collect_flagged(main_list.entries, main_list.size());
    collect_flagged(kind3_list.entries, kind3_list.size());
    collect_flagged(kind4_list.entries, kind4_list.size());
    rl_set_ps_texture_view(k_depth_texture_slot, nullptr);
}

void rl_scene_renderer::draw_category_list(int32_t, bool parts, int32_t mode, uint32_t flags, bool preview)
{
    rl_render_pass* const saved = current_pass;
    rl_base_render_pass* const temporary = rl_platform_get().create_render_pass();
    if (temporary != nullptr) {
        setup_pass(this, temporary, true);
    }
    current_pass = temporary;
    ui_list.count.store(0);
    const uint32_t primary = view_bits(this, true, false);
    for (int32_t i = 0; i < ui_scene.count; ++i) {
        auto* const instance = static_cast<rl_renderable_instance*>(ui_scene.items[i]);
        if ((entity_views(instance) & primary) == 0) {
            continue;
        }
        if (parts) {
            scratch.count = 0;
            instance->list_parts(&scratch, primary);
            const int32_t listed = scratch.count < scratch.capacity ? scratch.count : scratch.capacity;
            for (int32_t p = 0; p < listed && ui_list.count.load() < RL_UI_LIST_CAPACITY; ++p) {
                const rl_scratch_record& s = scratch.items[p];
                const int32_t slot = ui_list.count.fetch_add(1);
                ui_list.entries[slot] = {instance, 1, s.part, instance->sort_key, s.distance, current_pass, -1, s.fade};
            }
            scratch.count = 0;
        }
        if ((flags & 0x6) != 0) {
            instance->render(uint32_t(mode));
        }
    }
    if ((flags & 0x1) != 0) {
        draw_scene_attachment(0, 0);
        rl_scene_renderer_draw_lists_timed(this, ui_list.entries, ui_list.size(), true, false, preview);
    }
    ui_list.count.store(0);
    if (temporary != nullptr) {
        temporary->release();
    }
    current_pass = saved;
}

void rl_scene_renderer_draw_category_pass(rl_scene_renderer* r, bool selected, uint32_t flags, bool notify)
{
    if (r->ui_scene.count == 0) {
        return;
    }
    rl_state_manager* const manager = rl_get_state_manager();
    const uint8_t depth_only = manager != nullptr ? manager->depth_only : 0;
    if (r->camera != nullptr) {
        rl_camera_update_matrices(r->camera);
    }
    if (selected && (flags & 0x2) != 0) {
        if (rl_renderer* const device = rl_renderer::instance()) {
            device->clear_targets_packed(0, 0x2, 1.0f, 0);
        }
    }
    push(manager, k_category_groups);
    apply_states(manager, {{RL_RS_DEPTH_ENABLE, 1},
                           {RL_RS_DEPTH_WRITE, 1},
                           {RL_RS_DEPTH_FUNCTION, selected ? 6u : 4u},
                           {k_color_write_state, selected ? 0u : 1u}});
    if (selected) {
        r->draw_category_list(0, true, notify ? 0 : 1, flags, false);
    }
    pop(manager, k_category_groups);
    if (!selected) {
        if (notify) {
            r->draw_scene_attachment(0, 1);
        }
        r->draw_category_list(0, true, 1, flags, false);
    }
    if (manager != nullptr) {
        manager->depth_only = depth_only;
    }
}

namespace {

void draw_batched(rl_scene_renderer* r, uint32_t mask, bool secondary, bool prepass)
{
    const uint32_t started = rl_metrics_now();
    if (r->camera != nullptr) {
        rl_camera_update_matrices(r->camera);
    }
    if (r->override_technique != -1) {
        rl_shader_library_set_override_technique(library(), r->override_technique);
    }
    if (r->current_pass != nullptr) {
        setup_pass(r, r->current_pass, true);
        auto* const base = static_cast<rl_base_render_pass*>(r->current_pass);
        if (secondary) {
            base->secondary = 1;
            base->skip_undergrowth = prepass ? 1 : 0;
            base->skip_terrain = prepass ? 1 : 0;
        }
        if (r->batched_drawing != 0) {
            r->current_pass->draw_batched(r->batched, mask);
        } else if (r->unbatched_drawing != 0) {
            r->current_pass->draw_batched(nullptr, mask);
        }
        if (secondary) {
            base->secondary = 0;
            base->skip_undergrowth = 1;
            base->skip_terrain = 0;
        }
    }
    if (r->override_technique != -1) {
        rl_shader_library_clear_override_technique(library());
    }
    if (r->metrics != nullptr) {
        rl_metrics_timer* const timer = secondary ? &r->metrics->batched_secondary : &r->metrics->batched_primary;
        rl_metrics_timer_update(timer, float(rl_metrics_now() - started));
    }
}

}  // namespace

void rl_scene_renderer::draw_batched_primary()
{
    draw_batched(this, view_bits(this, true, false), false, false);
}

void rl_scene_renderer::draw_batched_secondary(bool prepass)
{
    const rl_generic_visibility_manager* const m = manager_of(this);
    const uint32_t mask = prepass ? (m != nullptr ? m->computed_mask : 0x2u) : view_bits(this, false, true);
    if (terrain != nullptr) {
        terrain->begin_list_mode();
    }
    draw_batched(this, mask, true, prepass);
    if (terrain != nullptr) {
        terrain->end_list_mode();
    }
    if (!prepass) {
        const uint32_t started = rl_metrics_now();
        rl_floating_decal_renderer_draw(view_bits(this, false, true));
        if (metrics != nullptr) {
            metrics->decal_time_total += rl_metrics_now() - started;
        }
    }
}

void rl_scene_renderer_draw_decals(rl_scene_renderer* r)
{
    if (r->plain_decals.count == 0 && r->flagged_decals.count == 0) {
        return;
    }
    const uint32_t started = rl_metrics_now();
    rl_state_manager* const manager = rl_get_state_manager();
    push(manager, k_decal_groups);
    apply_states(manager, {{RL_RS_DEPTH_WRITE, 0}, {k_depth_bias_state, std::bit_cast<uint32_t>(k_decal_depth_bias)}});
    for (int32_t i = 0; i < r->plain_decals.count; ++i) {
        static_cast<rl_renderable_instance*>(r->plain_decals.items[i])->render(1);
    }
    for (int32_t i = 0; i < r->flagged_decals.count; ++i) {
        static_cast<rl_renderable_instance*>(r->flagged_decals.items[i])->render(4);
    }
    pop(manager, k_decal_groups);
    if (r->metrics != nullptr) {
        r->metrics->render_time_total += rl_metrics_now() - started;
    }
}

void rl_scene_renderer::draw_wireframe_overlay()
{
    if (wireframe_view == 0) {
        return;
    }
    rl_state_manager* const manager = rl_get_state_manager();
    if (wireframe_technique != -1) {
        rl_shader_library_set_override_technique(library(), wireframe_technique);
    }
    const bool offset = camera != nullptr && camera->no_depth_offset == 0;
    if (offset) {
        camera->depth_offset += k_wireframe_depth_offset;
    }
    rl_base_render_pass* const pass = rl_platform_get().create_render_pass();
    const bool only_unbatched = batched_drawing == 0 && unbatched_drawing != 0;
    if (pass != nullptr) {
        setup_pass(this, pass, !only_unbatched);
    }
    rl_render_pass* const saved_pass = current_pass;
    current_pass = pass;
    apply_states(manager, {{k_fill_mode_state, 1}});
    if (pass != nullptr) {
        pass->draw_batched(batched, view_bits(this, true, true));
    }
    if (!only_unbatched) {
        rl_scene_renderer_draw_decals(this);
        draw_lists(0, false, false);
    }
    apply_states(manager, {{k_fill_mode_state, 2}});
    current_pass = saved_pass;
    if (offset) {
        camera->depth_offset -= k_wireframe_depth_offset;
    }
    if (pass != nullptr) {
        pass->release();
    }
    if (wireframe_technique != -1) {
        rl_shader_library_clear_override_technique(library());
    }
}
