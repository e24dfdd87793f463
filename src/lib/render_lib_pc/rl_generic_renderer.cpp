#include "lib/render_lib_pc/rl_generic_renderer.h"

#include <atomic>

#include "lib/jolib/util/time/os_timer.h"
#include "lib/render_lib/rl_dyn_texture.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_shadow_system.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_vertex_format_library.h"
#include "lib/render_lib/rl_window_context.h"
#include "lib/render_lib_pc/rl_capture_sinks.h"
#include "lib/render_lib_pc/rl_device_resources.h"
#include "lib/render_lib_pc/rl_display_modes.h"
#include "lib/render_lib_pc/rl_display_settings.h"
#include "lib/render_lib_pc/rl_generic_dyn_texture.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "lib/render_lib_pc/rl_gpu_vendor.h"
#include "lib/render_lib_pc/rl_query_pool.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_samplers.h"
#include "lib/render_lib_pc/rl_state_objects.h"
#if defined(SKYLINE_GPU_GL)
#include "platform/gpu/gpu_gl.h"
#endif

namespace {

std::atomic<gpu::Platform*> g_platform{nullptr};
std::atomic<gpu::Device*> g_device{nullptr};
std::atomic<gpu::DeviceContext*> g_immediate_context{nullptr};
rl_live_counter g_renderers;
std::atomic<bool> g_targets_changed{false};

// The shared targets whose size or sample count follows the anti-aliasing
// level, in the order they are made again.
constexpr int32_t k_aa_targets[] = {49, 50, 47, 48};

constexpr uint32_t k_feature_levels[] = {gpu::D3D_FEATURE_LEVEL_11_1, gpu::D3D_FEATURE_LEVEL_11_0};
constexpr uint32_t k_frame_latency = 2;
constexpr int32_t k_read_delay_several_gpus = 2;
constexpr gpu::Rational k_preferred_refresh = {60, 1};
constexpr uint32_t k_clear_color = 0x1;
constexpr uint32_t k_clear_all = 0x7;
constexpr uint32_t k_dynamic_align = 16;
constexpr uint32_t k_all_state_groups = 255;
constexpr uint64_t k_microseconds = 1000000;
// The view cache (state-manager setting a) caches texture views per id.
constexpr uint8_t k_view_cache_off = 0;

// The thread's window context as the device side knows it (null without).
rl_generic_window_context* thread_window_context(rl_state_manager* manager)
{
    return manager != nullptr ? static_cast<rl_generic_window_context*>(manager->window_context) : nullptr;
}

// The back buffer and main depth of the thread's window context, else the
// renderer's own.
void bind_back_buffer_and_depth(rl_generic_renderer* renderer, rl_state_manager* manager)
{
    rl_generic_window_context* context = thread_window_context(manager);
    if (context == nullptr) {
        context = renderer->main_window_context;
    }
    rl_target_binding binding = {};
    binding.colors[0] = context != nullptr && context->back_buffer_view != nullptr ? context->back_buffer_view
                                                                                   : renderer->back_buffer_view;
    binding.depth = context != nullptr ? rl_window_context_depth_view(context) : nullptr;
    rl_state_manager_set_render_targets(manager, binding);
}

// Sets the topology when it differs from the last one set.
void set_topology(rl_generic_renderer* renderer, gpu::DeviceContext* context, uint32_t topology)
{
    if (renderer->current_topology != topology) {
        context->IASetPrimitiveTopology(topology);
        renderer->current_topology = topology;
    }
}

// The context to draw on after committing the pending state; null when
// the commit fails or nothing can draw.
gpu::DeviceContext* commit_for_draw(rl_generic_renderer** renderer)
{
    rl_state_manager* const manager = rl_get_state_manager();
    *renderer = rl_generic_renderer_get();
    if (manager == nullptr || *renderer == nullptr || !rl_state_manager_flush(manager)) {
        return nullptr;
    }
    return rl_state_manager_device_context(manager);
}

// The platform handed in, else the game's window platform made now and
// kept by the renderer.
gpu::Platform* platform_for(rl_generic_renderer* renderer)
{
    if (gpu::Platform* const given = g_platform.load()) {
        return given;
    }
#if defined(SKYLINE_GPU_GL)
    if (renderer->own_platform == nullptr) {
        renderer->own_platform = gpu::create_window_platform();
    }
#endif
    return renderer->own_platform.get();
}

// The platform's window for the swap chain: the main window handed in on
// platforms that present into it, a window the platform made itself, or
// none when headless. False when a main window is needed and none was given.
bool take_window(gpu::Platform& platform, const rl_init_settings& settings, gpu::HWND* window)
{
    if (platform.uses_main_window()) {
        *window = settings.window;
        return *window != nullptr;
    }
#if defined(SKYLINE_GPU_GL)
    *window = gpu::platform_window(platform);
#else
    *window = nullptr;
#endif
    return true;
}

}  // namespace

void rl_gpu_platform_set(gpu::Platform* platform)
{
    g_platform.store(platform);
}

gpu::Platform* rl_gpu_platform_get()
{
    if (gpu::Platform* const given = g_platform.load()) {
        return given;
    }
    rl_generic_renderer* const renderer = rl_generic_renderer_get();
    return renderer != nullptr ? renderer->own_platform.get() : nullptr;
}

rl_generic_renderer::rl_generic_renderer() = default;

rl_generic_renderer::~rl_generic_renderer()
{
    rl_query_pool_destroy();
    rl_state_objects_release_all();
    if (main_window_context != nullptr) {
        main_window_context->release();
        main_window_context = nullptr;
    }
    if (texture_manager != nullptr) {
        rl_render_texture_manager_release_shared_targets(rl_render_texture_manager_get());
    }
    rl_dyn_texture_registry_destroy();
    rl_capture_sinks_clear();
    rl_samplers_release();
    rl_constant_ring_release(&constant_ring);
    for (gpu::Buffer*& buffer : dynamic_vertex_buffers) {
        com_release(&buffer);
    }
    rl_resource_manager_shutdown();
    rl_resource_manager_set_device(nullptr, nullptr);
    release_swap_chain();
    if (immediate_context != nullptr) {
        immediate_context->ClearState();
        immediate_context->Flush();
    }
    g_immediate_context.store(nullptr);
    g_device.store(nullptr);
    com_release(&immediate_context);
    com_release(&device);
    com_release(&adapter);
    com_release(&factory);
}

void rl_generic_renderer::release()
{
    g_renderers.count_out();
    rl_destroy_and_free(this);
}

bool rl_generic_renderer::initialise(const rl_init_settings& settings)
{
    rl_vendor_api_select();
    int32_t width = 0;
    int32_t height = 0;
    float scale = 1.0f;
    rl_profile_begin("RL: create d3d device");
    const bool created = create_device(settings, &width, &height, &scale);
    rl_profile_end();
    if (!created) {
        return false;
    }
    rl_profile_begin("RL: initialize thread");
    rl_initialize_thread();
    rl_profile_end();

    rl_profile_begin("RL: init d3d mempool");
    context_width = width;
    context_height = height;
    context_scale = scale;
    main_window_context = rl_generic_window_context_create(width, height, scale);
    // The base initialise and the window-sized targets size themselves by
    // the thread's window context.
    rl_state_manager_set_window_context(rl_get_state_manager(), main_window_context);
    bool made = main_window_context != nullptr && rl_query_pool_create();
    made = rl_samplers_build(rl_display_settings_get().aniso_level) && made;
    made = rl_constant_ring_init(&constant_ring) && made;
    rl_init_settings sized = settings;
    sized.width = uint32_t(width);
    sized.height = uint32_t(height);
    made = rl_renderer::initialise(sized) && made;
    for (gpu::Buffer*& buffer : dynamic_vertex_buffers) {
        made = rl_create_vertex_buffer(&buffer, RL_DYNAMIC_VERTEX_BUFFER_BYTES, nullptr, true) && made;
    }
    if (rl_vertex_format_library* formats = rl_vertex_format_library::instance()) {
        formats->reset();
    }
    made = rl_resource_manager_init(settings.general_allocator != nullptr ? settings.general_allocator
                                                                          : settings.allocator) &&
           made;
    rl_profile_end();

    // The shared window-sized targets (the main depth target) need the
    // resource pools, so they are made here, before the bind takes them.
    made = made && rl_render_texture_manager_recreate_sized_targets(rl_render_texture_manager_get()) &&
           main_window_context->bind_to_window(window, RL_WINDOW_MAIN);
    if (!made) {
        ready = 0;
    }
    return made;
}

bool rl_generic_renderer::create_device(const rl_init_settings& settings, int32_t* width, int32_t* height, float* scale)
{
    *width = int32_t(settings.width);
    *height = int32_t(settings.height);
    gpu::Rational refresh = k_preferred_refresh;
    *scale = 1.0f;

    gpu::Platform* const platform = platform_for(this);
    if (platform == nullptr || gpu::FAILED(gpu::CreateDXGIFactory(*platform, &factory)) ||
        gpu::FAILED(factory->EnumAdapters(0, &adapter))) {
        return false;
    }
    gpu::AdapterDesc adapter_desc{};
    if (gpu::FAILED(adapter->GetDesc(&adapter_desc))) {
        return false;
    }
    adapter_description = rl_adapter_description_store(adapter_desc.description);
    if (!list_outputs()) {
        return false;
    }
    const rl_output_table& outputs = rl_get_outputs();
    output_index = settings.output_index < outputs.count ? settings.output_index : 0;
    monitor = outputs.count > 0 ? outputs.outputs[output_index].monitor : 0;

    if (rl_display_settings_get().verify_resolution != 0) {
        const int32_t index = choose_display_mode(output_index, monitor, {uint32_t(*width), uint32_t(*height), 60, 1});
        rl_display_mode mode{uint32_t(*width), uint32_t(*height), refresh.numerator, refresh.denominator};
        get_display_mode(output_index, index, &mode);
        *width = int32_t(mode.width);
        *height = int32_t(mode.height);
        refresh = {mode.refresh_numerator, mode.refresh_denominator};
    }
    gpu::Rect full{};
    if (settings.borderless != 0 && settings.full_screen == 0 &&
        gpu::SUCCEEDED(factory->GetMonitorInfo(monitor, &full))) {
        *width = full.right - full.left;
        *height = full.bottom - full.top;
    }
    if (!take_window(*platform, settings, &window)) {
        return false;
    }

    if (gpu::FAILED(
            gpu::D3D11CreateDevice(adapter, 0, k_feature_levels, 2, &device, &feature_level, &immediate_context))) {
        return false;
    }
    device->SetMaximumFrameLatency(k_frame_latency);
    g_device.store(device);
    g_immediate_context.store(immediate_context);
    rl_resource_manager_set_device(device, immediate_context);
    // Some backends name their adapter only once a device exists.
    if (adapter_description[0] == '\0' && gpu::SUCCEEDED(adapter->GetDesc(&adapter_desc))) {
        adapter_description = rl_adapter_description_store(adapter_desc.description);
    }
    if (!supports_feature_level(0)) {
        return false;
    }

    const char* const output_name = outputs.count > 0 ? outputs.outputs[output_index].device_name : "";
    hdr = rl_hdr_output_wanted(settings.full_screen != 0, output_name) ? 1 : 0;
    if (rl_vendor_api* api = rl_vendor_api_get()) {
        api->set_display_hdr(output_name, hdr != 0);
    }
    full_screen = settings.full_screen;
    second_display = settings.second_display;
    if (!create_swap_chain(*width, *height, refresh)) {
        return false;
    }
    display_mode_index = find_closest_display_mode(output_index, {uint32_t(*width), uint32_t(*height), 60, 1});
    com_release(&adapter);
    set_gpu_count(1);
    if (rl_gpu_vendor_from_name(adapter_description) == RL_GPU_VENDOR_AMD) {
        flush_each_frame = 0;
    }
    return true;
}

bool rl_generic_renderer::list_outputs()
{
    rl_outputs_clear();
    for (uint32_t i = 0; i < RL_MAX_OUTPUTS; ++i) {
        gpu::Output* output = nullptr;
        const gpu::HRESULT found = adapter->EnumOutputs(i, &output);
        if (found == gpu::DXGI_ERROR_NOT_FOUND) {
            return true;
        }
        if (gpu::FAILED(found)) {
            return false;
        }
        uint32_t count = 0;
        gpu::OutputDesc desc{};
        bool ok = gpu::SUCCEEDED(output->GetDisplayModeList(gpu::DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, nullptr));
        std::unique_ptr<gpu::ModeDesc[]> modes(new gpu::ModeDesc[count > 0 ? count : 1]);
        ok = ok && gpu::SUCCEEDED(output->GetDisplayModeList(gpu::DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, modes.get()));
        ok = ok && gpu::SUCCEEDED(output->GetDesc(&desc));
        output->Release();
        if (!ok) {
            return false;
        }
        std::unique_ptr<rl_display_mode[]> list(new rl_display_mode[count > 0 ? count : 1]);
        for (uint32_t m = 0; m < count; ++m) {
            list[m] = {modes[m].width, modes[m].height, modes[m].refresh_rate.numerator,
                       modes[m].refresh_rate.denominator};
        }
        const gpu::Rect& r = desc.desktop_coordinates;
        rl_outputs_add(desc.device_name, {r.left, r.top, r.right, r.bottom}, desc.monitor,
                       rl_output_supports_hdr(desc.device_name) ? 1 : 0, list.get(), int32_t(count));
    }
    return true;
}

bool rl_generic_renderer::create_swap_chain(int32_t width, int32_t height, const gpu::Rational& refresh)
{
    gpu::SwapChainDesc desc{};
    desc.buffer_desc.width = uint32_t(width > 1 ? width : 1);
    desc.buffer_desc.height = uint32_t(height > 1 ? height : 1);
    desc.buffer_desc.refresh_rate = full_screen != 0 ? refresh : gpu::Rational{0, 1};
    desc.buffer_desc.format = hdr != 0 ? gpu::DXGI_FORMAT_R16G16B16A16_FLOAT : gpu::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    desc.sample_count = 1;
    desc.sample_quality = 0;
    desc.buffer_usage = gpu::DXGI_USAGE_RENDER_TARGET_OUTPUT | gpu::DXGI_USAGE_BACK_BUFFER;
    desc.buffer_count = 2;
    desc.output_window = window;
    desc.windowed = true;
    desc.swap_effect = gpu::DXGI_SWAP_EFFECT_DISCARD;
    desc.flags = gpu::DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    if (factory == nullptr || device == nullptr || gpu::FAILED(factory->CreateSwapChain(device, &desc, &swap_chain))) {
        return false;
    }
    if (full_screen != 0) {
        gpu::Adapter* first = nullptr;
        gpu::Output* output = nullptr;
        if (gpu::SUCCEEDED(factory->EnumAdapters(0, &first)) &&
            gpu::SUCCEEDED(first->EnumOutputs(uint32_t(output_index), &output))) {
            swap_chain->SetFullscreenState(true, output);
        }
        com_release(&output);
        com_release(&first);
    }
    if (gpu::FAILED(factory->MakeWindowAssociation(window, gpu::DXGI_MWA_NO_WINDOW_CHANGES)) ||
        gpu::FAILED(swap_chain->GetBuffer(0, &back_buffer))) {
        return false;
    }
    gpu::Texture2DDesc buffer_desc{};
    back_buffer->GetDesc(&buffer_desc);
    back_buffer_width.store(int32_t(buffer_desc.width));
    back_buffer_height.store(int32_t(buffer_desc.height));
    gpu::ViewDesc view{};
    view.format = hdr != 0 ? gpu::DXGI_FORMAT_R16G16B16A16_FLOAT : gpu::DXGI_FORMAT_R8G8B8A8_UNORM;
    view.dimension = gpu::ViewDimension::texture2d;
    return gpu::SUCCEEDED(device->CreateRenderTargetView(back_buffer, &view, &back_buffer_view));
}

void rl_generic_renderer::release_swap_chain()
{
    back_buffer_width.store(0);
    back_buffer_height.store(0);
    com_release(&back_buffer_view);
    com_release(&back_buffer);
    com_release(&swap_chain);
}

void rl_generic_renderer::begin_frame()
{
    rl_shader_library* const library = rl_shader_library::instance();
    if (!light_volume_lookups_done && library != nullptr) {
        light_volume_lookups_done = true;
        stencil_technique = rl_shader_library_find_technique(library, "stencil_opt");
        stencil_tube_technique = rl_shader_library_find_technique(library, "stencil_tube_opt");
        stencil_cone_technique = rl_shader_library_find_technique(library, "stencil_cone_opt");
        rl_find_material_parameter(&cone_parameters_constant, stencil_cone_technique, "vertex_cone_parameters", 0);
        rl_find_material_parameter(&tube_size_constant, stencil_tube_technique, "tube_size", 0);
    }
    rl_state_manager* const manager = rl_get_state_manager();
    gpu::DeviceContext* const context = rl_state_manager_device_context(manager);
    if (manager == nullptr || context == nullptr) {
        return;
    }
    current_topology = gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    context->IASetPrimitiveTopology(current_topology);
    rl_state_manager_bind_samplers(manager);
    rl_query_poll_all();
    bind_back_buffer_and_depth(this, manager);
    rl_dyn_texture_apply_updates();
    if (gpu_count > 1) {
        clear_targets(clear_color, k_clear_all, 1.0f, 0);
    }
    rl_reset_frame_states();
}

void rl_generic_renderer::add_capture_sink(void* sink)
{
    rl_capture_sink_add(static_cast<rl_capture_sink*>(sink));
}

void rl_generic_renderer::remove_capture_sink(void* sink)
{
    rl_capture_sink_remove(static_cast<rl_capture_sink*>(sink));
}

void rl_generic_renderer::process_capture_sinks()
{
    rl_capture_sinks_process();
}

void rl_generic_renderer::bind_back_buffer()
{
    process_capture_sinks();
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return;
    }
    bind_back_buffer_and_depth(this, manager);
    const rl_window_context* const context = manager->window_context;
    if (context != nullptr) {
        manager->set_viewport({0, 0, context->width, context->height});
    }
    rl_state_manager_flush(manager);
    manager->unbind_textures();
    // The reset forgets every cached binding; the targets stay bound on the
    // device, and clears read them from the cache.
    auto* const cache = static_cast<rl_generic_state_manager*>(manager);
    const rl_target_binding targets = cache->targets;
    cache->reset();
    cache->targets = targets;
    ++frame_counter;
}

void rl_generic_renderer::end_frame()
{
    rl_constant_ring_next_frame(&constant_ring);
    // A buffer is written again only two frames later, when the GPU is done
    // reading it.
    dynamic_vertex_index = (dynamic_vertex_index + 1) % RL_DYNAMIC_VERTEX_BUFFERS;
    dynamic_vertex_offset.store(0, std::memory_order_relaxed);
    rl_state_manager* const manager = rl_get_state_manager();
    gpu::DeviceContext* const context = rl_state_manager_device_context(manager);
    if (flush_each_frame != 0 && context != nullptr) {
        context->Flush();
    }
    const uint64_t before = os_timer_get(k_microseconds);
    rl_window_context* const target = manager != nullptr ? manager->window_context : nullptr;
    if (target != nullptr) {
        target->present();
    } else if (main_window_context != nullptr) {
        main_window_context->present();
    }
    if (manager != nullptr) {
        rl_state_stacks_init(&static_cast<rl_generic_state_manager*>(manager)->stacks);
    }
    const uint64_t after = os_timer_get(k_microseconds);
    rl_renderer_metrics_frame_times(float(after - before) / 1000.0f, 0.0f);
}

void rl_generic_renderer::push_uncached_views()
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || uncached_views_depth++ != 0) {
        return;
    }
    begin_mask_mode(-1);
    saved_view_cache_flag = manager->setting_a;
    manager->set_setting_a(k_view_cache_off);
}

void rl_generic_renderer::pop_uncached_views()
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || uncached_views_depth <= 0 || --uncached_views_depth != 0) {
        return;
    }
    end_mask_mode();
    manager->set_setting_a(saved_view_cache_flag);
}

void rl_generic_renderer::clear_targets(const float color[4], uint32_t flags, float depth, uint8_t stencil)
{
    rl_state_manager* const manager = rl_get_state_manager();
    gpu::DeviceContext* const context = rl_state_manager_device_context(manager);
    if (context == nullptr) {
        return;
    }
    const rl_target_binding targets = rl_state_manager_get_targets(manager);
    if ((flags & k_clear_color) != 0) {
        for (gpu::RenderTargetView* const view : targets.colors) {
            if (view != nullptr) {
                context->ClearRenderTargetView(view, color);
            }
        }
    }
    const uint32_t depth_flags = (flags >> 1) & 3;
    if (depth_flags != 0 && targets.depth != nullptr) {
        context->ClearDepthStencilView(targets.depth, depth_flags, depth, stencil);
    }
}

void rl_generic_renderer::clear_targets_packed(uint32_t color, uint32_t flags, float depth, uint8_t stencil)
{
    const float rgba[4] = {float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                           float(color & 0xFF) / 255.0f, float((color >> 24) & 0xFF) / 255.0f};
    clear_targets(rgba, flags, depth, stencil);
}

void rl_generic_renderer::set_aa_level(int32_t level)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr && manager->window_context != nullptr) {
        manager->window_context->aa_level = level;
        manager->window_context->aa_level_copy = level;
    }
    for (const int32_t target : k_aa_targets) {
        rl_render_texture_manager_recreate_target(target);
    }
    rl_light_resources_refresh(0);
    rl_light_resources_refresh(1);
    rl_shadow_system_recreate_resources();
    g_targets_changed.store(true, std::memory_order_release);
}

bool rl_renderer_take_targets_changed()
{
    return g_targets_changed.exchange(false, std::memory_order_acq_rel);
}

void rl_generic_renderer::restore_states()
{
    rl_state_manager_pop_states(rl_get_state_manager(), k_all_state_groups, 0);
}

void rl_generic_renderer::begin_mask_mode(int32_t mask)
{
    rl_renderer_begin_mode(rl_render_mode::mask, mask);
}

void rl_generic_renderer::end_mask_mode()
{
    rl_renderer_end_mode(rl_render_mode::mask);
}

void rl_generic_renderer::begin_full_mode()
{
    rl_renderer_begin_mode(rl_render_mode::full, -1);
}

void rl_generic_renderer::end_full_mode()
{
    rl_renderer_end_mode(rl_render_mode::full);
}

void rl_generic_renderer::begin_simple_mode()
{
    rl_renderer_begin_mode(rl_render_mode::simple, -1);
}

void rl_generic_renderer::end_simple_mode()
{
    rl_renderer_end_mode(rl_render_mode::simple);
}

uint8_t rl_generic_renderer::gpu_tier()
{
    return adapter_description != nullptr && adapter_description[0] != '\0' ? rl_gpu_tier_from_name(adapter_description)
                                                                            : 2;
}

bool rl_generic_renderer::supports_feature_level(int32_t level)
{
    const uint32_t needed = level >= 2 ? gpu::D3D_FEATURE_LEVEL_11_0 : gpu::D3D_FEATURE_LEVEL_10_0;
    return feature_level >= needed;
}

void rl_generic_renderer::set_gpu_count(int32_t count)
{
    if (count < 2) {
        rl_query_set_read_delay(0);
        return;
    }
    rl_query_set_read_delay(k_read_delay_several_gpus);
    gpu_count = count;
}

rl_generic_renderer* rl_generic_renderer_create()
{
    rl_generic_renderer* const renderer = rl_singleton_create<rl_generic_renderer>(8);
    if (renderer != nullptr) {
        g_renderers.count_in();
    }
    return renderer;
}

rl_generic_renderer* rl_generic_renderer_get()
{
    return static_cast<rl_generic_renderer*>(rl_renderer::instance());
}

gpu::Device* rl_get_device()
{
    return g_device.load();
}

gpu::DeviceContext* rl_get_immediate_context()
{
    return g_immediate_context.load();
}

void rl_device_acquire_immediate_context()
{
    if (gpu::DeviceContext* const context = g_immediate_context.load()) {
        context->Acquire();
    }
}

void rl_device_release_immediate_context()
{
    if (gpu::DeviceContext* const context = g_immediate_context.load()) {
        context->ReleaseOwnership();
    }
}

bool rl_main_swap_chain_ready()
{
    const rl_generic_renderer* const renderer = rl_generic_renderer_get();
    return renderer != nullptr && renderer->swap_chain != nullptr && renderer->main_window_context != nullptr;
}

bool rl_draw_primitives(uint32_t topology, uint32_t first_vertex, uint32_t vertex_count)
{
    rl_generic_renderer* renderer = nullptr;
    gpu::DeviceContext* const context = commit_for_draw(&renderer);
    if (context == nullptr) {
        return false;
    }
    set_topology(renderer, context, topology);
    context->Draw(vertex_count, first_vertex);
    rl_renderer_metrics_count_draw();
    return true;
}

bool rl_draw_indexed(uint32_t topology, uint32_t index_count, uint32_t first_index, int32_t base_vertex)
{
    rl_generic_renderer* renderer = nullptr;
    gpu::DeviceContext* const context = commit_for_draw(&renderer);
    if (context == nullptr) {
        return false;
    }
    set_topology(renderer, context, topology);
    context->DrawIndexed(index_count, first_index, base_vertex);
    rl_renderer_metrics_count_draw();
    return true;
}

bool rl_draw_indexed_instanced(uint32_t topology, uint32_t index_count, uint32_t instance_count, uint32_t first_index,
                               int32_t base_vertex, uint32_t first_instance)
{
    rl_generic_renderer* renderer = nullptr;
    gpu::DeviceContext* const context = commit_for_draw(&renderer);
    if (context == nullptr) {
        return false;
    }
    set_topology(renderer, context, topology);
    context->DrawIndexedInstanced(index_count, instance_count, first_index, base_vertex, first_instance);
    rl_renderer_metrics_count_draw();
    return true;
}

uint8_t* rl_renderer_map_dynamic_buffer(int32_t bytes, int32_t* offset)
{
    *offset = -1;
    rl_generic_renderer* const renderer = rl_generic_renderer_get();
    gpu::Buffer* const buffer = rl_renderer_dynamic_buffer();
    gpu::DeviceContext* const context = rl_get_immediate_context();
    if (renderer == nullptr || buffer == nullptr || context == nullptr || bytes < 0 ||
        uint32_t(bytes) > RL_DYNAMIC_VERTEX_BUFFER_BYTES) {
        return nullptr;
    }
    const uint32_t size = (uint32_t(bytes) + k_dynamic_align - 1) & ~(k_dynamic_align - 1);
    const uint64_t start = renderer->dynamic_vertex_offset.fetch_add(size, std::memory_order_relaxed);
    if (start + size > RL_DYNAMIC_VERTEX_BUFFER_BYTES) {
        return nullptr;
    }
    gpu::MappedSubresource mapped = {};
    if (gpu::FAILED(context->Map(buffer, 0, gpu::D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped)) || mapped.data == nullptr) {
        return nullptr;
    }
    *offset = int32_t(start);
    return static_cast<uint8_t*>(mapped.data) + start;
}

void rl_renderer_unmap_dynamic_buffer()
{
    gpu::Buffer* const buffer = rl_renderer_dynamic_buffer();
    gpu::DeviceContext* const context = rl_get_immediate_context();
    if (buffer != nullptr && context != nullptr) {
        context->Unmap(buffer, 0);
    }
}

gpu::Buffer* rl_renderer_dynamic_buffer()
{
    rl_generic_renderer* const renderer = rl_generic_renderer_get();
    return renderer != nullptr ? renderer->dynamic_vertex_buffers[renderer->dynamic_vertex_index] : nullptr;
}
