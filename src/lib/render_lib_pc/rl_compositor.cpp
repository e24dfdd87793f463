#include "lib/render_lib_pc/rl_compositor.h"

#include <atomic>
#include <cstring>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_state_data.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_state_values.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_texture_record.h"

namespace {

constexpr uint32_t k_compositor_all_groups = 0xFFFFFFFFu;
constexpr uint32_t k_compositor_cull_none = 2;
constexpr int32_t k_compositor_no_pass_override = -1;

std::atomic<int32_t> g_full_screen_quads{0};
std::atomic<int32_t> g_scaled_copies{0};

// Binds the current technique's full-screen pass when it has one.
void compositor_select_full_screen_pass(rl_shader_library* library)
{
    const rl_shader_library_state* const state = library != nullptr ? rl_shader_library_thread_state(library) : nullptr;
    if (state == nullptr || state->cached_technique < 0) {
        return;
    }
    int32_t pass = -1;
    if (rl_find_named_pass(&pass, state->cached_technique, "full_screen") >= 0) {
        rl_shader_library_set_technique(library, state->cached_technique, RL_PASS_KIND_NAMED, pass);
    }
}

// Draws the target's texture over the bound target and viewport with the
// simple technique's full-screen pass, in states of its own.
bool compositor_copy(int32_t target)
{
    rl_state_manager* const manager = rl_get_state_manager();
    rl_shader_library* const library = rl_shader_library::instance();
    const rl_render_target_record* const source =
        rl_render_target_get(rl_render_texture_manager_get(), target, nullptr);
    gpu::ShaderResourceView* const view =
        source != nullptr && source->texture != 0 ? rl_texture_get_srv(source->texture) : nullptr;
    const int32_t technique = library != nullptr ? rl_shader_library_find_technique(library, "rl_simple_texture") : -1;
    int32_t pass = -1;
    if (manager == nullptr || view == nullptr || technique < 0 ||
        rl_find_named_pass(&pass, technique, "full_screen") < 0) {
        return false;
    }
    const rl_full_target_draw_scope scope(manager);
    static constexpr float k_unchanged[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float saved_tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (manager->state_data != nullptr) {
        std::memcpy(saved_tint, manager->state_data->tint_color, sizeof saved_tint);
    }
    rl_state_manager_set_tint_color(manager, k_unchanged);
    rl_shader_library_set_technique(library, technique, RL_PASS_KIND_NAMED, pass);
    rl_state_manager_set_ps_texture(manager, 0, view);
    const bool drawn = rl_draw_primitives(gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 0, 3);
    rl_state_manager_set_ps_texture(manager, 0, nullptr);
    rl_state_manager_set_tint_color(manager, saved_tint);
    return drawn;
}

}  // namespace

rl_full_target_draw_scope::rl_full_target_draw_scope(rl_state_manager* manager)
    : m_manager(manager), m_type(manager->technique_type), m_variant(manager->technique_variant)
{
    rl_shader_library* const library = rl_shader_library::instance();
    m_forced = rl_shader_library_get_override_technique(library);
    rl_shader_library_get_pass_override(library, &m_pass_kind, &m_pass_key);
    rl_shader_library_clear_override_technique(library);
    rl_shader_library_set_pass_override(library, k_compositor_no_pass_override, 0);
    manager->technique_type = 0;
    manager->technique_variant = 0;
    rl_state_manager_push_states(manager, k_compositor_all_groups, 0);
    rl_state_list states;
    rl_state_list_add(&states, RL_RS_BLEND_ENABLE, 0);
    rl_state_list_add(&states, RL_RS_DEPTH_ENABLE, 0);
    rl_state_list_add(&states, RL_RS_DEPTH_WRITE, 0);
    rl_state_list_add(&states, RL_RS_CULL_MODE, k_compositor_cull_none);
    rl_state_manager_apply_state_data(manager, states);
}

rl_full_target_draw_scope::~rl_full_target_draw_scope()
{
    rl_state_manager_pop_states(m_manager, k_compositor_all_groups, 0);
    rl_shader_library* const library = rl_shader_library::instance();
    rl_shader_library_set_pass_override(library, m_pass_kind, m_pass_key);
    rl_shader_library_set_override_technique(library, m_forced);
    m_manager->technique_type = m_type;
    m_manager->technique_variant = m_variant;
}

rl_compositor* rl_compositor_get()
{
    rl_compositor* compositor = rl_compositor::instance();
    if (compositor == nullptr) {
        compositor = rl_singleton_create<rl_compositor>(8);
    }
    return compositor;
}

void rl_compositor_startup()
{
    call_trace_append("rl_compositor_startup");
    if (rl_compositor* compositor = rl_compositor_get()) {
        compositor->init();
    }
}

void rl_compositor_draw_full_screen_quad(int32_t)
{
    call_trace_append("rl_compositor_draw_full_screen_quad");
    g_full_screen_quads.fetch_add(1, std::memory_order_relaxed);
    compositor_select_full_screen_pass(rl_shader_library::instance());
    rl_draw_primitives(gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 0, 3);
}

int32_t rl_compositor_full_screen_quads()
{
    return g_full_screen_quads.load(std::memory_order_relaxed);
}

bool rl_compositor_full_screen_copy(int32_t target)
{
    call_trace_append("rl_compositor_full_screen_copy");
    return compositor_copy(target);
}

bool rl_compositor_scaled_copy(int32_t source_width, int32_t source_height, int32_t width, int32_t height,
                               int32_t target, bool)
{
    call_trace_append("rl_compositor_scaled_copy");
    g_scaled_copies.fetch_add(1, std::memory_order_relaxed);
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || source_width <= 0 || source_height <= 0 || width <= 0 || height <= 0) {
        return false;
    }
    // The full-screen triangle samples the whole source across the viewport:
    // the viewport's size is the scale.
    const rl_rect saved_viewport = rl_state_manager_get_viewport_rect(manager);
    manager->set_viewport({0, 0, width, height});
    const bool drawn = compositor_copy(target);
    manager->set_viewport(saved_viewport);
    return drawn;
}

int32_t rl_compositor_scaled_copies()
{
    return g_scaled_copies.load(std::memory_order_relaxed);
}
