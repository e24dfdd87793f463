#include "lib/render_lib_pc/rl_generic_batched_pass.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_scene_entity.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_state_values.h"
#include "lib/render_lib/rl_visibility_group.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"

namespace {

rl_batch_draw_item g_items[RL_BATCHED_DRAW_ITEMS];

constexpr uint32_t k_camera_planes_constant = 8;
constexpr int32_t k_instance_stream = 4;
constexpr uint32_t k_instance_stride = sizeof(rl_batch_instance);
constexpr uint32_t k_all_views = 0xFFFFFFFFu;
constexpr uint32_t k_stencil_reference_state = 18;

template <class T>
T read_at(const rl_batch_screen_entry& e, size_t offset)
{
    T value;
    std::memcpy(&value, e.bytes + offset, sizeof value);
    return value;
}

// The views an instance was found visible in (all without a group).
uint32_t views_of(const rl_renderable_instance* instance)
{
    if (instance == nullptr || instance->group == nullptr || instance->group_slot < 0 ||
        instance->group->visible_views == nullptr) {
        return k_all_views;
    }
    return instance->group->visible_views[instance->group_slot];
}

bool item_before(const rl_batch_draw_item& a, const rl_batch_draw_item& b)
{
    if (a.material != b.material) {
        return a.material > b.material;
    }
    if (a.mesh != b.mesh) {
        return reinterpret_cast<uintptr_t>(a.mesh) > reinterpret_cast<uintptr_t>(b.mesh);
    }
    return a.part > b.part;
}

uint32_t screen_material_flags(uint32_t id)
{
    const auto* const material = dynamic_cast<const rl_static_material*>(rl_material_from_id(id));
    return material != nullptr && material->data != nullptr ? material->data->flags : 0;
}

// One item: its instances copied to the dynamic buffer and one instanced
// draw of its part.
void draw_item(rl_state_manager* manager, const rl_batch_draw_item& item)
{
    int32_t offset = -1;
    uint8_t* const data = rl_renderer_map_dynamic_buffer(int32_t(item.count * k_instance_stride), &offset);
    if (data == nullptr) {
        rl_renderer_metrics_warn(RL_METRICS_DYNAMIC_BUFFER_FULL);
        return;
    }
    std::memcpy(data, item.data, size_t(item.count) * k_instance_stride);
    rl_renderer_unmap_dynamic_buffer();
    const uint8_t instancing = manager->instancing;
    manager->instancing = 1;
    rl_draw_mesh_part(item.mesh, 0, item.part, item.count, uint32_t(offset), k_instance_stride);
    manager->instancing = instancing;
}

}  // namespace

uint32_t rl_batch_screen_entry_material(const rl_batch_screen_entry& entry)
{
    return read_at<uint32_t>(entry, 16);
}

void rl_generic_batched_pass::build_items()
{
    items = g_items;
    item_count = 0;
    next_chunk = 0;
    const int32_t batches_now = batch_count.load(std::memory_order_acquire);
    const auto work = [this, batches_now] {
        for (;;) {
            const int32_t first = next_chunk.fetch_add(RL_BATCHED_CHUNK, std::memory_order_relaxed);
            if (first >= batches_now) {
                return;
            }
            for (int32_t i = first; i < std::min(first + RL_BATCHED_CHUNK, batches_now); ++i) {
                const rl_batch& b = batches[i];
                const uint32_t count = std::min(b.count, b.reserved);
                if (b.material == RL_BATCHED_DROPPED || count == 0 || b.instance == nullptr) {
                    continue;
                }
                const int32_t at = item_count.fetch_add(1, std::memory_order_relaxed);
                if (at >= RL_BATCHED_DRAW_ITEMS - 1) {
                    rl_renderer_metrics_warn(RL_METRICS_DRAW_ITEMS_FULL);
                    return;
                }
                items[at] = {b.material, views_of(b.instance), &instances[b.first], count, b.instance->mesh, b.part};
            }
        }
    };
    std::vector<std::thread> threads;
    for (int32_t w = 0; w < workers; ++w) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread& t : threads) {
        t.join();
    }
    const int32_t n = std::min(item_count.load(), RL_BATCHED_DRAW_ITEMS - 1);
    item_count = n;
    // Workers finish in any order: the items are drawn grouped by material.
    std::sort(items, items + n, item_before);
}

void rl_generic_batched_pass::publish()
{
    rl_batched_pass::publish();
    build_items();
    const int32_t n = screen_entry_count.load();
    std::sort(screen_entries, screen_entries + n, [](const rl_batch_screen_entry& a, const rl_batch_screen_entry& b) {
        const uint32_t ma = read_at<uint32_t>(a, 16);
        const uint32_t mb = read_at<uint32_t>(b, 16);
        if (ma != mb) {
            return ma > mb;
        }
        const uint64_t pa = read_at<uint64_t>(a, 8);
        const uint64_t pb = read_at<uint64_t>(b, 8);
        if (pa != pb) {
            return pa > pb;
        }
        return read_at<uint32_t>(a, 20) > read_at<uint32_t>(b, 20);
    });
}

void rl_generic_batched_pass::draw_items(uint32_t mask, int32_t selector)
{
    rl_state_manager* const manager = rl_get_state_manager();
    const int32_t n = items != nullptr ? item_count.load() : 0;
    for (int32_t i = 0; i < n;) {
        int32_t end = i;
        bool any = false;
        while (end < n && items[end].material == items[i].material) {
            any = any || (items[end].pass_mask & mask) != 0;
            ++end;
        }
        const rl_material_base* const material = rl_material_from_id(items[i].material);
        const int32_t passes = material != nullptr ? material->pass_count() : 1;
        for (int32_t p = 0; any && p < passes; ++p) {
            if (selector >= 0 && material != nullptr && !material->has_pass(selector)) {
                continue;
            }
            rl_set_material(items[i].material, p);
            for (int32_t k = i; k < end; ++k) {
                if ((items[k].pass_mask & mask) != 0) {
                    draw_item(manager, items[k]);
                }
            }
        }
        i = end;
    }
    rl_state_manager_set_vertex_stream(manager, k_instance_stream, {nullptr, 0, 0});
}

void rl_generic_batched_pass::draw(uint32_t mask, bool flag)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return;
    }
    rl_state_manager_set_object_transform(manager, rl_identity_transform);
    draw_items(mask, -1);
    if (!flag) {
        if (camera != nullptr) {
            const float n = camera->near_distance;
            const float f = camera->far_distance;
            rl_state_manager_set_constant4(manager, k_camera_planes_constant, f - n, n, 1.0f / f - 1.0f / n, 1.0f / n);
        }
        draw_screen_entries();
        const int32_t count = renderable_count.load();
        float fade = -1.0f;  // no reference set yet
        for (int32_t i = 0; i < count; ++i) {
            rl_renderable_instance* const renderable = renderables[i];
            if ((views_of(renderable) & mask) == 0) {
                continue;
            }
            // Fading renderables mark their fade in the stencil reference
            // (bit 0 always set), once per change of fade.
            if (draw_with_fade != 0 && renderable->alpha != fade) {
                fade = renderable->alpha;
                rl_state_list reference;
                rl_state_list_add(&reference, k_stencil_reference_state, uint32_t(fade * 255.0f) | 1u);
                rl_state_manager_apply_state_data(manager, reference);
            }
            renderable->render(mask);
        }
    }
    rl_state_manager_set_vertex_stream(manager, 0, {nullptr, 0, 0});
    rl_state_manager_set_index_buffer(manager, {nullptr, 0, RL_INDEX_FORMAT_R16_UINT});
    rl_state_manager_set_object_transform(manager, rl_identity_transform);
}

void rl_generic_batched_pass::draw_selected(uint32_t mask, int32_t selector)
{
    draw_items(mask, selector);
}

void rl_generic_batched_pass::draw_screen_entries()
{
    if (screen_entries_on == 0) {
        return;
    }
    const int32_t n = screen_entry_count.load();
    for (const bool first_run : {true, false}) {
        int32_t i = 0;
        while (i < n) {
            const uint32_t material = rl_batch_screen_entry_material(screen_entries[i]);
            const bool first_kind = (screen_material_flags(material) & RL_MATERIAL_SCREEN_FIRST) != 0;
            const uint64_t part = read_at<uint64_t>(screen_entries[i], 8);
            int32_t end = i + 1;
            while (end < n && end - i < RL_BATCHED_SCREEN_RUN &&
                   rl_batch_screen_entry_material(screen_entries[end]) == material &&
                   read_at<uint64_t>(screen_entries[end], 8) == part) {
                ++end;
            }
            if (first_kind == first_run) {
                const rl_material_base* const m = rl_material_from_id(material);
                const int32_t passes = m != nullptr ? m->pass_count() : 1;
                for (int32_t p = 0; p < passes; ++p) {
                    rl_set_material(material, p);
                    draw_screen_run(&screen_entries[i], end - i, first_run);
                }
            }
            i = end;
        }
    }
}

rl_generic_batched_pass* rl_generic_batched_pass_create()
{
    return rl_factory_create<rl_generic_batched_pass>(rl_generic_batched_pass::registration());
}
