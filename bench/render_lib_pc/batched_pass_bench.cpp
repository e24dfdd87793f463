// A batched pass of 15,000 instances over 600 (material, part) keys added
// from four threads, then settled, built and drawn on the null device,
// against the same records sorted with std::sort and drawn by a raw loop
// of one instanced draw per run through the GPU layer's context.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "bench_renderer.h"
#include "lib/render_lib/rl_batched_pass.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib_pc/rl_generic_batched_pass.h"
#include "platform/gpu/null/gpu_null.h"

namespace {

constexpr int32_t k_instances = 15000;
constexpr int32_t k_materials = 60;
constexpr int32_t k_parts = 10;
constexpr int32_t k_threads = 4;

// The null device logs every draw; each iteration starts the log over so
// that its growth lands on no run (clearing keeps the log's memory).
gpu::NullPlatform* g_platform = nullptr;

struct bench_mesh {
    bench_mesh()
    {
        for (int32_t i = 0; i < k_parts; ++i) {
            parts[i] = {36, uint32_t(36 * i), 0};
        }
        material = {12, 255, nullptr};
        mesh.parts = parts;
        mesh.lod_count = 1;
        mesh.part_count = k_parts;
        mesh.materials = &material;
        mesh.material_count = 1;
        mesh.kind = 1;
        instance.mesh = &mesh;
    }
    rl_mesh_part parts[k_parts];
    rl_mesh_material material;
    rl_mesh mesh;
    bench_instance instance;
};

// Instance i's key: material ids 100-159 (not registered: binding records
// the id and draws go on), part i / 60 % 10.
uint32_t material_of(int32_t i)
{
    return 100 + uint32_t(i % k_materials);
}
int32_t part_of(int32_t i)
{
    return (i / k_materials) % k_parts;
}

void bm_batched_pass(benchmark::State& state)
{
    static bench_mesh m;
    rl_generic_batched_pass* const pass = rl_generic_batched_pass_create();
    pass->hash_batching = 1;
    for (auto _ : state) {
        g_platform->clear_calls();
        pass->begin();
        std::vector<std::thread> threads;
        for (int32_t t = 0; t < k_threads; ++t) {
            threads.emplace_back([pass, t] {
                for (int32_t i = t; i < k_instances; i += k_threads) {
                    rl_batch_instance* const slot =
                        rl_batched_pass_add_instance(pass, material_of(i), &m.instance, part_of(i), 0);
                    *slot = {{float(i), 0.0f, 0.0f, 1.0f}};
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        pass->assign_ranges();
        pass->group_instances();
        pass->publish();
        pass->draw(1, true);
        rl_generic_renderer_get()->dynamic_vertex_offset = 0;
    }
    pass->release();
}

void bm_sorted_raw_loop(benchmark::State& state)
{
    struct record {
        uint32_t material;
        int32_t part;
        rl_batch_instance data;
    };
    std::vector<record> records(k_instances);
    gpu::DeviceContext* const context = rl_get_immediate_context();
    gpu::Buffer* const buffer = rl_renderer_dynamic_buffer();
    for (auto _ : state) {
        g_platform->clear_calls();
        std::vector<std::thread> threads;
        for (int32_t t = 0; t < k_threads; ++t) {
            threads.emplace_back([&records, t] {
                for (int32_t i = t; i < k_instances; i += k_threads) {
                    records[i] = {material_of(i), part_of(i), {{float(i), 0.0f, 0.0f, 1.0f}}};
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        std::sort(records.begin(), records.end(), [](const record& a, const record& b) {
            return a.material != b.material ? a.material > b.material : a.part > b.part;
        });
        int32_t offset = 0;
        uint8_t* const out = rl_renderer_map_dynamic_buffer(int32_t(sizeof(rl_batch_instance)) * k_instances, &offset);
        for (int32_t i = 0; i < k_instances; ++i) {
            std::memcpy(out + sizeof(rl_batch_instance) * size_t(i), &records[i].data, sizeof(rl_batch_instance));
        }
        rl_renderer_unmap_dynamic_buffer();
        for (int32_t i = 0; i < k_instances;) {
            int32_t end = i;
            while (end < k_instances && records[end].material == records[i].material &&
                   records[end].part == records[i].part) {
                ++end;
            }
            const uint32_t stride = sizeof(rl_batch_instance);
            const uint32_t at = uint32_t(offset) + stride * uint32_t(i);
            context->IASetVertexBuffers(4, 1, &buffer, &stride, &at);
            context->DrawIndexedInstanced(36, uint32_t(end - i), uint32_t(36 * records[i].part), 0, 0);
            i = end;
        }
        rl_generic_renderer_get()->dynamic_vertex_offset = 0;
    }
}

BENCHMARK(bm_batched_pass)->UseRealTime();
BENCHMARK(bm_sorted_raw_loop)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    gpu::NullPlatform platform;
    g_platform = &platform;
    if (!bench_start_null_renderer(&platform)) {
        return 0;
    }
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime ratios (ours / comparator; below 1 is faster):\n");
    print_time_ratio(reporter, "%-62s %6.3f\n", "batched pass / std::sort + raw draws (target <= 1.2)",
                     "bm_batched_pass/real_time", "bm_sorted_raw_loop/real_time", bench_clock::real);
    benchmark::Shutdown();
    bench_stop_renderer();
    return 0;
}
