// The scene renderer on the null device: render lists and their sort, list
// drawing (fade, collection, the kind lists), gathering with and without
// jobs, the frame order of the main view, forward lights and cube maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/scheduler/scheduler.h"
#include "lib/jolib/util/threads/thread.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_cubemap.h"
#include "lib/render_lib/rl_generic_floating_decal_renderer.h"
#include "lib/render_lib/rl_generic_raycast_renderer.h"
#include "lib/render_lib/rl_generic_terrain_renderer.h"
#include "lib/render_lib/rl_generic_visibility_manager.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_metrics.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_render_pass.h"
#include "lib/render_lib/rl_render_task_context.h"
#include "lib/render_lib/rl_render_to_texture_pass.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_store_preview.h"
#include "lib/render_lib/rl_test_entity.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_ngen_scene_renderer.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_texture_record.h"

namespace {

rl_state_manager* sr_manager()
{
    return rl_get_state_manager();
}

const float* sr_constant(uint32_t id)
{
    return rl_constant_block_read(rl_state_manager_constants(sr_manager()), id);
}

uint32_t sr_state(uint32_t id)
{
    return rl_state_manager_get_render_state(sr_manager(), id);
}

// An instance that lists a given set of parts, gathers them on jobs and
// records its renders with the depth states they saw.
class sr_instance : public rl_renderable_instance {
public:
    void release() override {}
    void render(uint32_t render_flags) override
    {
        renders.push_back({render_flags, sr_state(RL_RS_DEPTH_WRITE), std::bit_cast<float>(sr_state(10))});
    }
    void draw() override {}
    void list_parts(rl_scratch_list* list, uint32_t) override
    {
        for (const rl_scratch_record& p : parts) {
            if (list->count < list->capacity) {
                list->items[list->count++] = p;
            }
        }
    }
    void self_gather(rl_pass_context*, rl_scratch_list* list) override { list_parts(list, 0); }

    struct render_record {
        uint32_t flags;
        uint32_t depth_write;
        float bias;
    };
    std::vector<rl_scratch_record> parts;
    std::vector<render_record> renders;
};

// A pass that records what it draws and the fade constant each draw saw.
class sr_pass : public rl_base_render_pass {
public:
    void release() override {}
    void draw_batched(rl_batched_pass*, uint32_t mask) override
    {
        masks.push_back(mask);
        fills.push_back(sr_state(28));
        list_modes.push_back(terrain != nullptr ? terrain->list_mode : -1);
    }
    void begin() override { ++begins; }
    void end() override { ++ends; }
    void draw_entity(rl_renderable_instance* entity, int32_t part, int32_t) override
    {
        draws.push_back({entity, part, sr_constant(36)[0], sr_state(RL_RS_DEPTH_WRITE),
                         rl_state_manager_get_targets(sr_manager())});
    }

    struct draw_record {
        rl_renderable_instance* entity;
        int32_t part;
        float fade;
        uint32_t depth_write;
        rl_target_binding targets;
    };
    std::vector<draw_record> draws;
    std::vector<uint32_t> masks;
    std::vector<uint32_t> fills;
    std::vector<int32_t> list_modes;  // the terrain's at each batched drawing
    int32_t begins = 0;
    int32_t ends = 0;
};

class scene_renderer : public ::testing::Test {
protected:
    scene_renderer()
    {
        r->scene = scene.scene;
        r->initialise(nullptr);
        r->current_pass = &pass;
        r->reset_scratch_list();
    }
    ~scene_renderer() override
    {
        r->current_pass = nullptr;
        rl_ngen_scene_renderer_destroy(r);
    }

    // A visible instance of the scene (in both view bits).
    sr_instance* make(uint32_t flags = 0)
    {
        instances.push_back(std::make_unique<sr_instance>());
        sr_instance* const e = instances.back().get();
        rl_scene_entity_set_flags(e, e->flags | flags);
        e->group->visible_views[e->group_slot] = 0x3;
        return e;
    }

    rl_render_entry entry(rl_renderable_instance* e, float distance, int32_t key = 0, int32_t fade = 0)
    {
        return {e, 1, -1, key, distance, &pass, -1, fade};
    }

    rl_test_renderer renderer;
    rl_test_scene scene{64};
    std::vector<std::unique_ptr<sr_instance>> instances;
    rl_ngen_scene_renderer* r = rl_ngen_scene_renderer_create();
    sr_pass pass;
};

TEST_F(scene_renderer, full_lists_count_on_and_readers_clamp)
{
    sr_instance* const e = make();
    for (int32_t i = 0; i < 9300; ++i) {
        rl_scene_renderer_add_entry(r, e, &pass, float(i), 0, i, 0, -1, -1);
    }
    EXPECT_EQ(r->main_list.count.load(), 9300) << "the count runs past the capacity";
    EXPECT_EQ(r->main_list.size(), 9216);
    rl_scene_renderer_sort_and_draw(r, r->main_list.entries, r->main_list.count.load(), false, true, false, false);
    ASSERT_EQ(pass.draws.size(), 9216u) << "only the first 9,216 are drawn";
    EXPECT_EQ(pass.draws.back().part, 9215);

    rl_scene_renderer_clear_lists(r);
    std::vector<rl_render_entry> batch(9210, entry(e, 1.0f));
    EXPECT_EQ(rl_scene_renderer_append_main(r, batch.data(), 9210), 9210);
    EXPECT_EQ(rl_scene_renderer_append_main(r, batch.data(), 10), 6);
    EXPECT_EQ(r->main_list.count.load(), 9216);
    EXPECT_EQ(rl_scene_renderer_append_main(r, batch.data(), 3), 0);
    EXPECT_EQ(r->main_list.count.load(), 9216);

    // Kinds 3 and 4 go to their own lists; the sort key defaults to the
    // entity's.
    e->sort_key = 17;
    rl_scene_renderer_add_entry(r, e, &pass, 1.0f, 3, -1, 0, -1, -1);
    rl_scene_renderer_add_entry(r, e, &pass, 1.0f, 4, -1, 0, 5, -1);
    rl_scene_renderer_add_entry(r, e, &pass, 1.0f, 7, -1, 0, 5, -1);
    ASSERT_EQ(r->kind3_list.size(), 1);
    EXPECT_EQ(r->kind3_list.entries[0].sort_key, 17);
    ASSERT_EQ(r->kind4_list.size(), 1);
    EXPECT_EQ(r->kind4_list.entries[0].sort_key, 5);
    rl_scene_renderer_clear_lists(r);
    EXPECT_EQ(r->main_list.count.load() + r->kind3_list.count.load() + r->kind4_list.count.load(), 0);
}

TEST_F(scene_renderer, the_sort_puts_the_farthest_first_and_near_ties_by_key)
{
    sr_instance* const e = make();
    const struct {
        float a, b;
        int32_t key_a, key_b;
        bool a_first;
    } rows[] = {
        {10.0f, 10.00005f, 1, 2, false},                               // within 0.0001: the larger key first
        {10.0f, 10.00005f, 2, 1, true},  {10.0f, 10.2f, 9, 1, false},  // the farther first
        {10.2f, 10.0f, 1, 9, true},      {5.0f, 5.0f, -1, -3, true},   // signed keys
    };
    rl_render_entry scratch[2];
    for (const auto& row : rows) {
        rl_render_entry list[2] = {entry(e, row.a, row.key_a), entry(e, row.b, row.key_b)};
        rl_scene_renderer_sort_by_distance(list, 2, scratch);
        EXPECT_EQ(list[0].distance == row.a && list[0].sort_key == row.key_a, row.a_first)
            << row.a << " / " << row.b << " keys " << row.key_a << " / " << row.key_b;
    }
}

TEST_F(scene_renderer, a_full_list_of_near_equal_distances_sorts_within_its_bounds)
{
    // Chains of distances closer than the tie rule make the comparison
    // intransitive; the sort must still only permute the list.
    sr_instance* const e = make();
    std::mt19937 random(7);
    std::vector<rl_render_entry> list;
    for (int32_t i = 0; i < RL_MAIN_LIST_CAPACITY; ++i) {
        list.push_back(entry(e, 10.0f + float(random() % 64) * 0.00003f, int32_t(random() % 1000) - 500));
        list.back().part = i;
    }
    std::vector<rl_render_entry> sorted = list;
    rl_scene_renderer_sort_by_distance(sorted.data(), int32_t(sorted.size()), r->sort_scratch);
    std::vector<int32_t> parts;
    for (const rl_render_entry& s : sorted) {
        parts.push_back(s.part);
    }
    std::sort(parts.begin(), parts.end());
    for (int32_t i = 0; i < RL_MAIN_LIST_CAPACITY; ++i) {
        ASSERT_EQ(parts[size_t(i)], i);
    }
}

TEST_F(scene_renderer, entries_fade_by_distance_and_reverse)
{
    sr_instance* const plain = make();
    sr_instance* const reversed = make(RL_ENTITY_FADE_REVERSED);
    rl_render_entry list[] = {entry(plain, 4900.0f, 0, 1),    entry(plain, 4900.0f, 0, -1),
                              entry(reversed, 4900.0f, 0, 1), entry(plain, 10000.0f, 0, 1),
                              entry(plain, 100.0f, 0, 1),     entry(plain, 4900.0f, 0, 0)};
    r->draw_list(list, 6, false, false);
    ASSERT_EQ(pass.draws.size(), 6u);
    const float expected[] = {0.5f, -0.5f, -0.5f, 1.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(pass.draws[i].fade, expected[i], 1e-5f) << i;
    }
    EXPECT_EQ(sr_constant(36)[0], 0.0f) << "reset after each draw";
    EXPECT_EQ(pass.begins, 1);
    EXPECT_EQ(pass.ends, 1);
}

TEST_F(scene_renderer, list_drawing_skips_and_collects_flagged_entities)
{
    sr_instance* const shown = make();
    sr_instance* const flagged = make(RL_ENTITY_COLLECTED);
    sr_instance* const depth_only = make(RL_ENTITY_DEPTH_ONLY_DRAW);
    sr_instance* const unseen = make();
    unseen->group->visible_views[unseen->group_slot] = 0x4;
    rl_render_entry first[] = {entry(shown, 1.0f), entry(flagged, 2.0f), entry(depth_only, 3.0f), entry(unseen, 4.0f)};
    rl_scene_renderer_add_entry(r, shown, &pass, 9.0f, 3, -1, 0, -1, -1);
    rl_scene_renderer_sort_and_draw(r, first, 4, true, false, false, false);
    ASSERT_EQ(pass.draws.size(), 2u) << "the kind-3 entry, then the one shown entry of the list";
    EXPECT_EQ(pass.draws[1].entity, shown);
    ASSERT_EQ(r->collected_count, 1);
    EXPECT_EQ(r->collected_items[0], flagged);

    // The collected list was not empty: a later list's flagged entity stays
    // out.
    sr_instance* const later = make(RL_ENTITY_COLLECTED);
    rl_render_entry second[] = {entry(later, 1.0f)};
    r->collect_flagged(second, 1);
    EXPECT_EQ(r->collected_count, 1);

    // Depth-only drawing draws only the depth-only entity.
    pass.draws.clear();
    r->draw_list(first, 4, true, false);
    ASSERT_EQ(pass.draws.size(), 1u);
    EXPECT_EQ(pass.draws[0].entity, depth_only);
}

TEST_F(scene_renderer, a_changed_current_pass_ends_the_old_one)
{
    sr_instance* const e = make();
    sr_pass other;
    struct switching_pass : sr_pass {
        void draw_entity(rl_renderable_instance* entity, int32_t part, int32_t value) override
        {
            sr_pass::draw_entity(entity, part, value);
            *current = next;
        }
        rl_render_pass** current = nullptr;
        rl_render_pass* next = nullptr;
    } first;
    first.current = &r->current_pass;
    first.next = &other;
    r->current_pass = &first;
    rl_render_entry list[] = {entry(e, 2.0f), entry(e, 1.0f)};
    r->draw_list(list, 2, false, false);
    EXPECT_EQ(first.draws.size(), 1u);
    EXPECT_EQ(first.ends, 1);
    EXPECT_EQ(other.begins, 1);
    EXPECT_EQ(other.draws.size(), 1u);
    EXPECT_EQ(other.ends, 1);
    r->current_pass = &pass;
}

TEST_F(scene_renderer, decals_and_the_wireframe_overlay_draw_in_their_states)
{
    sr_instance* const plain = make();
    sr_instance* const flagged = make();
    r->plain_decals.items[r->plain_decals.count++] = plain;
    r->flagged_decals.items[r->flagged_decals.count++] = flagged;
    const uint32_t write_before = sr_state(RL_RS_DEPTH_WRITE);
    rl_scene_renderer_draw_decals(r);
    ASSERT_EQ(plain->renders.size(), 1u);
    EXPECT_EQ(plain->renders[0].flags, 1u);
    EXPECT_EQ(plain->renders[0].depth_write, 0u);
    EXPECT_EQ(plain->renders[0].bias, -70.0f);
    ASSERT_EQ(flagged->renders.size(), 1u);
    EXPECT_EQ(flagged->renders[0].flags, 4u);
    EXPECT_EQ(sr_state(RL_RS_DEPTH_WRITE), write_before) << "the groups are popped";
    EXPECT_EQ(sr_state(10), 0u);

    rl_camera* const cam = rl_camera_create();
    r->camera = cam;
    r->draw_wireframe_overlay();
    EXPECT_TRUE(pass.fills.empty()) << "off unless the wireframe view is on";
    r->wireframe_view = 1;
    r->draw_wireframe_overlay();
    EXPECT_EQ(sr_state(28), 2u) << "solid again";
    EXPECT_EQ(cam->depth_offset, 0.0f) << "the offset is taken back";
    r->camera = nullptr;
    cam->release();
}

TEST_F(scene_renderer, begin_view_clears_the_metrics_and_pushes_the_environment)
{
    rl_renderer_metrics* const m = rl_renderer::instance()->metrics;
    m->warnings = 0x10000 | 0x1000 | 0x4;
    m->frame_counters[0] = 9;
    rl_scene_environment& env = scene.scene->environment;
    env.color_a[0] = 0.25f;
    env.color_b[2] = 0.75f;
    const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    std::memcpy(env.value, value, sizeof(value));
    r->view_override.enable = r->view_override.kind = 1;
    const uint32_t view_states[] = {RL_RS_BLEND_ENABLE, RL_RS_STENCIL_ENABLE, RL_RS_SCISSOR_ENABLE, 10u};
    rl_state_list dirty;
    for (const uint32_t state : view_states) {
        rl_state_list_add(&dirty, state, 1);
    }
    rl_state_manager_apply_state_data(sr_manager(), dirty);
    r->begin_view(false);
    for (const uint32_t state : view_states) {
        EXPECT_EQ(sr_state(state), 0u) << "the view starts with state " << state << " off";
    }
    EXPECT_EQ(sr_state(RL_RS_DEPTH_WRITE), 1u) << "outside the view's block";
    EXPECT_EQ(m->warnings.load(), 0x10000u);
    EXPECT_EQ(m->frame_counters[0], 0u);
    EXPECT_EQ(r->view_override.enable, 0);
    EXPECT_EQ(r->view_override.kind, 0);
    const float* const a = sr_constant(5);
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(a[1], 1.0f);
    EXPECT_EQ(a[2], 0.01f);
    EXPECT_EQ(sr_constant(6)[3], 1.0f);
    EXPECT_EQ(sr_constant(40)[0], 0.25f);
    EXPECT_EQ(sr_constant(41)[2], 0.75f);
    EXPECT_EQ(sr_constant(43)[0], 128.0f / 255.0f);
    EXPECT_EQ(sr_constant(1)[3], 4.0f);
}

TEST_F(scene_renderer, the_visibility_update_fills_the_category_lists)
{
    sr_instance* const a = make();
    sr_instance* const b = make();
    rl_renderable_instance_set_layer5(b, true, true);
    sr_instance* const ui = make();
    rl_scene_entity_set_render_layer(ui, 7);
    r->update_visibility();
    ASSERT_EQ(r->instances.count, 1);
    EXPECT_EQ(r->instances.items[0], a);
    ASSERT_EQ(r->category5.count, 1);
    EXPECT_EQ(r->category5.items[0], b);
    ASSERT_EQ(r->ui_scene.count, 1);
    EXPECT_EQ(r->ui_scene.items[0], ui);
    EXPECT_EQ(r->metrics->visible_count, 3u);
}

// The three gather paths; gathering on jobs gives the same main list (as a
// set) as gathering on the calling thread.
TEST_F(scene_renderer, gathering_on_jobs_gives_the_same_lists)
{
    thread_table_init(nullptr, nullptr);
    std::vector<sr_instance*> all;
    sr_instance* const single = make(RL_ENTITY_SINGLE_ENTRY);
    single->sort_key = 3;
    sr_instance* const kind = make();
    kind->list_kind = 4;
    sr_instance* const parts = make();
    parts->parts = {{0, 5.0f, 0}, {1, 6.0f, 1}};
    for (int32_t i = 0; i < 40; ++i) {
        sr_instance* const e = make(RL_ENTITY_GATHERS_PARTS);
        e->gather_cost = uint16_t(i % 5 == 0 ? 200 : 40 + i);
        e->parts = {{i, float(i), 0}, {100 + i, float(i) + 0.5f, 0}};
    }
    rl_camera* const cam = rl_camera_create();
    cam->transform.pos = {0.0f, 0.0f, -10.0f};
    r->camera = cam;
    r->update_visibility();
    ASSERT_EQ(r->instances.count, 43);

    auto gathered = [&] {
        rl_scene_renderer_clear_lists(r);
        r->gather_render_lists(true);
        std::multiset<std::tuple<const void*, int32_t, float, uint32_t>> set;
        for (int32_t i = 0; i < r->main_list.size(); ++i) {
            const rl_render_entry& e = r->main_list.entries[i];
            set.insert({e.entity, e.part, e.distance, e.kind});
        }
        return set;
    };
    const auto inline_set = gathered();
    EXPECT_EQ(r->gather_jobs_queued, 0) << "no scheduler: gathered on the calling thread";
    EXPECT_EQ(inline_set.size(), 1u + 2u + 80u);
    EXPECT_EQ(inline_set.count({single, -1, 81.0f, 1u}), 1u) << "one entry at the box distance";
    ASSERT_EQ(r->kind4_list.size(), 1);
    EXPECT_EQ(r->kind4_list.entries[0].entity, kind);

    std::vector<uint8_t> block(scheduler_memory_needed());
    mempool pool;
    pool.init(block.data(), block.size(), "gather test", 16, 0);
    ASSERT_TRUE(scheduler_start(&pool));
    for (int32_t run = 0; run < 3; ++run) {
        EXPECT_EQ(gathered(), inline_set) << run;
        // Eight costly entities alone; 32 cheap ones of 41-79 in runs of 300.
        EXPECT_GE(r->gather_jobs_queued, 8 + 4);
    }
    scheduler_stop();
    r->camera = nullptr;
    cam->release();
}

TEST_F(scene_renderer, the_main_view_runs_in_the_pipeline_order)
{
    rl_camera* const cam = rl_camera_create();
    r->camera = cam;
    r->current_pass = nullptr;
    call_trace_clear();
    EXPECT_EQ(r->render_frame(), 1);
    const std::vector<std::string> expected = {"set_view_camera",
                                               "frame_timer",
                                               "begin_view",
                                               "new_passes",
                                               "reset_scratch_list",
                                               "clear_lists",
                                               "update_visibility",
                                               "undergrowth_update",
                                               "prepare_lights",
                                               "gather_render_lists",
                                               "upload_scene_tints",
                                               "set_target_size_constant",
                                               "draw_batched_secondary prepass",
                                               "draw_batched_secondary",
                                               "draw_decals",
                                               "draw_extra",
                                               "draw_batched_primary",
                                               "draw_shadowcaster_view",
                                               "draw_category_pass selected",
                                               "draw_category_pass",
                                               "end_view"};
    const std::set<std::string> own(expected.begin(), expected.end());
    std::vector<std::string> steps;
    for (const std::string& call : call_trace_get()) {
        if (own.count(call) != 0) {
            steps.push_back(call);
        }
    }
    EXPECT_EQ(steps, expected);
    // The main view's per-frame steps ran inside begin_view.
    const std::vector<std::string> calls = call_trace_get();
    const auto at = [&](const char* name) { return std::find(calls.begin(), calls.end(), name) - calls.begin(); };
    EXPECT_LT(at("begin_view"), at("rl_shadow_system_frame_step"));
    EXPECT_LT(at("rl_shadow_system_frame_step"), at("new_passes"));
    EXPECT_EQ(r->camera_set, 0) << "cleared by end_view";
    EXPECT_EQ(r->current_pass, nullptr) << "released at the end of the frame";
    EXPECT_EQ(r->batched, nullptr);

    // A second frame with the camera already set skips set_view_camera.
    r->camera_set = 1;
    call_trace_clear();
    r->render_frame();
    const std::vector<std::string> second = call_trace_get();
    EXPECT_EQ(std::count(second.begin(), second.end(), "set_view_camera"), 0);
    r->camera = nullptr;
    cam->release();
}

// Point records: position at [0..2][0], radius at [1][1]. Spot records:
// position in the first column, direction in the second, threshold at
// [1][3], range at [3][3].
rl_forward_light sr_point(float x, float y, float z, float radius)
{
    rl_forward_light l = {};
    l.m[0][0] = x;
    l.m[1][0] = y;
    l.m[2][0] = z;
    l.m[1][1] = radius;
    return l;
}

rl_forward_light sr_spot(const vector3& p, const vector3& d, float range, float threshold)
{
    rl_forward_light l = {};
    l.m[0][0] = p.x;
    l.m[1][0] = p.y;
    l.m[2][0] = p.z;
    l.m[0][1] = d.x;
    l.m[1][1] = d.y;
    l.m[2][1] = d.z;
    l.m[1][3] = threshold;
    l.m[3][3] = range;
    return l;
}

TEST_F(scene_renderer, forward_lights_take_the_nearest_that_reach_the_box)
{
    // Twelve points along x, farthest first in the table, and the box
    // [-1, 1]^3: radius 5 reaches it from x below 6 (x = 2..5), and the two
    // farthest (x = 12, 13) have radius 50.
    for (int32_t i = 0; i < 12; ++i) {
        r->point_lights[i] = sr_point(2.0f + float(11 - i), 0.0f, 0.0f, i < 2 ? 50.0f : 5.0f);
    }
    r->point_light_count = 12;
    r->spot_lights[0] = sr_spot({0.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f, 0.9f);   // points at the box
    r->spot_lights[1] = sr_spot({0.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 10.0f, 0.5f);    // points away
    r->spot_lights[2] = sr_spot({0.0f, 30.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f, 0.5f);  // out of range
    r->spot_light_count = 3;
    rl_scene_renderer_setup_forward_lights(r, {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(r->selected_points, 6);
    float last = -1.0f;
    for (int32_t i = 0; i < r->selected_points; ++i) {
        const float x = r->point_lights[i].m[0][0];
        EXPECT_GE(x, last) << "nearest first";
        last = x;
    }
    EXPECT_EQ(r->selected_spots, 1);
    EXPECT_EQ(r->spot_lights[0].m[1][0], 5.0f);
    const float* const sel = sr_constant(83);
    EXPECT_EQ(sel[0], 15.0f);
    EXPECT_EQ(sel[1], 6.0f);
    EXPECT_EQ(sel[2], 1.0f);
    EXPECT_EQ(sel[3], 15.0f);
    EXPECT_EQ(sr_constant(84)[0], r->point_lights[0].m[0][0]) << "the table as reordered";

    // At most eight of each.
    for (int32_t i = 0; i < 20; ++i) {
        r->point_lights[i] = sr_point(float(i) * 0.1f, 0.0f, 0.0f, 10.0f);
    }
    r->point_light_count = 20;
    rl_scene_renderer_setup_forward_lights(r, {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(r->selected_points, 8);
}

TEST_F(scene_renderer, cube_maps_are_chosen_by_overlap_then_the_global_one)
{
    rl_cubemap_clear_registered();
    std::vector<std::unique_ptr<rl_cubemap>> maps;
    auto add = [&](const vector3& p, float half, uint32_t flags) {
        maps.push_back(std::make_unique<rl_cubemap>());
        rl_cubemap* const c = maps.back().get();
        c->transform.pos = p;
        c->half_sizes = {half, half, half};
        c->cubemap_flags = flags;
        return rl_cubemap_register(c);
    };
    add({0.0f, 0.0f, 0.0f}, 5.0f, 0);                    // 0: overlaps
    add({100.0f, 0.0f, 0.0f}, 5.0f, RL_CUBEMAP_GLOBAL);  // 1: global
    add({12.0f, 0.0f, 0.0f}, 2.0f, 0);                   // 2: touches only (not strict)
    rl_cubemap global;
    global.half_sizes = {2.0f, 4.0f, 8.0f};
    global.scale = -1.0f;
    rl_cubemap_set_current(&global);
    sr_instance* const e = make();
    e->world_center = {5.0f, 0.0f, 0.0f};
    e->world_half_extents = {5.0f, 1.0f, 1.0f};
    e->flags &= ~RL_ENTITY_BOUNDS_STALE;
    rl_scene_renderer_setup_cubemaps(r, e);
    // Taken from the last back: 1 (global), 0 (overlap); then the current one.
    // Their textures on pixel-shader slots 10-12; the current one twice.
    const float* const slots = sr_constant(82);
    const float bound[4] = {10.0f, 11.0f, 12.0f, 12.0f};
    EXPECT_EQ(0, std::memcmp(slots, bound, sizeof(bound)));
    const float* const first0 = sr_constant(72);
    EXPECT_FLOAT_EQ(first0[0], 1.0f / 5.0f);
    const float* const params_global = sr_constant(74);
    EXPECT_FLOAT_EQ(params_global[0], 1.0f / 2.0f) << "fade 1 over scale 1 x 2";
    EXPECT_FLOAT_EQ(params_global[1], 4.0f / 4.0f);
    EXPECT_FLOAT_EQ(params_global[2], 4.0f / 4.0f) << "the third uses y as written";
    EXPECT_FLOAT_EQ(params_global[3], 1.0f / 8.0f);
    EXPECT_EQ(sr_constant(78)[3], 4.0f);
    const float* const values = sr_constant(80);
    EXPECT_EQ(values[2], 0.5f);
    EXPECT_EQ(values[3], 2.0f);

    float first[4];
    float second[4];
    rl_scene_renderer_cubemap_params(nullptr, first, second);
    EXPECT_EQ(first[0], 10000.0f);
    EXPECT_EQ(first[3], 0.0f);
    EXPECT_EQ(second[0], 0.0f);
    rl_cubemap_set_current(nullptr);
    rl_cubemap_clear_registered();
}

TEST_F(scene_renderer, the_ui_scene_draws_its_parts_in_its_category_passes)
{
    sr_instance* const ui = make();
    ui->parts = {{3, 2.0f, 0}, {4, 1.0f, 0}};
    sr_instance* const hidden = make();
    hidden->group->visible_views[hidden->group_slot] = 0x2;  // not in the primary view
    r->ui_scene.items[r->ui_scene.count++] = ui;
    r->ui_scene.items[r->ui_scene.count++] = hidden;
    // Parts only listed (flags 0): nothing drawn; flag 1 draws the list
    // through a pass of its own.
    r->draw_category_list(0, true, 1, 0, false);
    EXPECT_TRUE(ui->renders.empty());
    EXPECT_EQ(r->ui_list.count.load(), 0) << "emptied after drawing";
    EXPECT_EQ(r->current_pass, &pass) << "the saved pass returns";
    r->draw_category_list(0, true, 1, 0x2, false);
    ASSERT_EQ(ui->renders.size(), 1u) << "flag 2: the instance draws itself";
    EXPECT_EQ(ui->renders[0].flags, 1u);
    EXPECT_TRUE(hidden->renders.empty());

    // The category pass leaves the depth and colour-write states as they
    // were (depth write stays 1).
    const uint32_t depth_function = sr_state(RL_RS_DEPTH_FUNCTION);
    rl_scene_renderer_draw_category_pass(r, true, 0x6, false);
    EXPECT_EQ(ui->renders.size(), 2u);
    EXPECT_EQ(ui->renders[1].depth_write, 1u);
    EXPECT_EQ(sr_state(RL_RS_DEPTH_FUNCTION), depth_function);
    r->ui_scene.count = 0;
    rl_scene_renderer_draw_category_pass(r, false, 0x6, false);
    EXPECT_EQ(ui->renders.size(), 2u) << "nothing without members";
}

TEST_F(scene_renderer, small_operations)
{
    // Floating decals: 1,024 fit; an overflow warns.
    rl_floating_decal_renderer_clear();
    std::vector<rl_floating_decal> decals(1000);
    rl_renderer::instance()->metrics->warnings = 0;
    EXPECT_TRUE(rl_scene_renderer_append_floating_decals(r, decals.data(), 1000));
    EXPECT_FALSE(rl_scene_renderer_append_floating_decals(r, decals.data(), 30));
    EXPECT_EQ(rl_floating_decal_renderer_count(), RL_FLOATING_DECALS);
    EXPECT_NE(rl_renderer::instance()->metrics->warnings.load() & RL_METRICS_FLOATING_DECALS_FULL, 0u);
    rl_floating_decal_renderer_clear();

    // The size constant: tint factor 1.0 and the output size as the pair.
    r->set_target_size_constant();
    const float* const pair = sr_constant(2);
    EXPECT_EQ(pair[0], 1280.0f);
    EXPECT_EQ(pair[1], 720.0f);

    // Pixel-shader texture slots: out of range ignored.
    rl_set_ps_texture_view(16, nullptr);
    rl_set_ps_texture_view(-1, nullptr);
    rl_set_ps_texture_view(14, nullptr);

    const float a[4] = {1, 2, 3, 4};
    const float b[4] = {5, 6, 7, 8};
    rl_scene_renderer_set_specular_powers(r, a, b);
    EXPECT_EQ(rl_scene_renderer_specular_powers(r)[1][3], 8.0f);
    // The attachment hears of the UI scene's drawing.
    struct sr_attachment : rl_scene_attachment {
        void draw(int32_t a, int32_t b) override { calls.push_back({a, b}); }
        std::vector<std::pair<int32_t, int32_t>> calls;
    } attachment;
    r->draw_scene_attachment(2, 3);  // none yet: nothing happens
    rl_scene_renderer_set_attachment(r, &attachment);
    EXPECT_EQ(rl_scene_renderer_get_attachment(r), &attachment);
    r->draw_category_list(0, true, 1, 0x1, false);
    r->ui_scene.items[r->ui_scene.count++] = make();
    rl_scene_renderer_draw_category_pass(r, false, 0x1, true);
    const std::vector<std::pair<int32_t, int32_t>> told = {{0, 0}, {0, 1}, {0, 0}};
    EXPECT_EQ(attachment.calls, told);
    r->ui_scene.count = 0;
    rl_scene_renderer_set_attachment(r, nullptr);
    EXPECT_TRUE(rl_scene_renderer_thread_lighting());
    r->point_light_count = 3;
    r->spot_light_count = 2;
    EXPECT_EQ(rl_scene_renderer_forward_light_count(r), 5);

    // The shadow-caster view does nothing while its technique is missing.
    sr_instance* const caster = make();
    caster->group->visible_views[caster->group_slot] = 0x30;
    r->instances.items[r->instances.count++] = caster;
    r->shadowcaster_view = 1;
    rl_scene_renderer_draw_shadowcaster_view(r, false);
    EXPECT_TRUE(caster->renders.empty());
    EXPECT_EQ(rl_scene_renderer_shadowcaster_material_id(r), 0xFFFFu);
    EXPECT_EQ(rl_scene_renderer_shadowcaster_color(0x30), rl_scene_renderer_shadowcaster_color(0x3));
    EXPECT_EQ(rl_scene_renderer_shadowcaster_color(0xFF)[0], 1.0f);
    EXPECT_EQ(rl_scene_renderer_shadowcaster_color(0xFF)[1], 0.0f) << "four cascades and more: red";
}

// A render-task context keeps a thread's gathered entries and hands them to
// the lists in bulk, in the order made; other renderers' entries and
// threads without a context go straight to the lists.
TEST_F(scene_renderer, a_render_task_context_hands_its_entries_over_in_bulk)
{
    sr_instance* const e = make();
    auto context = std::make_unique<rl_render_task_context>();
    rl_render_task_context_begin(context.get(), r);
    EXPECT_EQ(rl_render_task_context_get(), context.get());
    const int32_t n = RL_TASK_CONTEXT_ENTRIES + 44;
    int32_t counts[5] = {};
    int32_t main_when_full = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t kind = i % 10 == 3 ? 3u : (i % 10 == 4 ? 4u : 1u);
        if (i == RL_TASK_CONTEXT_ENTRIES) {
            main_when_full = counts[1];
        }
        ++counts[kind];
        rl_scene_renderer_add_entry_gathered(r, e, &pass, float(i), kind, i, 0, -1, -1);
    }
    rl_scene_renderer_add_entry_gathered(r, e, &pass, 0.0f, 7, 0, 0, -1, -1);  // no such list: dropped
    EXPECT_EQ(r->main_list.size(), main_when_full) << "only the full context was handed over";
    EXPECT_EQ(r->kind3_list.size() + r->kind4_list.size(), RL_TASK_CONTEXT_ENTRIES - main_when_full);
    rl_render_task_context_end(context.get());
    EXPECT_EQ(rl_render_task_context_get(), nullptr);
    EXPECT_EQ(r->main_list.size(), counts[1]);
    EXPECT_EQ(r->kind3_list.size(), counts[3]);
    EXPECT_EQ(r->kind4_list.size(), counts[4]);
    std::vector<int32_t> made;
    for (int32_t i = 0; i < r->main_list.size(); ++i) {
        made.push_back(r->main_list.entries[i].part);
    }
    EXPECT_TRUE(std::is_sorted(made.begin(), made.end())) << "in the order made";
    EXPECT_EQ(r->kind3_list.entries[1].part, 13);
    EXPECT_EQ(r->kind4_list.entries[0].part, 4);
    EXPECT_EQ(r->kind4_list.entries[0].sort_key, e->sort_key);

    rl_scene_renderer_clear_lists(r);
    rl_render_task_context_begin(context.get(), nullptr);  // another renderer's context
    rl_scene_renderer_add_entry_gathered(r, e, &pass, 1.0f, 1, 0, 0, -1, -1);
    EXPECT_EQ(r->main_list.size(), 1);
    rl_render_task_context_end(context.get());
}

// An item preview of the stores draws the lists into colour target 0 with
// the main depth, depth writes by entity flag, and leaves the main list out.
TEST_F(scene_renderer, a_store_preview_draws_into_the_preview_targets)
{
    sr_instance* const solid = make();
    sr_instance* const glass = make(RL_ENTITY_PREVIEW_NO_DEPTH_WRITE);
    rl_render_entry list[2] = {entry(solid, 4.0f), entry(glass, 1.0f)};
    rl_state_manager_set_render_targets(sr_manager(), rl_target_binding{});
    r->draw_list(list, 2, false, true);
    ASSERT_EQ(pass.draws.size(), 2u);
    EXPECT_EQ(pass.draws[1].depth_write, 1u) << "not a store preview: the flag is not read";
    EXPECT_EQ(pass.draws[1].targets.depth, nullptr);

    store_preview_set_flag(true);
    pass.draws.clear();
    r->draw_list(list, 2, false, true);
    ASSERT_EQ(pass.draws.size(), 2u);
    EXPECT_EQ(pass.draws[0].depth_write, 1u);
    EXPECT_EQ(pass.draws[1].depth_write, 0u);
    const rl_render_target_record* const depth = rl_render_target_get(rl_render_texture_manager_get(), 51, nullptr);
    const rl_render_target_record* const color = rl_render_target_get(rl_render_texture_manager_get(), 0, nullptr);
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(pass.draws[0].targets.depth, rl_texture_get_dsv(depth->texture));
    EXPECT_EQ(pass.draws[0].targets.colors[0], rl_texture_get_rtv(color->texture));
    EXPECT_EQ(rl_state_manager_get_targets(sr_manager()).depth, nullptr) << "the targets are restored";

    pass.draws.clear();
    rl_scene_renderer_add_entry(r, solid, &pass, 1.0f, 1, -1, 0, -1, -1);
    r->draw_lists(0, false, false);
    EXPECT_TRUE(pass.draws.empty()) << "the main list is left out";
    store_preview_set_flag(false);
    r->draw_lists(0, false, false);
    EXPECT_EQ(pass.draws.size(), 1u);
}

// The terrain, undergrowth and raycast renderers the renderer creates:
// registration and initialisation, the terrain's list mode around the secondary batched
// drawing, its hook before the lists draw, its lists in the visibility
// slots 0, 3 and 6 (the raycast list in 8), and the per-view steps of a main
// view.
TEST_F(scene_renderer, the_terrain_and_undergrowth_follow_the_view)
{
    rl_generic_terrain_renderer* const terrain = r->terrain;
    rl_undergrowth_renderer* const undergrowth = r->undergrowth;
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(undergrowth, nullptr);
    EXPECT_EQ(terrain->renderer, r);
    EXPECT_EQ(undergrowth->initialised, 1);

    r->draw_batched_secondary(true);
    r->draw_batched_primary();
    const std::vector<int32_t> list_modes = {1, 0};
    EXPECT_EQ(pass.list_modes, list_modes) << "list mode only around the secondary drawing";
    EXPECT_EQ(terrain->list_mode, 0);

    rl_scene_renderer_draw_lists_timed(r, r->main_list.entries, 0, false, false, false);
    EXPECT_EQ(terrain->hook_calls, 1);

    r->update_visibility();
    const rl_generic_visibility_manager* const m = scene.scene->visibility_manager;
    EXPECT_EQ(m->lists[0], &terrain->lists[0]);
    EXPECT_EQ(m->lists[3], &terrain->lists[1]);
    EXPECT_EQ(m->lists[6], nullptr) << "no third terrain list: the instances fill slot 1 only";
    ASSERT_NE(r->raycast, nullptr);
    EXPECT_EQ(m->lists[8], &r->raycast->list) << "the raycast renderer's list";
    EXPECT_EQ(r->raycast->list.capacity, RL_RAYCAST_LIST_CAPACITY);
    EXPECT_EQ(terrain->view_updates, 1);
    EXPECT_EQ(undergrowth->view_steps, 1);
    rl_scene_entity* third[4];
    terrain->lists[2] = {third, 4, 0, 0};
    r->update_visibility();
    EXPECT_EQ(m->lists[6], &terrain->lists[2]);
    terrain->lists[2] = {};

    rl_camera* const cam = rl_camera_create();
    r->camera = cam;
    r->current_pass = nullptr;
    r->render_frame();
    EXPECT_EQ(terrain->view_steps, 1) << "the gather of the main view";
    EXPECT_EQ(undergrowth->updates, 1);
    r->camera = nullptr;
    cam->release();
}

// set_view_camera hands the camera's 24 culling vectors and four values to
// the visibility manager; the visibility pass gives every face of the
// ring's active passes one of 32 query slots with its flags and bit.
TEST_F(scene_renderer, the_visibility_manager_takes_the_camera_and_32_queries)
{
    rl_generic_visibility_manager* const m = scene.scene->visibility_manager;
    rl_camera* const cam = rl_camera_create();
    cam->near_distance = 0.5f;
    cam->far_distance = 300.0f;
    cam->far_b = 40.0f;
    cam->transform.pos = {1.0f, 2.0f, 3.0f};
    r->set_view_camera(cam);
    EXPECT_EQ(m->camera, cam);
    EXPECT_EQ(m->scene, scene.scene);
    for (int32_t v = 0; v < RL_VISIBILITY_CULLING_VECTORS; ++v) {
        const rl_frustum& f = v < 12 ? cam->frustum : cam->frustum_b;
        EXPECT_EQ(0, std::memcmp(m->culling_vectors[v], f.grouped(v % 12), sizeof(float) * 4)) << v;
    }
    EXPECT_NE(m->culling_vectors[7][0], m->culling_vectors[19][0]) << "the far planes' distances differ";
    const float values[4] = {0.5f, 300.0f, 40.0f, cam->fov};
    EXPECT_EQ(0, std::memcmp(m->camera_values, values, sizeof(values)));

    // Seven cube passes of six faces, one of them disabled: 36 faces ask
    // for 32 slots.
    std::vector<std::unique_ptr<rl_render_to_texture_pass>> passes;
    for (int32_t i = 0; i < 7; ++i) {
        passes.push_back(std::make_unique<rl_render_to_texture_pass>());
        rl_render_to_texture_pass_set_cube(passes.back().get(), cam, {0.0f, 0.0f, float(i)});
        rl_visibility_manager_add_render_to_texture_pass(m, passes.back().get());
    }
    passes[1]->enabled = false;
    passes[0]->query_flag = true;
    passes[0]->face_far_override[2] = true;
    passes[0]->extra_query_value = 5;
    rl_render_to_texture_pass_set_face_mask(passes[0].get(), 3, 0x40);
    rl_renderer::instance()->metrics->warnings = 0;
    sr_instance* const e = make();
    e->group->visible_views[e->group_slot] = 0;
    r->update_visibility();
    EXPECT_EQ(m->query_count, RL_VISIBILITY_QUERIES);
    EXPECT_EQ(m->query_bits, 0xFFFFFFFFu);
    EXPECT_EQ(passes[0]->visibility_bits[2], 1u << 2);
    EXPECT_EQ(passes[2]->visibility_bits[0], 1u << 6) << "the disabled pass takes no slot";
    EXPECT_EQ(passes[6]->visibility_bits[1], 1u << 31);
    EXPECT_EQ(passes[6]->visibility_bits[2], 0u) << "past the 32nd slot";
    EXPECT_NE(rl_renderer::instance()->metrics->warnings.load() & RL_METRICS_QUERIES_FULL, 0u);
    EXPECT_EQ(m->queries[2].flags,
              RL_QUERY_FLAGS_BASE | RL_QUERY_FLAG_PASS | RL_QUERY_FLAG_FAR_OVERRIDE | RL_QUERY_FLAG_EXTRA);
    EXPECT_EQ(m->queries[3].flags, RL_QUERY_FLAGS_BASE | RL_QUERY_FLAG_PASS | RL_QUERY_FLAG_EXTRA);
    EXPECT_EQ(m->queries[3].mask, 0x40u);
    EXPECT_EQ(m->queries[3].extra_value, 5);
    EXPECT_EQ(m->queries[6].flags, RL_QUERY_FLAGS_BASE | RL_QUERY_FLAG_FAR_OVERRIDE)
        << "a cube pass clears its query flag and overrides every face's far distance";
    EXPECT_EQ(m->queries[6].position.z, 2.0f);
    EXPECT_EQ(e->group->visible_views[e->group_slot], 0xFFFFFFFFu) << "no culling: visible in every query";
    // Passes leave the ring as they go: a middle one first, then the rest.
    passes.erase(passes.begin() + 3);
    EXPECT_EQ(m->pass_count, 6);
    EXPECT_EQ(passes[2]->next, passes[3].get());
    EXPECT_EQ(passes[3]->prev, passes[2].get());
    rl_visibility_manager_add_render_to_texture_pass(m, passes[0].get());
    EXPECT_EQ(m->pass_count, 6) << "a pass already in the ring is not linked twice";
    passes.clear();
    EXPECT_EQ(m->passes, nullptr);
    EXPECT_EQ(m->pass_count, 0);
    r->camera = nullptr;
    cam->release();
}

// The frame pipeline's cube-map slots: a cube map keeps its slot while it
// is bound; a new one takes the least recently used of the four.
TEST_F(scene_renderer, cube_maps_keep_their_slots_and_evict_the_least_recent)
{
    rl_cubemap maps[5];
    const int32_t first[4] = {r->cubemap_slot(1, 4, &maps[0]), r->cubemap_slot(2, 4, &maps[1]),
                              r->cubemap_slot(3, 4, &maps[2]), r->cubemap_slot(4, 4, &maps[3])};
    const int32_t expected[4] = {10, 11, 12, 13};
    EXPECT_EQ(0, std::memcmp(first, expected, sizeof(first)));
    EXPECT_EQ(r->cubemap_slot(1, 4, &maps[0]), 10) << "bound already";
    EXPECT_EQ(r->cubemap_slot(5, 4, &maps[4]), 11) << "the least recently used slot";
    EXPECT_EQ(r->cubemap_slot(2, 4, &maps[1]), 12) << "evicted: takes the next oldest";
    EXPECT_EQ(r->cubemap_slot(0, 4, nullptr), -1);
}

// The visible point and spot lights fill the forward light tables
// (positions relative to the render origin, at most 130 each); tube lights
// are not forward lit.
TEST_F(scene_renderer, visible_lights_fill_the_forward_light_tables)
{
    scene.scene->render_origin = {0.0f, 0.0f, 10.0f};
    rl_light point;
    point.type = RL_LIGHT_POINT;
    point.transform.pos = {1.0f, 2.0f, 13.0f};
    point.outer_radius = 6.0f;
    point.color = {0.5f, 0.25f, 1.0f, 1.0f};
    rl_light spot;
    spot.type = RL_LIGHT_CONE;
    spot.outer_radius = 20.0f;
    spot.cone_angle = 0.5f;
    spot.transform.orient.fvec = {0.0f, -1.0f, 0.0f};
    rl_light tube;
    tube.type = RL_LIGHT_TUBE;
    r->lights.count = 0;
    for (rl_light* l : {&point, &spot, &tube}) {
        r->lights.items[r->lights.count++] = l;
    }
    r->collect_forward_lights();
    ASSERT_EQ(r->point_light_count, 1);
    ASSERT_EQ(r->spot_light_count, 1);
    const rl_forward_light& p = r->point_lights[0];
    EXPECT_EQ(p.m[0][0], 1.0f);
    EXPECT_EQ(p.m[1][0], 2.0f);
    EXPECT_EQ(p.m[2][0], 3.0f);
    EXPECT_EQ(p.m[1][1], 6.0f);
    EXPECT_EQ(p.m[3][1], 0.25f);
    const rl_forward_light& s = r->spot_lights[0];
    EXPECT_EQ(s.m[2][0], -10.0f);
    EXPECT_EQ(s.m[1][1], -1.0f);
    EXPECT_EQ(s.m[1][3], std::cos(0.5f));
    EXPECT_EQ(s.m[3][3], 20.0f);

    // The lights reach a box through the tables as collected.
    rl_scene_renderer_setup_forward_lights(r, {0.0f, 0.0f, 12.0f}, {2.0f, 2.0f, 14.0f});
    EXPECT_EQ(r->selected_points, 1);

    r->lights.count = 0;
    for (int32_t i = 0; i < RL_FORWARD_LIGHTS + 5; ++i) {
        r->lights.items[r->lights.count++] = &point;
        r->lights.items[r->lights.count++] = &spot;
    }
    r->collect_forward_lights();
    EXPECT_EQ(r->point_light_count, RL_FORWARD_LIGHTS);
    EXPECT_EQ(r->spot_light_count, RL_FORWARD_LIGHTS);
    r->lights.count = 0;
}

// A view other than 0 runs as a secondary view: the metrics and per-frame
// steps of the main view, its debug and UI-scene drawing are left out, and
// its passes are released at its end.
TEST_F(scene_renderer, another_view_runs_as_a_secondary_view)
{
    rl_camera* const cam = rl_camera_create();
    r->camera = cam;
    r->current_pass = nullptr;
    rl_renderer_metrics* const m = rl_renderer::instance()->metrics;
    m->warnings = 0x4;
    call_trace_clear();
    EXPECT_EQ(r->render_view(2, 0, 0), 1);
    EXPECT_EQ(r->view_id(0, 0), 2);
    EXPECT_EQ(m->warnings.load(), 0x4u) << "the main view's metrics are kept";
    const std::vector<std::string> calls = call_trace_get();
    for (const char* left_out : {"frame_timer", "draw_shadowcaster_view", "draw_category_pass selected"}) {
        EXPECT_EQ(std::count(calls.begin(), calls.end(), left_out), 0) << left_out;
    }
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rl_shadow_system_frame_step"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "gather_render_lists"), 1);
    EXPECT_EQ(calls.back(), "end_view");
    EXPECT_EQ(r->current_pass, nullptr);
    EXPECT_EQ(r->batched, nullptr);
    EXPECT_EQ(r->camera_set, 0);
    r->render_view(0, 0, 0);
    EXPECT_EQ(m->warnings.load(), 0u) << "the main view again";
    r->camera = nullptr;
    cam->release();
}

}  // namespace
