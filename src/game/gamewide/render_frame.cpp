#include "game/gamewide/render_frame.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>

#include "game/effects/effects_render_hooks.h"
#include "game/gamewide/frame_handover.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/render_settings.h"
#include "game/gamewide/render_targets.h"
#include "game/objects/humans/human_render_hooks.h"
#include "game/physics/water/water_physics.h"
#include "game/time_of_day/tod_lighting.h"
#include "game/vehicle/vehicle_render_hooks.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_draw.h"
#include "lib/render_lib/rl_gpu_vis.h"
#include "lib/render_lib/rl_mesh_instance.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_scene_parameter_block.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_window_context.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "lib/render_lib_pc/rl_render_target_ids.h"
#include "platform/window/window.h"

namespace {

// Primitive state words: plain, and the colour multiplied into the target.
constexpr uint32_t k_frame_plain_word = 0u;
constexpr uint32_t k_frame_multiply_word = 12u;
// Added to what the frame already holds: over the cleared (0, 0, 0, 0)
// output the image shows as it is, under the 2D layer it brightens it.
constexpr uint32_t k_frame_add_word = 1u;
constexpr uint32_t k_frame_clear_all = 0xFFFFFFFFu;
constexpr uint32_t k_frame_clear_output = RL_PRIMITIVE_CLEAR_COLOR | RL_PRIMITIVE_CLEAR_STENCIL;
constexpr int32_t k_frame_vertex_streams = 16;

std::atomic<bool> g_skip_compose{false};
std::atomic<std::thread::id> g_main_thread{};

void frame_step(const char* name)
{
    call_trace_append(name);
}

rl_scene_renderer* frame_scene_renderer()
{
    rl_scene* const scene = game_scene_get();
    return scene != nullptr ? scene->renderer : nullptr;
}

uint8_t frame_color_byte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A full-window rectangle in a colour with a state word, drawn at once.
void frame_full_screen_rect(const float color[4], uint32_t word)
{
    rl_draw* const draw = rl_draw::instance();
    const rl_state_manager* const manager = rl_get_state_manager();
    if (draw == nullptr || manager == nullptr || manager->window_context == nullptr) {
        return;
    }
    rl_set_texture(draw, -1);
    rl_set_draw_color(draw, color[0], color[1], color[2], color[3]);
    rl_draw_rect(draw, 0.0f, 0.0f, float(manager->window_context->width), float(manager->window_context->height),
                 &word);
}

// The intermediate target's colour: the scene renderer's world draw does
// nothing yet, so what it holds is the colour it was cleared to.
float g_intermediate_color[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// The final pass of the scene renderer: the intermediate image with the
// frame's tint added into the output, under its 2D layer.
void frame_final_pass(int32_t output, const vector3& tint)
{
    float color[4] = {g_intermediate_color[0] * tint.x, g_intermediate_color[1] * tint.y,
                      g_intermediate_color[2] * tint.z, 1.0f};
    // A black image adds nothing to the output's colour (only its alpha,
    // which nothing reads on the way to the screen): no full-window draw.
    if (color[0] <= 0.0f && color[1] <= 0.0f && color[2] <= 0.0f) {
        return;
    }
    // A drawn colour reaches an sRGB target encoded, a cleared one as it is:
    // the image keeps the cleared colour's bytes.
    rl_target_views views;
    if (rl_render_target_views(output, &views) && views.texture != nullptr) {
        gpu::Texture2DDesc desc = {};
        static_cast<gpu::Texture2D*>(views.texture)->GetDesc(&desc);
        if (desc.format == gpu::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
            desc.format == gpu::DXGI_FORMAT_B8G8R8A8_UNORM_SRGB) {
            for (int32_t i = 0; i < 3; ++i) {
                const float c = color[i];
                color[i] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
            }
        }
    }
    frame_full_screen_rect(color, k_frame_add_word);
}

void frame_bind_colour(int32_t id, int32_t depth_id)
{
    render_target_bind_with_depth(id, depth_id);
}

// ---- the UI scene entity ----

// Makes the scene renderer draw the UI scene: an entity whose bounds cover
// the world, always visible, in sort layer 7.
class ui_scene_render_hack : public rl_renderable_instance {
public:
    void render(uint32_t) override {}
    void draw() override {}
    void release() override;
};

constexpr int32_t k_ui_scene_entry_bytes = 400;
constexpr int32_t k_ui_scene_entries = 2;
constexpr float k_ui_scene_extent = 1000000.0f;
constexpr uint8_t k_ui_scene_layer = 7;
static_assert(sizeof(ui_scene_render_hack) <= k_ui_scene_entry_bytes);

struct ui_scene_pool {
    alignas(16) unsigned char entries[k_ui_scene_entries][k_ui_scene_entry_bytes];
    bool used[k_ui_scene_entries] = {};
};
ui_scene_pool g_ui_pool;
ui_scene_render_hack* g_ui_instance = nullptr;
bool g_ui_switch = false;

void ui_scene_render_hack::release()
{
    void* const at = this;
    this->~ui_scene_render_hack();
    for (int32_t i = 0; i < k_ui_scene_entries; ++i) {
        if (at == g_ui_pool.entries[i]) {
            g_ui_pool.used[i] = false;
        }
    }
}

ui_scene_render_hack* ui_scene_make()
{
    for (int32_t i = 0; i < k_ui_scene_entries; ++i) {
        if (!g_ui_pool.used[i]) {
            g_ui_pool.used[i] = true;
            auto* const entity = new (g_ui_pool.entries[i]) ui_scene_render_hack();
            entity->local_center = {0.0f, 0.0f, 0.0f};
            entity->local_half_extents = {k_ui_scene_extent, k_ui_scene_extent, k_ui_scene_extent};
            entity->world_half_extents = entity->local_half_extents;
            rl_scene_entity_bounds_changed(entity);
            rl_scene_entity_set_render_layer(entity, k_ui_scene_layer);
            return entity;
        }
    }
    return nullptr;
}

}  // namespace

// ---- render thread ----

void render_thread_init()
{
    rl_initialize_thread();
    frame_render_thread_set_running(true);
}

void render_thread_shutdown()
{
    frame_render_thread_set_running(false);
    rl_shutdown_thread();
    os_window_thread_exit();
}

void render_frame_begin(bool world)
{
    frame_step("render_frame_begin");
    rl_generic_renderer* const renderer = rl_generic_renderer_get();
    if (renderer == nullptr) {
        return;
    }
    renderer->begin_frame();
    const uint8_t aa = render_get_aa_level();
    if (rl_state_manager* const manager = rl_get_state_manager(); manager != nullptr && manager->window_context) {
        manager->window_context->aa_level = aa;
    }
    render_shadow_map_size_update();
    scene_parameter_block& block = game_scene_block();
    rl_camera* const camera = game_scene_render_camera();
    if (world && camera != nullptr) {
        if (rl_state_manager* const manager = rl_get_state_manager()) {
            manager->set_camera_offset(camera->transform.pos);
        }
        rl_camera_update_matrices(camera);
        if (rl_scene_renderer* const scene_renderer = frame_scene_renderer()) {
            scene_renderer->set_view_camera(camera);
        }
    }
    if (rl_gpu_vis_readback_pending()) {
        rl_gpu_vis_readback();
    }
    scene_renderer_set_aa_mode(aa != 0 ? 1 : 0);
    block.motion_blur_on = render_get_motion_blur() ? 1 : 0;
}

void render_frame_draw(bool world)
{
    frame_step("render_frame_draw");
    particles_render_thread_step();
    player_render_thread_step();
    if (world) {
        tod_dynamic_water_prepare();
        rl_state_manager* const manager = rl_get_state_manager();
        if (manager != nullptr && render_target_width(RL_RENDER_TARGET_WATER) > 0) {
            const rl_target_binding saved = rl_state_manager_get_targets(manager);
            const rl_rect viewport = rl_state_manager_get_viewport_rect(manager);
            render_target_bind(RL_RENDER_TARGET_WATER);
            const uint8_t transparent[4] = {0, 0, 0, 0};
            rl_primitive_renderer_clear(transparent, RL_PRIMITIVE_CLEAR_COLOR);
            tod_dynamic_water_draw();
            rl_state_manager_set_render_targets(manager, saved);
            manager->set_viewport(viewport);
        }
        water_physics_render_step();
        tod_dynamic_water_finish();
    }
    if (!g_skip_compose.exchange(false)) {
        render_frame_compose(world);
    }
    if (world) {
        vehicle_deformation_render_step();
    }
}

void render_frame_compose(bool world)
{
    frame_step("render_frame_compose");
    rl_generic_renderer* const renderer = rl_generic_renderer_get();
    rl_camera* const camera = game_scene_render_camera();
    if (camera != nullptr) {
        rl_camera_update_matrices(camera);
    }
    // The intermediate image starts from the renderer's clear colour; with
    // the world the scene renderer draws over it (its world draw adds
    // nothing yet). Without the world nothing draws into it and the final
    // pass takes its colour as it is, so the target is left alone: the
    // output's clear takes over the depth and stencil it would have cleared.
    const bool intermediate = renderer != nullptr && world;
    if (renderer != nullptr) {
        std::copy(renderer->clear_color, renderer->clear_color + 4, g_intermediate_color);
    }
    if (intermediate) {
        frame_bind_colour(RL_RENDER_TEXTURE_MAIN_HDR, -1);
        const uint8_t color[4] = {
            frame_color_byte(renderer->clear_color[2]), frame_color_byte(renderer->clear_color[1]),
            frame_color_byte(renderer->clear_color[0]), frame_color_byte(renderer->clear_color[3])};
        rl_primitive_renderer_clear(color, k_frame_clear_all);
    }
    rl_scene* const scene = game_scene_get();
    if (world && scene != nullptr) {
        rl_scene_render_frame(scene);
        if (renderer != nullptr) {
            renderer->restore_states();
        }
    }
    const bool hdr = renderer != nullptr && renderer->hdr != 0;
    const int32_t output = hdr ? RL_RENDER_TARGET_OUTPUT_HDR : RL_RENDER_TARGET_OUTPUT;
    frame_bind_colour(output, -1);
    const uint8_t transparent[4] = {0, 0, 0, 0};
    rl_primitive_renderer_clear(transparent,
                                renderer != nullptr && !intermediate ? k_frame_clear_all : k_frame_clear_output);
    if (rl_primitive_renderer* const primitives = rl_primitive_renderer::instance()) {
        primitives->replay();
    }
    scene_parameter_block& block = game_scene_block();
    const vector3 tint = block.tint;
    if (tint.x != 1.0f || tint.y != 1.0f || tint.z != 1.0f) {
        frame_step("render_frame_tint");
        const float color[4] = {tint.x, tint.y, tint.z, 1.0f};
        frame_full_screen_rect(color, k_frame_multiply_word);
        block.tint = {1.0f, 1.0f, 1.0f};
    }
    frame_final_pass(output, tint);
    if (camera != nullptr) {
        rl_camera_end_frame(camera);
    }
}

void render_end_drawing()
{
    frame_step("render_end_drawing");
    if (rl_generic_renderer* const renderer = rl_generic_renderer_get()) {
        renderer->bind_back_buffer();
    }
}

void render_frame_end()
{
    frame_step("render_frame_end");
    if (rl_generic_renderer* const renderer = rl_generic_renderer_get()) {
        renderer->end_frame();
    }
    game_dynamic_buffers_reset();
}

void render_frame_skip_compose_once()
{
    g_skip_compose.store(true);
}

void render_unbind_streams()
{
    rl_state_manager* const manager = rl_get_state_manager();
    for (int32_t i = 0; manager != nullptr && i < k_frame_vertex_streams; ++i) {
        rl_state_manager_set_vertex_stream(manager, i, rl_vertex_stream{nullptr, 0, 0});
    }
}

void render_clear_black()
{
    const uint8_t black[4] = {0, 0, 0, 255};
    rl_primitive_renderer_clear(black, k_frame_clear_all);
}

void render_clear_transparent()
{
    const uint8_t transparent[4] = {0, 0, 0, 0};
    rl_primitive_renderer_clear(transparent, RL_PRIMITIVE_CLEAR_STENCIL);
}

void render_noop_hook()
{
    if (rl_generic_renderer* const renderer = rl_generic_renderer_get()) {
        renderer->frame_hook();
    }
}

void render_pass_begin()
{
    if (rl_state_manager* const manager = rl_get_state_manager()) {
        rl_state_manager_push_snapshot(manager);
    }
}

void render_pass_end()
{
    if (rl_state_manager* const manager = rl_get_state_manager()) {
        rl_state_manager_pop_snapshot(manager);
    }
}

void render_set_scissor_rect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool clamp)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return;
    }
    if (clamp) {
        int32_t width = 0;
        int32_t height = 0;
        if (manager->window_context != nullptr) {
            width = manager->window_context->width;
            height = manager->window_context->height;
        }
        left = std::clamp(left, 0, width);
        right = std::clamp(right, 0, width);
        top = std::clamp(top, 0, height);
        bottom = std::clamp(bottom, 0, height);
    }
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    manager->set_scissor_rect(rl_rect{left, top, right, bottom});
}

void render_get_scissor_rect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    const rl_state_manager* const manager = rl_get_state_manager();
    const rl_rect rect = manager != nullptr ? rl_state_manager_get_scissor_rect(manager) : rl_rect{0, 0, 0, 0};
    *left = rect.x0;
    *top = rect.y0;
    *right = rect.x1;
    *bottom = rect.y1;
}

// ---- main thread ----

void scene_ops_defer()
{
    if (!rl_scene_ops_deferred()) {
        rl_scene_ops_begin_deferral();
    }
}

void scene_ops_flush()
{
    if (rl_scene_ops_deferred()) {
        rl_scene_ops_flush();
    }
}

void scene_ops_set_main_thread()
{
    g_main_thread.store(std::this_thread::get_id());
}

void scene_ops_overflow_handler(uint32_t, void*)
{
    // On the render thread the wait would wait for itself; the queue does
    // not defer there anyway.
    const std::thread::id main = g_main_thread.load();
    if (main != std::thread::id{} && main != std::this_thread::get_id()) {
        debug_error(false, "render", "the scene-operation overflow handler ran off the main thread");
        return;
    }
    frame_step("scene_ops_overflow");
    render_wait_idle(false);
    scene_ops_flush();
}

void ui_scene_pass_enable(bool on)
{
    g_ui_switch = on;
    game_scene_block().ui_scene_switch = on ? 1 : 0;
    if (g_ui_instance != nullptr) {
        renderable_release(g_ui_instance);
        g_ui_instance = nullptr;
    }
    if (on) {
        g_ui_instance = ui_scene_make();
    }
}

bool ui_scene_pass_enabled()
{
    return g_ui_switch;
}

bool ui_scene_pass_has_instance()
{
    return g_ui_instance != nullptr;
}

rl_mesh_instance* game_mesh_instance_alloc()
{
    return rl_mesh_instance_alloc();
}

void renderable_release(rl_renderable_instance* instance)
{
    if (instance == nullptr) {
        return;
    }
    if (rl_scene_ops_deferred()) {
        rl_scene_op_queue(RL_SCENE_OP_RELEASE_OBJECT, instance);
    } else {
        instance->release();
    }
}
