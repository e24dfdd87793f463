#include "app/renderer_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_draw.h"
#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_light_support.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib/rl_texture_ultracompress.h"
#include "lib/render_lib/rl_visibility_group.h"
#include "lib/render_lib_pc/rl_capture_sinks.h"
#include "lib/render_lib_pc/rl_display_modes.h"
#include "lib/render_lib_pc/rl_generic_batched_pass.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "lib/render_lib_pc/rl_gpu_vendor.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_shader_file.h"
#include "lib/render_lib_pc/rl_texture_record.h"
#include "lib/render_lib_pc/rl_vertex_buffer.h"
#include "platform/gpu/null/gpu_null.h"
#if defined(SKYLINE_GPU_GL)
#include "platform/gpu/gpu_gl.h"
#endif

namespace {

constexpr uint64_t k_renderer_memory = 64ull << 20;
constexpr uint64_t k_page_bytes = 128;
constexpr int k_frames = 3;
constexpr float k_clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr uint32_t k_clear_everything = 0x7;
// Blending, depth and stencil off, no culling.
constexpr uint32_t k_plain_word = 0;

std::vector<std::string>& phases()
{
    static std::vector<std::string> list;
    return list;
}

const char* vendor_name(int32_t vendor)
{
    switch (vendor) {
        case RL_GPU_VENDOR_AMD:
            return "AMD";
        case RL_GPU_VENDOR_INTEL:
            return "Intel";
        case RL_GPU_VENDOR_NVIDIA:
            return "NVIDIA";
        default:
            return "unknown";
    }
}

// Texel (1, 1) of an R8G8B8A8 texture through a staging copy (the first
// texel of a 1-wide one); false when it cannot be read.
bool read_texel(const rl_generic_renderer& renderer, gpu::Resource* texture, uint8_t out[4])
{
    gpu::Texture2DDesc desc{};
    static_cast<gpu::Texture2D*>(texture)->GetDesc(&desc);
    desc.usage = gpu::D3D11_USAGE_STAGING;
    desc.bind_flags = 0;
    desc.cpu_access_flags = gpu::D3D11_CPU_ACCESS_READ;
    desc.misc_flags = 0;
    gpu::Texture2D* staging = nullptr;
    if (gpu::FAILED(renderer.device->CreateTexture2D(&desc, nullptr, &staging))) {
        return false;
    }
    renderer.immediate_context->CopyResource(staging, texture);
    gpu::MappedSubresource mapped{};
    const bool read = gpu::SUCCEEDED(renderer.immediate_context->Map(staging, 0, gpu::D3D11_MAP_READ, 0, &mapped));
    if (read) {
        const size_t at = desc.width > 1 && desc.height > 1 ? mapped.row_pitch + 4 : 0;
        for (int i = 0; i < 4; ++i) {
            out[i] = static_cast<const uint8_t*>(mapped.data)[at + size_t(i)];
        }
        renderer.immediate_context->Unmap(staging, 0);
    }
    staging->Release();
    return read;
}

// The byte a clear stores: the back buffer's view is linear (the chain is
// sRGB), so the value goes in unencoded.
int unorm_byte(float value)
{
    return int(std::lround(value * 255.0f));
}

void draw_frames(check_counter& c, rl_generic_renderer& renderer)
{
    rl_generic_window_context* const context = renderer.main_window_context;
    const uint32_t first = renderer.frame_counter;
    for (int frame = 0; frame < k_frames; ++frame) {
        renderer.begin_frame();
        renderer.bind_back_buffer();
        renderer.clear_targets(k_clear, k_clear_everything, 1.0f, 0);
        renderer.end_frame();
    }
    const int presented = int(renderer.frame_counter - first);
    report_text(c, presented == k_frames, "%d frames begun, cleared and presented through the frame operations",
                presented);
    renderer.immediate_context->ClearRenderTargetView(context->back_buffer_view, k_clear);
    uint8_t pixel[4] = {};
    const bool read = read_texel(renderer, renderer.back_buffer, pixel);
    const bool right = read && std::abs(pixel[0] - unorm_byte(k_clear[0])) <= 1 &&
                       std::abs(pixel[1] - unorm_byte(k_clear[1])) <= 1 &&
                       std::abs(pixel[2] - unorm_byte(k_clear[2])) <= 1 && pixel[3] == 255;
    report_text(c, right, "the back buffer reads back the clear colour (%d, %d, %d, %d)", pixel[0], pixel[1], pixel[2],
                pixel[3]);
}

// Keeps the middle pixel of the one frame it expects.
class check_capture_sink : public rl_capture_sink {
public:
    check_capture_sink(int32_t width, int32_t height) : m_width(width), m_height(height) {}
    rl_capture_description describe() override { return {m_width, m_height, 1000, RL_CAPTURE_RGBA}; }
    void deliver_frame(uint64_t, int32_t plane_count, const rl_capture_plane* planes) override
    {
        ++frames;
        const size_t at = size_t(m_height / 2) * planes[0].pitch + size_t(m_width / 2) * 4;
        if (plane_count == 1 && at + 4 <= planes[0].size) {
            std::copy_n(planes[0].data + at, 4, middle);
        }
    }
    uint8_t finish(uint32_t) override
    {
        finished = true;
        return 1;
    }

    int frames = 0;
    bool finished = false;
    uint8_t middle[4] = {};

private:
    int32_t m_width;
    int32_t m_height;
};

// A capture sink of half the window's size gets the frame scaled by the
// compositor: the clear colour in its middle (on a device with pixels).
void check_capture(check_counter& c, rl_generic_renderer& renderer, bool pixels)
{
    const rl_generic_window_context* const window = renderer.main_window_context;
    check_capture_sink sink(window->width / 4 * 2, window->height / 4 * 2);
    const bool added = rl_capture_sink_add(&sink);
    renderer.immediate_context->ClearRenderTargetView(window->back_buffer_view, k_clear);
    rl_capture_sinks_process();
    rl_capture_sink_remove(&sink);
    for (int i = 0; added && i < 200 && !sink.finished; ++i) {
        renderer.immediate_context->Flush();
        rl_capture_sinks_process();
    }
    bool right = added && sink.finished && sink.frames == 1;
    for (int i = 0; pixels && i < 3; ++i) {
        right = right && std::abs(sink.middle[i] - unorm_byte(k_clear[i])) <= 1;
    }
    report_text(c, right, "a %d x %d capture sink receives the frame scaled, (%d, %d, %d) in its middle",
                window->width / 4 * 2, window->height / 4 * 2, sink.middle[0], sink.middle[1], sink.middle[2]);
}

// Every program of every loaded technique file has its device shader.
bool every_program_compiled(int32_t* programs)
{
    bool all = true;
    *programs = 0;
    for (int32_t f = 0; f < rl_shader_file_count(); ++f) {
        const rl_shader_image* const image = rl_shader_file_image(f);
        const rl_shader_program_entry* const tables[3] = {image->vertex_programs, image->geometry_programs,
                                                          image->pixel_programs};
        const int32_t counts[3] = {image->vertex_count, image->geometry_count, image->pixel_count};
        for (int k = 0; k < 3; ++k) {
            for (int32_t i = 0; i < counts[k]; ++i) {
                const rl_shader_prog* const program = tables[k][i].program;
                all = all && program != nullptr && program->device_handle != RL_NULL_HANDLE;
                ++*programs;
            }
        }
    }
    return all;
}

// A 4 x 4 target cleared to transparent black, bound with its viewport;
// null (and the handle released) when it cannot be made.
rl_texture_record* bind_small_target(rl_generic_renderer& renderer, rl_state_manager* m, uint32_t* target)
{
    *target = rl_texture_create(4, 4, RL_TARGET_FORMAT_RGBA8, 0, 1, nullptr, 1, nullptr, 0);
    rl_texture_record* const record = rl_texture_from_handle(*target);
    if (m == nullptr || record == nullptr || record->texture == nullptr) {
        rl_texture_release(*target);
        return nullptr;
    }
    const float black[4] = {0, 0, 0, 0};
    renderer.immediate_context->ClearRenderTargetView(rl_texture_get_rtv(*target), black);
    rl_target_binding binding = {};
    binding.colors[0] = rl_texture_get_rtv(*target);
    rl_state_manager_set_render_targets(m, binding);
    m->set_viewport({0, 0, 4, 4});
    return record;
}

// Draws a triangle over the whole of a 4 x 4 target with the default
// technique through the state cache and reads texel (1, 1) back.
bool draw_default_technique(rl_generic_renderer& renderer, uint8_t out[4])
{
    auto* const m = static_cast<rl_generic_state_manager*>(rl_get_state_manager());
    uint32_t target = 0;
    rl_texture_record* const record = bind_small_target(renderer, m, &target);
    if (record == nullptr) {
        return false;
    }
    m->set_camera(rl_matrix44_identity, rl_matrix44_identity);
    rl_state_manager_set_object_transform(m, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}});
    m->technique_type = 0;
    rl_state_list states;
    rl_state_list_add(&states, 27, 0);  // no culling
    rl_state_list_add(&states, RL_RS_DEPTH_ENABLE, 0);
    rl_state_manager_push_states(m, 0xFFFFFFFFu, 0);
    rl_state_manager_apply_state_data(m, states);
    const float triangle[] = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
    rl_vertex_buffer buffer;
    rl_vertex_buffer_clear(&buffer);
    const rl_vertex_element position[] = {{0, 2, 0, 255, 0}};
    auto* const formats = static_cast<rl_generic_vertex_format_library*>(rl_vertex_format_library::instance());
    bool drawn = rl_vertex_buffer_create(&buffer, sizeof triangle, triangle, false) && formats != nullptr &&
                 rl_shader_library_set_technique(rl_shader_library::instance(), -1, 0, -1);
    if (drawn) {
        rl_state_manager_set_vertex_stream(m, 0, {buffer.buffer, 0, 12});
        rl_set_vertex_format(formats, formats->add_format({position, 1}));
        drawn = rl_state_manager_flush(m);
    }
    if (drawn) {
        renderer.immediate_context->IASetPrimitiveTopology(gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        renderer.immediate_context->Draw(3, 0);
        drawn = read_texel(renderer, record->texture, out);
    }
    rl_state_manager_clear_vertex_streams(m);
    rl_set_vertex_format(formats, -1);
    rl_state_manager_set_shader(m, nullptr, 0);
    rl_state_manager_pop_states(m, 0xFFFFFFFFu, 0);
    rl_state_manager_set_render_targets(m, rl_target_binding{});
    if (buffer.buffer != nullptr) {
        buffer.buffer->Release();
    }
    rl_texture_release(target);
    return drawn;
}

// Fills a 4 x 4 target with a rectangle through rl_draw and the primitive
// renderer and reads texel (1, 1) back.
bool draw_rectangle(rl_generic_renderer& renderer, uint8_t out[4])
{
    rl_state_manager* const m = rl_get_state_manager();
    rl_draw* const draw = rl_draw::instance();
    uint32_t target = 0;
    rl_texture_record* const record = draw != nullptr ? bind_small_target(renderer, m, &target) : nullptr;
    if (record == nullptr) {
        return false;
    }
    m->set_scissor_rect({0, 0, 4, 4});
    rl_set_texture(draw, -1);
    rl_set_draw_color(draw, 0.0f, 1.0f, 0.0f, 1.0f);
    rl_draw_rect(draw, 0.0f, 0.0f, 4.0f, 4.0f, &k_plain_word);
    const bool drawn = read_texel(renderer, record->texture, out);
    rl_state_manager_set_render_targets(m, rl_target_binding{});
    rl_texture_release(target);
    return drawn;
}

void check_shaders(check_counter& c, rl_generic_renderer& renderer)
{
    const rl_shader_library* const library = rl_shader_library::instance();
    int32_t programs = 0;
    const bool compiled = every_program_compiled(&programs);
    report_text(c, library != nullptr && library->entry_count > 0 && compiled,
                "%d techniques from %d shader files, all %d programs compiled",
                library != nullptr ? library->entry_count : 0, rl_shader_file_count(), programs);
    uint8_t pixel[4] = {};
    const bool drawn = draw_default_technique(renderer, pixel);
    report_text(c, drawn && pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255 && pixel[3] == 255,
                "rl_debug_highlight draws its colour (%d, %d, %d, %d)", pixel[0], pixel[1], pixel[2], pixel[3]);
    uint8_t filled[4] = {};
    const bool rectangle = draw_rectangle(renderer, filled);
    report_text(c, rectangle && filled[0] == 0 && filled[1] == 255 && filled[2] == 0 && filled[3] == 255,
                "rl_draw fills a rectangle through the primitive renderer (%d, %d, %d, %d)", filled[0], filled[1],
                filled[2], filled[3]);
}

void describe(const rl_generic_renderer& renderer)
{
    const char* const adapter = renderer.adapter_description != nullptr ? renderer.adapter_description : "";
    std::printf("  adapter: \"%s\", vendor %s, tier %d\n", adapter, vendor_name(rl_gpu_vendor_from_name(adapter)),
                rl_gpu_tier_from_name(adapter));
    const rl_output_table& outputs = rl_get_outputs();
    for (int32_t i = 0; i < outputs.count; ++i) {
        const rl_output& o = outputs.outputs[i];
        std::printf("  output %d: \"%s\" %dx%d, %d modes\n", i, o.device_name, o.desktop.right - o.desktop.left,
                    o.desktop.bottom - o.desktop.top, o.mode_count);
    }
    if (outputs.count == 0) {
        std::printf("  no outputs (headless)\n");
    }
    std::printf("  mode chosen: %dx%d (output %d, mode %d)\n", renderer.main_window_context->width,
                renderer.main_window_context->height, renderer.output_index, renderer.display_mode_index);
}

// A scene set up with its renderer, pool and default light; a batched pass
// grouping instances of two mesh parts into one batch each.
void check_scene(check_counter& c)
{
    rl_scene* const scene = rl_scene_create();
    const bool made = scene != nullptr && rl_scene_init(scene);
    report_text(c, made && scene->default_light != nullptr && scene->light_group->count == 0 && scene->light_count == 0,
                "a scene starts with its scene renderer, a %llu MiB pool and its default light out of the light group",
                static_cast<unsigned long long>(made ? scene->pool.total_bytes() >> 20 : 0));
    if (made) {
        rl_scene_renderer* const r = scene->renderer;
        rl_camera* const camera = rl_camera_create();
        r->camera = camera;
        const int32_t ran = rl_scene_render_frame(scene);
        r->camera = nullptr;
        if (camera != nullptr) {
            camera->release();
        }
        rl_render_entry list[3] = {};
        const float distances[3] = {1.0f, 5.0f, 3.0f};
        for (int32_t i = 0; i < 3; ++i) {
            list[i].distance = distances[i];
        }
        rl_scene_renderer_sort_by_distance(list, 3, r->sort_scratch);
        report_text(c, ran == 1 && list[0].distance == 5.0f && list[2].distance == 1.0f,
                    "a scene renders its main view and sorts its render lists farthest first (%d, %d, %d m2)",
                    int32_t(list[0].distance), int32_t(list[1].distance), int32_t(list[2].distance));
    }
    if (scene != nullptr) {
        scene->release();
    }
    if (rl_light* const spot = rl_light_alloc()) {
        spot->type = RL_LIGHT_CONE;
        spot->outer_radius = 10.0f;
        spot->cone_angle = 0.7853982f;
        rl_light_update_local_bounds(spot);
        const vector3 h = spot->local_half_extents;
        report_text(c, std::abs(h.x - 10.0f) < 1e-3f && h.z == 5.0f,
                    "a spot light of radius 10 at 45 degrees is bounded by half extents %.0f x %.0f x %.0f", h.x, h.y,
                    h.z);
        spot->release();
    }

    struct part_instance : rl_renderable_instance {
        void release() override {}
        void render(uint32_t) override {}
        void draw() override {}
    };
    const rl_mesh_part parts[2] = {{3, 0, 0}, {6, 3, 0}};
    rl_mesh mesh;
    mesh.parts = parts;
    mesh.lod_count = 1;
    mesh.part_count = 2;
    part_instance instance;
    instance.mesh = &mesh;
    rl_generic_batched_pass* const pass = rl_generic_batched_pass_create();
    int32_t added = 0;
    if (pass != nullptr) {
        pass->begin();
        for (int32_t i = 0; i < 10; ++i) {
            added += rl_batched_pass_add_instance(pass, 1, &instance, i % 2, 0) != nullptr ? 1 : 0;
        }
        pass->assign_ranges();
        pass->group_instances();
        pass->publish();
    }
    const int32_t batches = pass != nullptr ? pass->batch_count.load() : 0;
    report_text(c, added == 10 && batches == 2 && pass->item_count == 2,
                "a batched pass groups %d instances into %d batches, one draw item each", added, batches);
    if (pass != nullptr) {
        pass->release();
    }
}

}  // namespace

// A 256 x 128 image through the texture codec's JPEG path and back: the
// colours within the JPEG tolerance, the fourth bytes kept.
void check_texture_codec(check_counter& c)
{
    constexpr int32_t w = 256;
    constexpr int32_t h = 128;
    std::vector<uint8_t> block(4u << 20);
    mempool scratch("codec check");
    scratch.init(block.data(), block.size(), "codec check", 16, 0);
    rl_texture_ultracompress codec;
    rl_texture_ultracompress_set_context(&codec, &codec, &scratch);
    std::vector<uint8_t> image(size_t(w) * h * 4);
    for (size_t i = 0; i < image.size(); i += 4) {
        const size_t x = (i / 4) % w;
        const size_t y = (i / 4) / w;
        image[i] = static_cast<uint8_t>(x);
        image[i + 1] = static_cast<uint8_t>(2 * y);
        image[i + 2] = static_cast<uint8_t>(255 - x);
        image[i + 3] = 0x5A;
    }
    std::vector<uint8_t> stream(image.size());
    const uint32_t bytes = rl_texture_ultracompress_encode(&codec, stream.data(), uint32_t(stream.size()), image.data(),
                                                           RL_ULTRACOMPRESS_RGBA, w, h);
    std::vector<uint8_t> back(image.size(), 0x5A);
    const bool decoded = bytes > 0 && rl_texture_ultracompress_decode(&codec, back.data(), RL_ULTRACOMPRESS_RGBA, w, h,
                                                                      stream.data(), bytes);
    int worst = decoded ? 0 : 255;
    for (size_t i = 0; decoded && i < image.size(); ++i) {
        worst = std::max(worst, std::abs(int(back[i]) - int(image[i])));
    }
    report_text(c, decoded && worst <= 8, "texture codec: a %d x %d image in %u bytes and back, off by at most %d", w,
                h, bytes, worst);
}

void check_renderer(check_counter& c)
{
    void* const block = heap_alloc_locked(k_renderer_memory, 256);
    page_mempool allocator;
    page_mempool_init(&allocator, block, block != nullptr ? k_renderer_memory : 0, k_page_bytes, "renderer", 16, 0);
    std::unique_ptr<gpu::Platform> platform;
#if defined(SKYLINE_GPU_GL)
    platform = gpu::create_egl_platform();
#endif
    const bool gl = platform != nullptr;
    if (!gl) {
        platform = std::make_unique<gpu::NullPlatform>();
    }
    rl_gpu_platform_set(platform.get());

    rl_init_settings settings;
    settings.width = 640;
    settings.height = 360;
    settings.allocator = &allocator;
    settings.material_allocator = &allocator;
    settings.instance_data_allocator = &allocator;
    settings.profile_begin = [](const char* phase) { phases().emplace_back(phase); };
    rl_startup(settings);
    if (!rl_is_started() && gl) {
        // A GL platform without a usable context: the null device stands in.
        rl_shutdown();
        phases().clear();
        platform = std::make_unique<gpu::NullPlatform>();
        rl_gpu_platform_set(platform.get());
        rl_startup(settings);
    }

    std::string ran;
    for (const std::string& phase : phases()) {
        ran += (ran.empty() ? "" : ", ") + phase;
    }
    std::printf("  phases: %s\n", ran.c_str());
    rl_generic_renderer* const renderer = rl_generic_renderer_get();
    const bool started = rl_is_started() && renderer != nullptr && rl_main_swap_chain_ready();
    const bool on_gl = gl && dynamic_cast<gpu::NullPlatform*>(platform.get()) == nullptr;
    report_text(c, started, "renderer started on the %s (%zu phases)", on_gl ? "headless GL platform" : "null device",
                phases().size());
    if (started) {
        describe(*renderer);
        draw_frames(c, *renderer);
        check_capture(c, *renderer, on_gl);
        check_shaders(c, *renderer);
    }
    report_text(c, rl_factory_block_size() != 0, "factory block of %llu bytes carved for %d pooled classes",
                static_cast<unsigned long long>(rl_factory_block_size()), rl_factory_count());
    rl_light* const light = rl_light_alloc();
    c.report(light != nullptr && rl_get_state_manager() != nullptr, "a light comes from its pool");
    if (light != nullptr) {
        light->release();
    }
    check_scene(c);
    check_texture_codec(c);
    rl_shutdown();
    rl_gpu_platform_set(nullptr);
    c.report(!rl_is_started() && rl_factory_block_size() == 0, "renderer shut down");
    platform.reset();
    heap_free_locked(block);
}
