#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_display_modes.h"
#include "lib/render_lib_pc/rl_display_settings.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "lib/render_lib_pc/rl_gpu_vendor.h"
#include "lib/render_lib_pc/rl_query_pool.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_samplers.h"
#include "lib/render_lib_pc/rl_texture_record.h"

namespace {

using strings = std::vector<std::string>;
using null_kind = gpu::NullObjectKind;

rl_generic_renderer* renderer_object()
{
    return rl_generic_renderer_get();
}

// Sets the display settings for a test and puts the defaults back after.
struct display_settings_scope {
    explicit display_settings_scope(const rl_display_settings& settings) { rl_display_settings_set(settings); }
    ~display_settings_scope() { rl_display_settings_set({}); }
};

gpu::NullOutputConfig output(const char* name, gpu::Rect monitor, std::vector<gpu::ModeDesc> modes)
{
    gpu::NullOutputConfig o;
    o.name = name;
    o.desktop = monitor;
    o.monitor = monitor;
    o.modes = std::move(modes);
    return o;
}

// The object log folded to kinds, with runs of the same kind counted once
// (queries, samplers), so that the order of the steps reads plainly.
std::vector<std::pair<null_kind, uint32_t>> steps(const std::vector<gpu::NullObjectRecord>& log)
{
    std::vector<std::pair<null_kind, uint32_t>> out;
    for (const gpu::NullObjectRecord& r : log) {
        if (!out.empty() && out.back().first == r.kind &&
            (r.kind == null_kind::query || r.kind == null_kind::sampler_state || r.kind == null_kind::output)) {
            ++out.back().second;
            continue;
        }
        out.emplace_back(r.kind, 1);
    }
    return out;
}

TEST(renderer_device, start_up_makes_everything_in_order)
{
    rl_test_options options;
    options.config.outputs.push_back(output("second", {1920, 0, 3200, 1024}, {{1280, 1024, {75, 1}, 0}}));
    rl_test_renderer renderer(options);
    ASSERT_TRUE(rl_is_started());
    const std::vector<gpu::NullObjectRecord> log = renderer.platform.objects();
    const std::vector<std::pair<null_kind, uint32_t>> expected = {
        {null_kind::factory, 1},
        {null_kind::adapter, 1},
        {null_kind::output, 2},
        {null_kind::device, 1},
        {null_kind::frame_latency, 1},
        {null_kind::texture2d, 1},  // the swap chain's back buffer
        {null_kind::swap_chain, 1},
        {null_kind::render_target_view, 1},
        {null_kind::query, RL_QUERY_POOL_SIZE},
        {null_kind::sampler_state, RL_SAMPLERS},
        {null_kind::buffer, 1},  // the constant rings
        {null_kind::buffer, 1},
        {null_kind::buffer, 1},
        {null_kind::buffer, 1},  // the dynamic vertex buffers
        {null_kind::buffer, 1},
        {null_kind::buffer, 1},
        {null_kind::texture2d, 1},  // the main depth target
        {null_kind::texture2d, 1},  // the late entries' colour and depth targets, the capture target
        {null_kind::texture2d, 1},
        {null_kind::texture2d, 1},
        {null_kind::texture2d, 1},  // the window-sized targets 73-75, then their pairs
        {null_kind::texture2d, 1},
        {null_kind::texture2d, 1},
        {null_kind::texture2d, 1},
        {null_kind::texture2d, 1},
        {null_kind::texture2d, 1},
        {null_kind::texture2d, 1},  // the main colour target of the window context
        {null_kind::render_target_view, 1},
        {null_kind::shader_resource_view, 1},
        {null_kind::depth_stencil_view, 1},
    };
    const std::vector<std::pair<null_kind, uint32_t>> got = steps(log);
    ASSERT_GE(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i], expected[i]) << "step " << i;
    }
    EXPECT_EQ(log[4].kind, null_kind::device);
    EXPECT_EQ(log[4].detail, gpu::D3D_FEATURE_LEVEL_11_0) << "the first level the device reaches";
    EXPECT_EQ(log[5].detail, 2u) << "frame latency";
    size_t at = 0;
    while (log[at].kind != null_kind::buffer) {
        ++at;
    }
    EXPECT_EQ(log[at].detail, RL_CONSTANT_RING_BYTES);
    EXPECT_EQ(log[at + 3].detail, RL_DYNAMIC_VERTEX_BUFFER_BYTES);
    EXPECT_EQ(rl_test_phases(), (strings{"begin RL: factory", "end", "begin RL: create d3d device", "end",
                                         "begin RL: initialize thread", "end", "begin RL: init d3d mempool",
                                         "begin RL: init d3d queries", "end", "end", "begin RL: shader library", "end",
                                         "begin RL: other systems", "end", "begin RL: gpu visibility", "end"}));
    const strings trace = call_trace_get();
    const auto find = [&](const char* name) { return std::find(trace.begin(), trace.end(), name) - trace.begin(); };
    EXPECT_LT(find("rl_generic_render_texture_manager::initialize"), find("rl_shader_library_load_files") + 100);
    const auto reset = std::find(trace.begin() + find("rl_generic_render_texture_manager::initialize"), trace.end(),
                                 "rl_vertex_format_library::reset");
    EXPECT_NE(reset, trace.end()) << "the vertex formats are reset after the base initialise";

    // The swap chain and its view as described.
    rl_generic_renderer* const r = renderer_object();
    gpu::SwapChainDesc sd{};
    ASSERT_EQ(r->swap_chain->GetDesc(&sd), gpu::S_OK);
    EXPECT_EQ(sd.buffer_desc.format, uint32_t(gpu::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
    EXPECT_EQ(sd.buffer_desc.refresh_rate.numerator, 0u) << "windowed: 0/1";
    EXPECT_EQ(sd.buffer_desc.refresh_rate.denominator, 1u);
    EXPECT_EQ(sd.buffer_usage, 0x60u);
    EXPECT_EQ(sd.buffer_count, 2u);
    EXPECT_TRUE(sd.windowed);
    EXPECT_EQ(sd.swap_effect, gpu::DXGI_SWAP_EFFECT_DISCARD);
    EXPECT_EQ(sd.flags, 2u);
    gpu::ViewDesc vd{};
    r->back_buffer_view->GetDesc(&vd);
    EXPECT_EQ(vd.format, uint32_t(gpu::DXGI_FORMAT_R8G8B8A8_UNORM)) << "an sRGB chain, a linear view";
    EXPECT_EQ(r->hdr, 0) << "no vendor kit: never HDR";
    EXPECT_EQ(r->window, nullptr) << "headless";

    // Outputs and modes came from the adapter, at most 4 outputs in one table.
    EXPECT_EQ(r->get_output_count(), 2);
    EXPECT_EQ(r->get_mode_count(0), 3);
    EXPECT_EQ(r->get_mode_count(1), 1);
    EXPECT_EQ(rl_get_outputs().mode_total, 4);
    EXPECT_EQ(rl_get_outputs().outputs[1].modes, &rl_get_outputs().modes[3]);
    rl_output_rect rect{};
    r->get_output_rect(1, &rect);
    EXPECT_EQ(rect.left, 1920);
    EXPECT_STREQ(rl_get_outputs().outputs[1].device_name, "second");

    // The main window context: size, scale 1.0, bound with flags 2.
    rl_generic_window_context* const context = r->main_window_context;
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->flags, 2);
    EXPECT_EQ(context->width, 1280);
    EXPECT_EQ(context->height, 720);
    EXPECT_EQ(context->render_scale_x, 1.0f);
    EXPECT_EQ(context->pixel_scale, 1.0f);
    EXPECT_EQ(context->back_buffer_view, r->back_buffer_view);
    EXPECT_NE(context->main_color_rtv, nullptr);
    EXPECT_NE(context->main_color_srv, nullptr);
    EXPECT_NE(context->depth_view, nullptr);
    EXPECT_STREQ(context->depth_name, "main_depth_stencil_render_texture");
    EXPECT_EQ(rl_get_state_manager()->window_context, context);
    EXPECT_TRUE(rl_resource_manager_ready());
    EXPECT_EQ(r->get_gpu_count(), 1);
    EXPECT_EQ(rl_query_read_delay(), 0);
}

TEST(renderer_device, every_failure_of_start_up_leaves_it_stopped)
{
    struct failure {
        const char* what;
        bool fail_device;
        uint32_t feature_level;
        bool fail_swap_chain;
        uint32_t fail_nth_create;
    };
    const failure failures[] = {
        {"device creation", true, gpu::D3D_FEATURE_LEVEL_11_0, false, 0},
        {"a feature level below 10.0", false, 0x9300, false, 0},
        {"the swap chain", false, gpu::D3D_FEATURE_LEVEL_11_0, true, 0},
        {"a create call of the start-up", false, gpu::D3D_FEATURE_LEVEL_11_0, false, 100},
        {"the main depth target", false, gpu::D3D_FEATURE_LEVEL_11_0, false, 8192 + 16 + 9},
    };
    for (const failure& f : failures) {
        SCOPED_TRACE(f.what);
        rl_test_options options;
        options.start = false;
        options.fail_device = f.fail_device;
        options.config.feature_level = f.feature_level;
        rl_test_renderer renderer(options);
        renderer.platform.fail_swap_chain_creation(f.fail_swap_chain);
        if (f.fail_nth_create != 0) {
            renderer.platform.fail_nth_create(f.fail_nth_create);
        }
        rl_startup(renderer.settings);
        EXPECT_FALSE(rl_is_started());
        // The shutdown releases whatever was made; LeakSanitizer checks.
    }
}

TEST(renderer_device, vendor_and_tier_of_adapter_names)
{
    struct row {
        const char* name;
        int32_t vendor;
        uint8_t tier;
    };
    const row rows[] = {
        {"Intel(R) HD Graphics 4000", RL_GPU_VENDOR_AMD, 1},  // "HD" is tested before "Intel"
        {"NVIDIA GeForce GTX 970", RL_GPU_VENDOR_NVIDIA, 4},
        {"NVIDIA GeForce GTX 460", RL_GPU_VENDOR_NVIDIA, 3},
        {"NVIDIA GeForce GTX 260", RL_GPU_VENDOR_NVIDIA, 2},
        {"NVIDIA GeForce GT 120", RL_GPU_VENDOR_NVIDIA, 1},
        {"NVIDIA Quadro K2000", RL_GPU_VENDOR_NVIDIA, 2},
        {"AMD Radeon HD 7970", RL_GPU_VENDOR_AMD, 4},
        {"AMD Radeon HD 6970", RL_GPU_VENDOR_AMD, 3},
        {"AMD Radeon HD 5870", RL_GPU_VENDOR_AMD, 2},
        {"AMD Radeon R9 290", RL_GPU_VENDOR_AMD, 1},  // no "HD": 290 becomes 29
        {"Some Graphics Card", RL_GPU_VENDOR_UNKNOWN, 2},
        {"", RL_GPU_VENDOR_UNKNOWN, 2},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", RL_GPU_VENDOR_UNKNOWN, 2},
        {"Intel(R) Iris(R) Xe 96EU", RL_GPU_VENDOR_INTEL, 1},  // Intel: small numbers count
        {"Sandy Bridge 2000", RL_GPU_VENDOR_INTEL, 1},
    };
    for (const row& r : rows) {
        EXPECT_EQ(rl_gpu_vendor_from_name(r.name), r.vendor) << r.name;
        EXPECT_EQ(rl_gpu_tier_from_name(r.name), r.tier) << r.name;
    }
}

TEST(renderer_device, amd_adapters_turn_the_frame_flush_off)
{
    rl_test_options options;
    options.config.adapter_description = u"AMD Radeon HD 7970";
    rl_test_renderer renderer(options);
    ASSERT_TRUE(rl_is_started());
    EXPECT_EQ(renderer_object()->flush_each_frame, 0);
    EXPECT_EQ(renderer_object()->gpu_tier(), 4);
    EXPECT_STREQ(rl_adapter_description(), "AMD Radeon HD 7970");
    EXPECT_EQ(rl_gpu_vendor(), RL_GPU_VENDOR_AMD);
}

TEST(renderer_device, the_gpu_count_sets_the_query_read_delay)
{
    rl_test_renderer renderer;
    rl_generic_renderer* const r = renderer_object();
    r->set_gpu_count(3);
    EXPECT_EQ(rl_query_read_delay(), 2);
    EXPECT_EQ(r->get_gpu_count(), 3);
    r->set_gpu_count(1);
    EXPECT_EQ(rl_query_read_delay(), 0);
    EXPECT_EQ(r->get_gpu_count(), 3) << "a count below 2 is not kept";
    EXPECT_TRUE(r->supports_feature_level(2));
}

// ---- display modes ----

TEST(renderer_display_modes, the_default_mode_of_an_output)
{
    struct row {
        const char* what;
        gpu::Rect monitor;
        std::vector<gpu::ModeDesc> modes;
        rl_display_mode requested;
        int32_t expected;
    };
    const gpu::Rect wide = {0, 0, 1920, 1080};
    const gpu::Rect sixteen_ten = {0, 0, 1680, 1050};
    const row rows[] = {
        {"a listed mode unchanged", wide, {{1280, 720, {60, 1}, 0}, {1920, 1080, {60, 1}, 0}}, {1920, 1080, 60, 1}, 1},
        {"16:10 without it tries 1280 x 800",
         sixteen_ten,
         {{1680, 1050, {60, 1}, 0}, {1280, 800, {60, 1}, 0}},
         {1920, 1080, 60, 1},
         1},
        {"equal areas: the higher refresh",
         sixteen_ten,
         {{1440, 900, {60, 1}, 0}, {1440, 900, {75, 1}, 0}, {1680, 1050, {60, 1}, 0}},
         {1920, 1080, 60, 1},
         1},
        {"the area nearest 1280 x 720",
         wide,
         {{1920, 1080, {60, 1}, 0}, {1366, 768, {60, 1}, 0}, {1600, 900, {60, 1}, 0}},
         {2560, 1440, 60, 1},
         1},
        {"no mode of the aspect", wide, {{1024, 768, {60, 1}, 0}, {1280, 1024, {60, 1}, 0}}, {800, 600, 60, 1}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        rl_test_options options;
        options.config.outputs = {output("\\\\.\\DISPLAY1", r.monitor, r.modes)};
        options.width = r.modes[0].width;
        options.height = r.modes[0].height;
        rl_test_renderer renderer(options);
        ASSERT_TRUE(rl_is_started());
        EXPECT_EQ(renderer_object()->choose_display_mode_for_output(0, r.requested), r.expected);
    }
}

TEST(renderer_display_modes, verify_resolution_and_the_output_index)
{
    rl_test_options options;
    options.config.outputs = {output("one", {0, 0, 1920, 1080}, {{1280, 720, {60, 1}, 0}}),
                              output("two", {1920, 0, 3600, 1050}, {{1680, 1050, {60, 1}, 0}})};
    options.width = 1000;
    options.height = 700;
    options.start = false;
    rl_test_renderer renderer(options);
    renderer.settings.output_index = 7;  // past the count: output 0
    rl_startup(renderer.settings);
    ASSERT_TRUE(rl_is_started());
    rl_generic_renderer* const r = renderer_object();
    int32_t out = -1;
    int32_t index = -1;
    uint8_t full_screen = 9;
    uint8_t second_display = 9;
    r->get_current_display_mode(&out, &index, &full_screen, &second_display);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(full_screen, 0);
    EXPECT_EQ(second_display, 0);
    EXPECT_EQ(r->main_window_context->width, 1280) << "the size became the listed mode's";
    rl_display_mode mode{1, 2, 3, 4};
    r->get_display_mode(0, 5, &mode);
    r->get_display_mode(9, 0, &mode);
    EXPECT_EQ(mode.width, 1u) << "out of range leaves the record";
    EXPECT_EQ(mode.refresh_denominator, 4u);
    EXPECT_EQ(r->get_mode_count(9), 0);
}

TEST(renderer_display_modes, without_verify_resolution_the_size_stands)
{
    display_settings_scope scope({0, 2, 0});
    rl_test_options options;
    options.width = 1000;
    options.height = 700;
    rl_test_renderer renderer(options);
    ASSERT_TRUE(rl_is_started());
    EXPECT_EQ(renderer_object()->main_window_context->width, 1000);
}

TEST(renderer_display_modes, switching_modes_rebuilds_chain_context_and_targets)
{
    rl_test_renderer renderer;
    ASSERT_TRUE(rl_is_started());
    rl_generic_renderer* const r = renderer_object();
    rl_generic_window_context* const old_context = r->main_window_context;
    const int32_t textures = int32_t(rl_textures_in_use());
    ASSERT_TRUE(r->set_display_mode(0, 2, 0, 1));
    rl_generic_window_context* const context = r->main_window_context;
    ASSERT_NE(context, nullptr);
    (void)old_context;
    EXPECT_EQ(context->width, 1280) << "the context keeps its size";
    EXPECT_EQ(context->pixel_scale, 1.0f);
    EXPECT_EQ(rl_get_state_manager()->window_context, context);
    EXPECT_EQ(context->back_buffer_view, r->back_buffer_view);
    EXPECT_NE(context->depth_view, nullptr);
    EXPECT_EQ(int32_t(rl_textures_in_use()), textures) << "targets released and made again";
    gpu::SwapChainDesc sd{};
    r->swap_chain->GetDesc(&sd);
    EXPECT_EQ(sd.buffer_desc.width, 1920u) << "mode 2 of the default output";
    int32_t out = -1;
    int32_t index = -1;
    uint8_t full_screen = 9;
    uint8_t second_display = 9;
    r->get_current_display_mode(&out, &index, &full_screen, &second_display);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(full_screen, 0);
    EXPECT_EQ(second_display, 1);
    // The back buffer and main depth are bound again: a draw sees them.
    renderer.platform.clear_calls();
    rl_get_immediate_context()->Draw(3, 0);
    const gpu::NullCall call = renderer.platform.calls().back();
    EXPECT_EQ(call.render_targets[0], gpu::null_object_id(r->back_buffer_view));
    EXPECT_EQ(call.depth_target, gpu::null_object_id(context->depth_view));
}

TEST(renderer_display_modes, a_failed_switch_leaves_present_failing_until_a_good_one)
{
    rl_test_renderer renderer;
    ASSERT_TRUE(rl_is_started());
    rl_generic_renderer* const r = renderer_object();
    renderer.platform.fail_swap_chain_creation(true);
    EXPECT_FALSE(r->set_display_mode(0, 1, 0, 0));
    EXPECT_EQ(r->swap_chain, nullptr);
    EXPECT_EQ(r->main_window_context, nullptr);
    EXPECT_FALSE(rl_main_swap_chain_ready());
    rl_generic_window_context* const spare = rl_generic_window_context_create(64, 64, 1.0f);
    EXPECT_EQ(spare->present(), gpu::E_FAIL) << "no chain to present";
    spare->release();
    EXPECT_EQ(renderer.platform.presented_frames(), 0u);

    renderer.platform.fail_swap_chain_creation(false);
    ASSERT_TRUE(r->set_display_mode(0, 1, 0, 0));
    ASSERT_NE(r->main_window_context, nullptr);
    EXPECT_EQ(r->main_window_context->present(), gpu::S_OK);
    EXPECT_EQ(renderer.platform.presented_frames(), 1u);
}

TEST(renderer_display_modes, present_reports_removal_and_follows_vertical_sync)
{
    rl_test_renderer renderer;
    ASSERT_TRUE(rl_is_started());
    rl_generic_window_context* const context = renderer_object()->main_window_context;
    rl_get_state_manager()->vertical_sync = 0;
    EXPECT_EQ(context->present(), gpu::S_OK);
    EXPECT_EQ(renderer.platform.last_sync_interval(), 0u);
    rl_get_state_manager()->vertical_sync = 1;
    EXPECT_EQ(context->present(), gpu::S_OK);
    EXPECT_EQ(renderer.platform.last_sync_interval(), 1u);
    renderer.platform.remove_device_on_present(gpu::DXGI_ERROR_DEVICE_RESET);
    EXPECT_EQ(context->present(), gpu::DXGI_ERROR_DEVICE_RESET) << "the reason, not DEVICE_REMOVED";
}

TEST(renderer_display_modes, an_extra_swap_chain_brings_its_own_depth)
{
    rl_test_renderer renderer;
    ASSERT_TRUE(rl_is_started());
    rl_generic_window_context* const extra = rl_generic_window_context_create(320, 200, 1.0f);
    ASSERT_TRUE(extra->bind_to_window(nullptr, RL_WINDOW_OWN_SWAP_CHAIN));
    ASSERT_NE(extra->extra_swap_chain, nullptr);
    gpu::SwapChainDesc sd{};
    extra->extra_swap_chain->swap_chain->GetDesc(&sd);
    EXPECT_EQ(sd.buffer_usage, 0x260u);
    EXPECT_EQ(sd.buffer_desc.width, 320u);
    EXPECT_EQ(extra->back_buffer_view, extra->extra_swap_chain->back_buffer_view);
    EXPECT_NE(extra->depth_view, renderer_object()->main_window_context->depth_view);
    EXPECT_NE(extra->depth_view, nullptr);
    EXPECT_EQ(extra->present(), gpu::S_OK);
    extra->release();
}

}  // namespace
