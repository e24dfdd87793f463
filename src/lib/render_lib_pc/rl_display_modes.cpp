#include "lib/render_lib_pc/rl_display_modes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lib/jolib/util/strings/string_util.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "lib/render_lib_pc/rl_gpu_vendor.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"

namespace {

rl_output_table g_outputs;

constexpr float k_aspect_tolerance = 0.01f;
constexpr int64_t k_target_area = 1280 * 720;
constexpr int64_t k_best_score_start = 100000000;

struct aspect_preset {
    float aspect;
    uint32_t width, height;
};
constexpr aspect_preset k_presets[] = {
    {1.7777778f, 1280, 720}, {1.3333334f, 1024, 768}, {1.6f, 1280, 800}, {1.25f, 1280, 1024}};

double refresh_of(const rl_display_mode& mode)
{
    return mode.refresh_denominator != 0 ? double(mode.refresh_numerator) / double(mode.refresh_denominator) : 0.0;
}

bool near_aspect(float a, float b)
{
    return std::fabs(a - b) <= k_aspect_tolerance;
}

}  // namespace

const rl_output_table& rl_get_outputs()
{
    return g_outputs;
}

void rl_outputs_clear()
{
    g_outputs.count = 0;
    g_outputs.mode_total = 0;
}

bool rl_outputs_add(const char* device_name, const rl_output_rect& desktop, gpu::HMONITOR monitor, uint8_t hdr_capable,
                    const rl_display_mode* modes, int32_t mode_count)
{
    if (g_outputs.count >= RL_MAX_OUTPUTS) {
        return false;
    }
    rl_output& output = g_outputs.outputs[g_outputs.count++];
    output.desktop = desktop;
    output.monitor = monitor;
    output.hdr_capable = hdr_capable;
    safe_strncpy(output.device_name, device_name != nullptr ? device_name : "", sizeof output.device_name);
    output.modes = &g_outputs.modes[g_outputs.mode_total];
    const int32_t room = RL_MAX_DISPLAY_MODES - g_outputs.mode_total;
    output.mode_count = mode_count < room ? mode_count : room;
    std::memcpy(output.modes, modes, sizeof(rl_display_mode) * size_t(output.mode_count > 0 ? output.mode_count : 0));
    g_outputs.mode_total += output.mode_count;
    return true;
}

const rl_output* rl_output_get(int32_t output)
{
    return output >= 0 && output < g_outputs.count ? &g_outputs.outputs[output] : nullptr;
}

bool rl_is_full_screen()
{
    const rl_generic_renderer* const renderer = rl_generic_renderer_get();
    bool full = false;
    if (renderer != nullptr && renderer->swap_chain != nullptr) {
        renderer->swap_chain->GetFullscreenState(&full, nullptr);
    }
    return full;
}

void rl_leave_full_screen()
{
    const rl_generic_renderer* const renderer = rl_generic_renderer_get();
    if (renderer != nullptr && renderer->swap_chain != nullptr) {
        renderer->swap_chain->SetFullscreenState(false, nullptr);
    }
}

bool rl_back_buffer_size(int32_t* width, int32_t* height)
{
    const rl_generic_renderer* const renderer = rl_generic_renderer_get();
    const int32_t w = renderer != nullptr ? renderer->back_buffer_width.load() : 0;
    const int32_t h = renderer != nullptr ? renderer->back_buffer_height.load() : 0;
    if (w == 0 || h == 0) {
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

int32_t rl_generic_renderer::get_output_count()
{
    return g_outputs.count;
}

int32_t rl_generic_renderer::get_mode_count(int32_t output)
{
    const rl_output* const o = rl_output_get(output);
    return o != nullptr ? o->mode_count : 0;
}

void rl_generic_renderer::get_output_rect(int32_t output, rl_output_rect* out)
{
    if (const rl_output* const o = rl_output_get(output)) {
        *out = o->desktop;
    }
}

void rl_generic_renderer::get_display_mode(int32_t output, int32_t index, rl_display_mode* out)
{
    const rl_output* const o = rl_output_get(output);
    if (o != nullptr && index >= 0 && index < o->mode_count) {
        *out = o->modes[index];
    }
}

void rl_generic_renderer::get_current_display_mode(int32_t* output, int32_t* index, uint8_t* full_screen_out,
                                                   uint8_t* second_display_out)
{
    *output = output_index;
    *index = display_mode_index;
    *full_screen_out = full_screen;
    *second_display_out = second_display;
}

int32_t rl_generic_renderer::choose_display_mode(int32_t output, gpu::HMONITOR monitor_handle,
                                                 const rl_display_mode& requested)
{
    const int32_t found = find_closest_display_mode(output, requested);
    if (found >= 0) {
        return found;
    }
    gpu::Rect full{};
    if (factory == nullptr || gpu::FAILED(factory->GetMonitorInfo(monitor_handle, &full))) {
        full = {};
    }
    const int32_t w = full.right - full.left;
    const int32_t h = full.bottom - full.top;
    const float aspect = h > 0 ? float(w) / float(h) : 0.0f;
    rl_display_mode preset{uint32_t(w > 0 ? w : 0), uint32_t(h > 0 ? h : 0), 60, 1};
    for (const aspect_preset& p : k_presets) {
        if (near_aspect(aspect, p.aspect)) {
            preset.width = p.width;
            preset.height = p.height;
            break;
        }
    }
    const int32_t from_preset = find_closest_display_mode(output, preset);
    if (from_preset >= 0) {
        return from_preset;
    }
    int64_t best_score = k_best_score_start;
    double best_refresh = 0.0;
    int32_t best = -1;
    for (int32_t i = 0; i < get_mode_count(output); ++i) {
        rl_display_mode mode{};
        get_display_mode(output, i, &mode);
        if (mode.height == 0 || !near_aspect(float(mode.width) / float(mode.height), aspect)) {
            continue;
        }
        const int64_t score = std::llabs(int64_t(mode.width) * int64_t(mode.height) - k_target_area);
        if (score < best_score || (score == best_score && best >= 0 && refresh_of(mode) > best_refresh)) {
            best_score = score;
            best_refresh = refresh_of(mode);
            best = i;
        }
    }
    return best >= 0 ? best : 0;
}

int32_t rl_generic_renderer::choose_display_mode_for_output(int32_t output, const rl_display_mode& requested)
{
    const rl_output* const o = rl_output_get(output);
    return choose_display_mode(output, o != nullptr ? o->monitor : 0, requested);
}

bool rl_generic_renderer::set_display_mode(int32_t output, int32_t index, uint8_t full_screen_wanted,
                                           uint8_t second_display_wanted)
{
    output_index = output;
    display_mode_index = index;
    full_screen = full_screen_wanted;
    second_display = second_display_wanted;
    const rl_output* const chosen = rl_output_get(output);
    monitor = chosen != nullptr ? chosen->monitor : 0;
    // The window layer shows and activates its window itself.

    // No targets stay bound while the views they name go.
    if (immediate_context != nullptr) {
        immediate_context->OMSetRenderTargets(0, nullptr, nullptr);
    }
    if (rl_is_full_screen()) {
        rl_leave_full_screen();
    }
    // (A scene renderer's window-sized resources are released here once
    // scenes have one.)
    if (texture_manager != nullptr) {
        rl_render_texture_manager_release_window_targets(rl_render_texture_manager_get(), main_window_context);
        rl_render_texture_manager_release_sized_targets(rl_render_texture_manager_get());
    }
    if (main_window_context != nullptr) {
        context_width = main_window_context->width;
        context_height = main_window_context->height;
        context_scale = main_window_context->pixel_scale;
        main_window_context->release();
        main_window_context = nullptr;
    }
    if (factory != nullptr) {
        factory->MakeWindowAssociation(window, 0);
    }
    release_swap_chain();

    rl_display_mode mode{uint32_t(context_width), uint32_t(context_height), 60, 1};
    get_display_mode(output, index, &mode);
    hdr = rl_hdr_output_wanted(full_screen != 0, chosen != nullptr ? chosen->device_name : "") ? 1 : 0;
    if (rl_vendor_api* api = rl_vendor_api_get()) {
        api->set_display_hdr(chosen != nullptr ? chosen->device_name : "", hdr != 0);
    }
    if (!create_swap_chain(int32_t(mode.width), int32_t(mode.height),
                           {mode.refresh_numerator, mode.refresh_denominator})) {
        release_swap_chain();
        return false;
    }

    // The new context becomes the thread's before the window-sized targets
    // are made at its size, and takes the main depth target when it binds.
    main_window_context = rl_generic_window_context_create(context_width, context_height, context_scale);
    if (main_window_context == nullptr) {
        return false;
    }
    rl_state_manager_set_window_context(rl_get_state_manager(), main_window_context);
    if (!rl_render_texture_manager_recreate_sized_targets(rl_render_texture_manager_get()) ||
        !main_window_context->bind_to_window(window, RL_WINDOW_MAIN)) {
        return false;
    }
    if (immediate_context != nullptr) {
        gpu::RenderTargetView* const target = back_buffer_view;
        immediate_context->OMSetRenderTargets(1, &target, rl_window_context_depth_view(main_window_context));
    }
    return true;
}
