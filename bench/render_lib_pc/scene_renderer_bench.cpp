// The scene renderer on the null device. The sort and draw of a full main
// list (9,216 entries) against std::sort with a strict (distance, key)
// order and a raw loop of the same draws through the GPU layer; forward
// light selection for 10,000 boxes among 130 point and 130 spot lights
// against std::partial_sort of all lights by distance per box, both
// uploading what they chose.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "bench_renderer.h"
#include "lib/jolib/util/math/bbox.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_render_pass.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_visibility_group.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_ngen_scene_renderer.h"
#include "platform/gpu/null/gpu_null.h"

namespace {

constexpr int32_t k_entities = 64;
constexpr int32_t k_boxes = 10000;
constexpr uint32_t k_index_count = 36;

// Each drawn entry becomes one indexed draw on the immediate context.
struct bench_pass : rl_base_render_pass {
    void release() override {}
    void draw_batched(rl_batched_pass*, uint32_t) override {}
    void begin() override {}
    void end() override {}
    void draw_entity(rl_renderable_instance*, int32_t, int32_t) override
    {
        rl_get_immediate_context()->DrawIndexed(k_index_count, 0, 0);
    }
};

struct bench_world {
    bench_world()
    {
        scene = rl_scene_create();
        if (scene->instance_group == nullptr) {
            scene->instance_group = rl_visibility_group_create();
        }
        rl_visibility_group_init(scene->instance_group, k_entities);
        rl_set_current_scene(scene);
        // Instances join the current scene when they are made.
        for (int32_t i = 0; i < k_entities; ++i) {
            entities.push_back(std::make_unique<bench_instance>());
            entities.back()->group->visible_views[entities.back()->group_slot] = 0x3;
        }
        renderer = rl_ngen_scene_renderer_create();
        renderer->scene = scene;
        renderer->current_pass = &pass;
        std::mt19937 random(11);
        std::uniform_real_distribution<float> distance(1.0f, 40000.0f);
        for (int32_t i = 0; i < RL_MAIN_LIST_CAPACITY; ++i) {
            entries.push_back({entities[size_t(i % k_entities)].get(), 1, i % 4, int32_t(random() % 256),
                               distance(random), &pass, -1, 0});
        }
    }

    bench_pass pass;
    std::vector<std::unique_ptr<bench_instance>> entities;
    rl_scene* scene = nullptr;
    rl_ngen_scene_renderer* renderer = nullptr;
    std::vector<rl_render_entry> entries;
};

bench_world* g_world = nullptr;

void bm_sort_and_draw(benchmark::State& state)
{
    rl_scene_renderer* const r = g_world->renderer;
    const int32_t n = int32_t(g_world->entries.size());
    for (auto _ : state) {
        std::memcpy(r->main_list.entries, g_world->entries.data(), sizeof(rl_render_entry) * size_t(n));
        r->main_list.count.store(n);
        rl_scene_renderer_sort_and_draw(r, r->main_list.entries, n, true, true, false, false);
    }
}

void bm_std_sort_raw_loop(benchmark::State& state)
{
    std::vector<rl_render_entry> list(g_world->entries.size());
    gpu::DeviceContext* const context = rl_get_immediate_context();
    for (auto _ : state) {
        std::memcpy(list.data(), g_world->entries.data(), sizeof(rl_render_entry) * list.size());
        std::sort(list.begin(), list.end(), [](const rl_render_entry& a, const rl_render_entry& b) {
            return a.distance != b.distance ? a.distance > b.distance : a.sort_key > b.sort_key;
        });
        for (const rl_render_entry& e : list) {
            benchmark::DoNotOptimize(e.entity);
            context->DrawIndexed(k_index_count, 0, 0);
        }
    }
}

// The lights and the boxes: positions in a 200 m cube.
struct light_scene {
    light_scene()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> place(-100.0f, 100.0f);
        std::uniform_real_distribution<float> reach(10.0f, 30.0f);
        std::uniform_real_distribution<float> axis(-1.0f, 1.0f);
        for (int32_t i = 0; i < RL_FORWARD_LIGHTS; ++i) {
            rl_forward_light& p = points[i];
            p = {};
            p.m[0][0] = place(random);
            p.m[1][0] = place(random);
            p.m[2][0] = place(random);
            p.m[1][1] = reach(random);
            rl_forward_light& s = spots[i];
            s = {};
            s.m[0][0] = place(random);
            s.m[1][0] = place(random);
            s.m[2][0] = place(random);
            const vector3 d = vector3_normalize_safe({axis(random), axis(random), axis(random)});
            s.m[0][1] = d.x;
            s.m[1][1] = d.y;
            s.m[2][1] = d.z;
            s.m[1][3] = 0.5f;
            s.m[3][3] = reach(random);
        }
        for (int32_t i = 0; i < k_boxes; ++i) {
            const vector3 c = {place(random), place(random), place(random)};
            const float h = 0.5f + float(random() % 4);
            boxes.push_back({c - vector3{h, h, h}, c + vector3{h, h, h}});
        }
    }
    static vector3 vector3_normalize_safe(const vector3& v)
    {
        const float length = vector3_length(v);
        return length > 0.0f ? v * (1.0f / length) : vector3{0.0f, 0.0f, 1.0f};
    }

    rl_forward_light points[RL_FORWARD_LIGHTS];
    rl_forward_light spots[RL_FORWARD_LIGHTS];
    std::vector<std::pair<vector3, vector3>> boxes;
};

light_scene* g_lights = nullptr;

void bm_forward_lights(benchmark::State& state)
{
    rl_scene_renderer* const r = g_world->renderer;
    std::memcpy(r->point_lights, g_lights->points, sizeof(g_lights->points));
    std::memcpy(r->spot_lights, g_lights->spots, sizeof(g_lights->spots));
    r->point_light_count = RL_FORWARD_LIGHTS;
    r->spot_light_count = RL_FORWARD_LIGHTS;
    for (auto _ : state) {
        for (const auto& [lo, hi] : g_lights->boxes) {
            rl_scene_renderer_setup_forward_lights(r, lo, hi);
        }
    }
}

void bm_partial_sort_lights(benchmark::State& state)
{
    rl_state_manager* const manager = rl_get_state_manager();
    std::vector<std::pair<float, int32_t>> order(RL_FORWARD_LIGHTS);
    rl_forward_light chosen[RL_FORWARD_LIGHTS_SELECTED];
    auto choose = [&](const rl_forward_light* table, const vector3& lo, const vector3& hi, uint32_t id) {
        for (int32_t i = 0; i < RL_FORWARD_LIGHTS; ++i) {
            const rl_forward_light& l = table[i];
            order[size_t(i)] = {bbox_distance_squared(lo, hi, {l.m[0][0], l.m[1][0], l.m[2][0]}), i};
        }
        std::partial_sort(order.begin(), order.begin() + RL_FORWARD_LIGHTS_SELECTED, order.end());
        for (int32_t k = 0; k < RL_FORWARD_LIGHTS_SELECTED; ++k) {
            chosen[k] = table[order[size_t(k)].second];
        }
        rl_set_shader_constant_by_id(manager, id, chosen);
    };
    for (auto _ : state) {
        for (const auto& [lo, hi] : g_lights->boxes) {
            choose(g_lights->points, lo, hi, 84);
            choose(g_lights->spots, lo, hi, 85);
            rl_state_manager_set_constant4(manager, 83, 8.0f, 8.0f, 8.0f, 8.0f);
        }
    }
}

BENCHMARK(bm_sort_and_draw);
BENCHMARK(bm_std_sort_raw_loop);
BENCHMARK(bm_forward_lights);
BENCHMARK(bm_partial_sort_lights);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    gpu::NullPlatform platform;
    if (!bench_start_null_renderer(&platform)) {
        return 0;
    }
    {
        auto world = std::make_unique<bench_world>();
        auto lights = std::make_unique<light_scene>();
        g_world = world.get();
        g_lights = lights.get();
        ratio_reporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        std::printf("\ntime ratios (ours / comparator; below 1 is faster):\n");
        print_time_ratio(reporter, "%-66s %6.3f\n", "sort and draw / std::sort + raw draws (target <= 1.3)",
                         "bm_sort_and_draw", "bm_std_sort_raw_loop");
        print_time_ratio(reporter, "%-66s %6.3f\n", "forward light selection / std::partial_sort (target <= 1.0)",
                         "bm_forward_lights", "bm_partial_sort_lights");
        world->renderer->current_pass = nullptr;
        rl_ngen_scene_renderer_destroy(world->renderer);
        g_world = nullptr;
        world.reset();
    }
    benchmark::Shutdown();
    bench_stop_renderer();
    return 0;
}
