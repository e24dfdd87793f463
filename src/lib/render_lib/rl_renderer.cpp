#include "lib/render_lib/rl_renderer.h"

#include <atomic>
#include <cmath>
#include <initializer_list>

#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_particle_renderer.h"
#include "lib/render_lib/rl_platform.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_render_targets.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_window_context.h"

namespace {

std::atomic<uint32_t> g_overflows{0};

constexpr uint32_t k_pair_constant_id = 2;
constexpr uint32_t k_renderer_stencil_enable = RL_RS_STENCIL_ENABLE;
// The first closest refresh rate must beat this difference.
constexpr double k_refresh_start = 1000.0;

double refresh_rate(const rl_display_mode& mode)
{
    return mode.refresh_denominator != 0 ? double(mode.refresh_numerator) / double(mode.refresh_denominator) : 0.0;
}

rl_rect window_rect(const rl_state_manager* manager)
{
    const rl_window_context* const context = manager->window_context;
    return context != nullptr ? rl_rect{0, 0, context->width, context->height} : rl_rect{0, 0, 0, 0};
}

void apply_pairs(rl_state_manager* manager, std::initializer_list<rl_state_pair> pairs)
{
    rl_state_list list;
    for (const rl_state_pair& pair : pairs) {
        rl_state_list_add(&list, pair.state, pair.value);
    }
    rl_state_manager_apply_state_data(manager, list);
}

}  // namespace

rl_renderer::rl_renderer() : rl_singleton<rl_renderer>(this) {}

rl_renderer::~rl_renderer()
{
    if (metrics != nullptr) {
        metrics->release();
        metrics = nullptr;
    }
    rl_release_immediate_state_manager();
    if (texture_manager != nullptr) {
        texture_manager->release();
        texture_manager = nullptr;
    }
}

bool rl_renderer::initialise(const rl_init_settings& settings)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr) {
        rl_state_list first;
        for (const rl_state_pair pair : {rl_state_pair{26, 3}, {7, 1}, {9, 2}, {30, 1}, {5, 0}, {6, 4}, {4, 3}}) {
            rl_state_list_add(&first, pair.state, pair.value);
        }
        rl_state_list second;
        for (uint16_t slot = 0; slot < 16; ++slot) {
            rl_state_list_add_sampler(&first, 0, slot, 0);
            rl_state_list_add_sampler(&second, 0, static_cast<uint16_t>(slot + 16), 0);
        }
        rl_state_manager_reset_states(manager);
        rl_state_manager_apply_state_data(manager, first);
        rl_state_manager_apply_state_data(manager, second);
        const rl_rect rect{0, 0, int32_t(settings.width), int32_t(settings.height)};
        manager->set_viewport(rect);
        manager->set_value_a(0);
        manager->set_depth_range(0.0f, 1.0f);
        manager->set_scissor_rect(rect);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        rl_state_manager_set_tint_color(manager, white);
        manager->set_base_color(white);
    }
    metrics = rl_renderer_metrics_create();
    texture_manager = rl_platform_get().create_render_texture_manager();
    if (manager != nullptr) {
        manager->set_value_e(1.0f);
        manager->set_value_i(3.0f / 255.0f);
        manager->set_value_j(0.33f);
    }
    ready = 1;
    return true;
}

rl_render_target_record* rl_render_target_find(int32_t id)
{
    rl_renderer* const renderer = rl_renderer::instance();
    return renderer != nullptr && renderer->texture_manager != nullptr ? renderer->texture_manager->target(id)
                                                                       : nullptr;
}

void rl_renderer::get_output_rect(int32_t, rl_output_rect* out)
{
    *out = {0, 0, 1920, 1080};
}

void rl_renderer::get_display_mode(int32_t, int32_t, rl_display_mode* out)
{
    *out = {1920, 1080, 60, 1};
}

int32_t rl_renderer::find_closest_display_mode(int32_t output, const rl_display_mode& wanted)
{
    const int32_t count = get_mode_count(output);
    if (count < 1) {
        return -1;
    }
    const double wanted_rate = refresh_rate(wanted);
    double best = k_refresh_start;
    int32_t best_index = -1;
    for (int32_t i = 0; i < count; ++i) {
        rl_display_mode mode{};
        get_display_mode(output, i, &mode);
        if (mode.width != wanted.width || mode.height != wanted.height) {
            continue;
        }
        const double difference = std::fabs(refresh_rate(mode) - wanted_rate);
        if (difference < best) {
            best = difference;
            best_index = i;
        }
    }
    return best_index;
}

void rl_renderer::get_current_display_mode(int32_t* output, int32_t* index, uint8_t* full_screen,
                                           uint8_t* second_display)
{
    *output = 0;
    *index = 0;
    *full_screen = 0;
    *second_display = 0;
}

void rl_renderer::reset_particle_memory()
{
    if (rl_particle_renderer::instance() == nullptr) {
        rl_particle_renderer_create();
    }
    rl_particle_renderer_reset_pools();
}

void rl_renderer::set_shadow_map_size(int32_t size)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr && manager->window_context != nullptr) {
        manager->window_context->shadow_map_width = size;
    }
}

int32_t rl_renderer::get_shadow_map_size()
{
    const rl_state_manager* const manager = rl_get_state_manager();
    return manager != nullptr && manager->window_context != nullptr ? manager->window_context->shadow_map_width : 0;
}

int32_t rl_renderer::aa_level()
{
    const rl_state_manager* const manager = rl_get_state_manager();
    return manager != nullptr && manager->window_context != nullptr ? manager->window_context->aa_level : 0;
}

void rl_renderer_set_pair_constant(float a, float b)
{
    rl_renderer* const renderer = rl_renderer::instance();
    if (renderer == nullptr || (renderer->pair_constant[0] == a && renderer->pair_constant[1] == b)) {
        return;
    }
    renderer->pair_constant[0] = a;
    renderer->pair_constant[1] = b;
    if (rl_state_manager* manager = rl_get_state_manager()) {
        rl_state_manager_set_constant4(manager, k_pair_constant_id, a, b, 0.0f, 0.0f);
    }
}

void rl_reset_frame_states()
{
    if (rl_renderer* renderer = rl_renderer::instance()) {
        renderer->pair_constant[0] = -1.0f;
        renderer->pair_constant[1] = -1.0f;
    }
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return;
    }
    apply_pairs(manager, {{k_renderer_stencil_enable, 0}});
    const rl_rect rect = window_rect(manager);
    manager->set_viewport(rect);
    manager->set_scissor_rect(rect);
}

bool rl_renderer_tiled_projection()
{
    const rl_renderer* const renderer = rl_renderer::instance();
    return renderer != nullptr && renderer->tiled_projection != 0;
}

void rl_renderer_tile_count(int32_t* x, int32_t* y)
{
    const rl_renderer* const renderer = rl_renderer::instance();
    *x = renderer != nullptr ? renderer->tile_count[0] : 0;
    *y = renderer != nullptr ? renderer->tile_count[1] : 0;
}

void rl_renderer_tile_index(int32_t* x, int32_t* y)
{
    const rl_renderer* const renderer = rl_renderer::instance();
    *x = renderer != nullptr ? renderer->tile_index[0] : 0;
    *y = renderer != nullptr ? renderer->tile_index[1] : 0;
}

void rl_renderer_count_overflow()
{
    g_overflows.fetch_add(1, std::memory_order_relaxed);
}

void rl_renderer_take_back_overflow()
{
    g_overflows.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t rl_renderer_overflow_count()
{
    return g_overflows.load(std::memory_order_relaxed);
}

void rl_renderer_mode_preset(rl_render_mode kind, uint8_t flag, int32_t mode, rl_state_list* out)
{
    *out = rl_state_list{};
    const uint32_t m = mode != 0 ? 1 : 0;
    const auto add = [out](uint32_t state, uint32_t value) { rl_state_list_add(out, state, value); };
    switch (kind) {
        case rl_render_mode::full:
            for (const rl_state_pair pair : {rl_state_pair{1, m + 1},
                                             {2, 4 * m},
                                             {0, m},
                                             {35, m},
                                             {37, m + 1},
                                             {38, 4 * m},
                                             {36, m},
                                             {41, 2},
                                             {42, 0},
                                             {49, 7},
                                             {44, m + 1},
                                             {45, 4 * m},
                                             {43, m},
                                             {47, 2},
                                             {48, 0},
                                             {50, 7}}) {
                add(pair.state, pair.value);
            }
            break;
        case rl_render_mode::simple:
            add(1, m + 1);
            add(2, flag ? 4 * m : 1);
            add(32, 1 - m);
            add(33, m);
            add(0, m);
            break;
        case rl_render_mode::mask: {
            const uint32_t b0 = uint32_t(mode) & 1;
            const uint32_t b1 = (uint32_t(mode) >> 1) & 1;
            const bool plain = mode == 0 || mode == -1;
            if (plain) {
                add(1, m + 1);
                add(2, flag ? 4 * m : 1);
            } else {
                add(1, b0 ? 2 : 1);
                add(2, flag ? 4 * b0 : 1);
                add(37, b1 + 1);
                add(38, flag ? 4 * b1 : 1);
            }
            if (!plain) {
                add(35, m);
                add(0, b0);
                add(36, b1);
            } else {
                add(35, 0);
                add(0, m);
            }
            break;
        }
    }
}

void rl_renderer_begin_mode(rl_render_mode kind, int32_t mode)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || manager->begin_depth++ != 0) {
        return;
    }
    manager->mode = mode;
    rl_state_list list;
    rl_renderer_mode_preset(kind, manager->flag, manager->mode, &list);
    rl_state_manager_apply_state_data(manager, list);
}

void rl_renderer_end_mode(rl_render_mode kind)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || manager->begin_depth <= 0 || --manager->begin_depth != 0) {
        return;
    }
    rl_material_pass_reset();
    manager->mode = 0;
    rl_state_list list;
    rl_renderer_mode_preset(kind, manager->flag, manager->mode, &list);
    rl_state_manager_apply_state_data(manager, list);
}
