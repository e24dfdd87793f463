// The render-state cache and the shader library against plain comparators,
// on the headless GL device in one process:
//   - a script of 10,000 draws with the state churn of a frame (blend every
//     4th draw, depth-stencil every 8th, a texture every 2nd, the technique
//     every 16th) issued through the state cache, against the same draws
//     issued straight to the GPU layer's context with only the state
//     changes the script needs (target 1.5x or less); the device calls per
//     draw after the cache are printed beside the bindings that really
//     changed (they must be equal); and the script through the layer with
//     every state set before every draw (no cache) must be slower than the
//     cached run;
//   - loading 200 technique files written by the pack tool (shared pixel
//     programs) with rl_shader_library_load_files against reading the same
//     files into memory with fread (target 2.0x or less; device objects not
//     included).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bench_renderer.h"
#include "content_write/shader_write.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_shader.h"
#include "lib/render_lib_pc/rl_generic_shader_library.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_shader_file.h"
#include "lib/render_lib_pc/rl_shader_pools.h"
#include "lib/render_lib_pc/rl_state_objects.h"
#include "lib/render_lib_pc/rl_texture_record.h"
#include "lib/render_lib_pc/rl_vertex_buffer.h"
#include "platform/gpu/gpu_gl.h"
#include "support/counting_context.h"

namespace {

namespace fs = std::filesystem;

constexpr int k_draws = 10000;
constexpr int k_generated_files = 192;  // with the 8 shipped ones: 200

// What the script draws with, made once.
struct scene {
    rl_generic_state_manager* m = nullptr;
    gpu::DeviceContext* context = nullptr;
    int32_t techniques[2] = {-1, -1};
    uint32_t textures[2] = {};
    gpu::ShaderResourceView* views[2] = {};
    rl_vertex_buffer buffer = {};
    int32_t format = -1;
    uint32_t target = 0;
    // The raw side's objects: the states and programs the cache would use.
    gpu::BlendState* blend[2] = {};
    gpu::DepthStencilState* depth[2] = {};
    gpu::RasterizerState* rasterizer = nullptr;
    const rl_shader_prog* vertex[2] = {};
    const rl_shader_prog* pixel[2] = {};
    gpu::InputLayout* layouts[2] = {};
};

scene& the_scene()
{
    static scene s;
    return s;
}

rl_render_state_block values_for(int blend, int depth_write)
{
    rl_render_state_block block{};
    rl_device_state_defaults(&block);
    block.values[RL_RS_BLEND_ENABLE] = uint32_t(blend);
    block.values[RL_RS_SOURCE_BLEND] = 5;
    block.values[RL_RS_DEST_BLEND] = 6;
    block.values[RL_RS_DEPTH_WRITE] = uint32_t(depth_write);
    block.values[27] = 0;  // no culling
    return block;
}

bool make_scene()
{
    scene& s = the_scene();
    s.m = static_cast<rl_generic_state_manager*>(rl_get_state_manager());
    s.context = rl_get_immediate_context();
    rl_shader_library* const library = rl_shader_library::instance();
    s.techniques[0] = rl_shader_library_find_technique(library, "rl_debug_highlight");
    s.techniques[1] = rl_shader_library_find_technique(library, "rl_simple_texture");
    s.target = rl_texture_create(4, 4, RL_TARGET_FORMAT_RGBA8, 0, 1, nullptr, 1, nullptr, 0);
    for (int i = 0; i < 2; ++i) {
        s.textures[i] = rl_texture_create(4, 4, RL_TARGET_FORMAT_RGBA8, 0, 1, nullptr, 1, nullptr, 0);
        const rl_texture_record* const record = rl_texture_from_handle(s.textures[i]);
        if (s.techniques[i] < 0 || record == nullptr || record->texture == nullptr) {
            return false;
        }
        gpu::ShaderResourceView* view = nullptr;
        rl_get_device()->CreateShaderResourceView(record->texture, nullptr, &view);
        s.views[i] = view;
    }
    const float triangle[] = {-1, -1, 0.5f, 0, 0, -1, 3, 0.5f, 0, 2, 3, -1, 0.5f, 2, 0};
    rl_vertex_buffer_clear(&s.buffer);
    const rl_vertex_element elements[] = {{0, 2, 0, 255, 0}, {8, 1, 0, 255, 0}};
    auto* const formats = static_cast<rl_generic_vertex_format_library*>(rl_vertex_format_library::instance());
    s.format = formats->add_format({elements, 2});
    if (!rl_vertex_buffer_create(&s.buffer, sizeof triangle, triangle, false) || s.format < 0) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        const rl_render_state_block block = values_for(i, i);
        s.blend[i] = rl_blend_state_get(&block);
        s.depth[i] = rl_depth_stencil_state_get(&block);
        s.rasterizer = rl_rasterizer_state_get(&block);
        const auto* const shader =
            static_cast<const rl_generic_shader*>(rl_shader_library_get_shader(library, s.techniques[i]));
        const rl_pass_programs programs = shader->pass_programs(0);
        s.vertex[i] = programs.vertex;
        s.pixel[i] = programs.pixel;
        s.layouts[i] = rl_generic_shader_get_input_layout(shader, 0, &formats->formats[s.format]);
    }
    return true;
}

// The fixed part of every run: target, viewport, stream, topology.
void begin_script()
{
    scene& s = the_scene();
    rl_target_binding binding = {};
    binding.colors[0] = rl_texture_get_rtv(s.target);
    rl_state_manager_set_render_targets(s.m, binding);
    s.m->set_viewport({0, 0, 4, 4});
    s.m->technique_type = 0;
    rl_state_manager_set_vertex_stream(s.m, 0, {s.buffer.buffer, 0, 20});
    s.context->IASetPrimitiveTopology(gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
}

// The bindings draw i changes against the draw before it (the run before
// for the first): blend and depth-stencil objects, the texture, and for the
// technique its vertex and pixel programs and the input layout.
int changes_of(int i)
{
    const int before = i == 0 ? k_draws - 1 : i - 1;
    auto differs = [&](int period) { return ((i / period) & 1) != ((before / period) & 1) ? 1 : 0; };
    return differs(4) + differs(8) + differs(2) + 3 * differs(16);
}

// The script through the state cache. Returns the draws made.
int cached_script()
{
    scene& s = the_scene();
    rl_shader_library* const library = rl_shader_library::instance();
    auto* const formats = rl_vertex_format_library::instance();
    int drawn = 0;
    for (int i = 0; i < k_draws; ++i) {
        if (i % 4 == 0 || i % 8 == 0) {
            rl_state_list list;
            rl_state_list_add(&list, RL_RS_BLEND_ENABLE, uint32_t((i / 4) & 1));
            rl_state_list_add(&list, RL_RS_SOURCE_BLEND, 5);
            rl_state_list_add(&list, RL_RS_DEST_BLEND, 6);
            rl_state_list_add(&list, RL_RS_DEPTH_WRITE, uint32_t((i / 8) & 1));
            rl_state_list_add(&list, 27, 0);
            rl_state_manager_apply_state_data(s.m, list);
        }
        rl_state_manager_set_ps_texture(s.m, 0, s.views[(i / 2) & 1]);
        rl_shader_library_set_technique(library, s.techniques[(i / 16) & 1], 0, -1);
        rl_set_vertex_format(formats, s.format);
        if (rl_state_manager_flush(s.m)) {
            s.context->Draw(3, 0);
            ++drawn;
        }
    }
    return drawn;
}

// The same draws straight to the layer, making only the calls the script's
// changes need.
void raw_script(bool every_state)
{
    scene& s = the_scene();
    gpu::DeviceContext* const c = s.context;
    const float factor[4] = {1, 1, 1, 1};
    for (int i = 0; i < k_draws; ++i) {
        const int blend = (i / 4) & 1;
        const int depth = (i / 8) & 1;
        const int texture = (i / 2) & 1;
        const int technique = (i / 16) & 1;
        if (every_state || i % 4 == 0) {
            c->OMSetBlendState(s.blend[blend], factor, 0xFFFFFFFFu);
        }
        if (every_state || i % 8 == 0) {
            c->OMSetDepthStencilState(s.depth[depth], 0);
        }
        if (every_state) {
            const uint32_t stride = 20;
            const uint32_t offset = 0;
            c->RSSetState(s.rasterizer);
            c->IASetVertexBuffers(0, 1, &s.buffer.buffer, &stride, &offset);
        }
        if (every_state || i % 2 == 0) {
            c->PSSetShaderResources(0, 1, &s.views[texture]);
        }
        if (every_state || i % 16 == 0) {
            rl_shader_object_bind(s.vertex[technique]->device_handle, RL_SHADER_VERTEX);
            rl_shader_object_bind(s.pixel[technique]->device_handle, RL_SHADER_PIXEL);
            c->IASetInputLayout(s.layouts[technique]);
        }
        c->Draw(3, 0);
    }
}

void state_cache_script(benchmark::State& state)
{
    begin_script();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cached_script());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_draws);
}
BENCHMARK(state_cache_script)->Unit(benchmark::kMillisecond);

void raw_layer_script(benchmark::State& state)
{
    begin_script();
    const uint32_t stride = 20;
    const uint32_t offset = 0;
    the_scene().context->IASetVertexBuffers(0, 1, &the_scene().buffer.buffer, &stride, &offset);
    for (auto _ : state) {
        raw_script(false);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_draws);
}
BENCHMARK(raw_layer_script)->Unit(benchmark::kMillisecond);

void uncached_script(benchmark::State& state)
{
    begin_script();
    for (auto _ : state) {
        raw_script(true);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_draws);
}
BENCHMARK(uncached_script)->Unit(benchmark::kMillisecond);

// The technique files of the load benchmark's folder.
std::vector<fs::path>& bench_files()
{
    static std::vector<fs::path> files;
    return files;
}

void library_load_files(benchmark::State& state)
{
    mempool* const base = rl_shader_base_pool();
    mempool* const bytecode = rl_shader_pool();
    rl_shader_files_release_all();
    const uint64_t base_mark = base->set_mark();
    const uint64_t bytecode_mark = bytecode->set_mark();
    for (auto _ : state) {
        rl_shader_library_load_files();
        state.PauseTiming();
        if (rl_shader_file_count() != int32_t(bench_files().size())) {
            state.SkipWithError("not every file loaded");
        }
        rl_shader_files_release_all();
        base->release_to(base_mark);
        bytecode->release_to(bytecode_mark);
        state.ResumeTiming();
    }
}
BENCHMARK(library_load_files)->Unit(benchmark::kMillisecond);

void fread_files(benchmark::State& state)
{
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        for (const fs::path& path : bench_files()) {
            FILE* const file = std::fopen(path.c_str(), "rb");
            if (file == nullptr) {
                continue;
            }
            std::fseek(file, 0, SEEK_END);
            buffer.resize(size_t(std::ftell(file)));
            std::fseek(file, 0, SEEK_SET);
            benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), file));
            std::fclose(file);
        }
    }
}
BENCHMARK(fread_files)->Unit(benchmark::kMillisecond);

// The shipped techniques and 192 generated ones (each its own vertex
// program over one of four pixel programs) in a folder of their own.
fs::path write_bench_folder()
{
    const fs::path folder = fs::temp_directory_path() / "skyline_shader_bench";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(SKYLINE_SHADER_DIR)) {
        fs::copy_file(entry.path(), folder / entry.path().filename());
    }
    for (int i = 0; i < k_generated_files; ++i) {
        shader_write_file f;
        f.constants = {{"tint", 0, 1, 4}, {"scale", 1, 1, 4}};
        f.textures = {{"diffuse", 0}};
        f.vertex_programs = {shader_glsl_blob(1,
                                              "#version 450 core\nin vec3 POSITION0;\nout gl_PerVertex { vec4 "
                                              "gl_Position; };\nvoid main() { gl_Position = vec4(POSITION0 * " +
                                                  std::to_string(i) + ".0, 1.0); }\n")};
        f.pixel_programs = {shader_glsl_blob(2,
                                             "#version 450 core\nlayout(location = 0) out vec4 target0;\n"
                                             "void main() { target0 = vec4(" +
                                                 std::to_string(i % 4) + ".0); }\n")};
        f.passes_by_kind[0] = {{0, -1, 0, ""}};
        const std::vector<uint8_t> bytes = shader_write(f);
        FILE* const out = std::fopen((folder / ("bench_" + std::to_string(i) + ".fxo_pc_dx11")).c_str(), "wb");
        if (out != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        bench_files().push_back(entry.path());
    }
    return folder;
}

// Device calls of one script run through the cache, against the state
// groups that changed.
void print_calls_per_draw()
{
    scene& s = the_scene();
    counting_context counted(s.context);
    s.m->context = &counted;
    rl_resource_manager_set_device(rl_get_device(), &counted);
    begin_script();
    cached_script();  // settles every state once
    counted.clear();
    cached_script();
    int changes = 0;
    for (int i = 0; i < k_draws; ++i) {
        changes += changes_of(i);
    }
    const int calls = counted.total() - counted.count("Draw");
    std::printf("device calls per draw through the cache: %.4f; bindings changed per draw: %.4f\n",
                double(calls) / k_draws, double(changes) / k_draws);
    s.m->context = nullptr;
    rl_resource_manager_set_device(rl_get_device(), rl_get_immediate_context());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<gpu::Platform> platform = gpu::create_egl_platform();
    if (platform == nullptr) {
        std::printf("no headless GL platform: nothing to measure\n");
        return 0;
    }
    const fs::path folder = write_bench_folder();
    const std::string folder_text = folder.string();
    if (!bench_start_renderer(platform.get(), folder_text.c_str()) || !make_scene()) {
        std::printf("the renderer or its techniques did not start on GL: nothing to measure\n");
        rl_shutdown();
        return 0;
    }
    print_calls_per_draw();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime ratios (ours / comparator; below 1 is faster):\n");
    const char* const format = "%-66s %6.3f\n";
    print_time_ratio(reporter, format, "10,000 draws through the cache / minimal layer calls (target <= 1.5)",
                     "state_cache_script", "raw_layer_script", bench_clock::real);
    print_time_ratio(reporter, format, "every state set before every draw / through the cache (must be > 1)",
                     "uncached_script", "state_cache_script", bench_clock::real);
    print_time_ratio(reporter, format, "200 technique files loaded / fread of the same files (target <= 2.0)",
                     "library_load_files", "fread_files", bench_clock::real);
    // The load benchmark released the programs the techniques drew with.
    scene& s = the_scene();
    rl_state_manager_clear_vertex_streams(s.m);
    s.m->unbind_textures();
    for (gpu::ShaderResourceView* view : s.views) {
        view->Release();
    }
    s.buffer.buffer->Release();
    bench_stop_renderer();
    platform.reset();
    fs::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
