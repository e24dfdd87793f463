#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_decal.h"
#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_material_map.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_mesh_instance.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_test_entity.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_ngen_scene_renderer.h"

namespace {

// A mesh instance that collects two batch items into whichever list submit
// asks for.
class collecting_instance : public rl_mesh_instance {
public:
    void collect_batch_items(rl_pass_context* context) override { add(&context->general_items); }
    void collect_fast_items(rl_pass_context* context) override { add(&context->fast_items); }

private:
    void add(rl_batch_item_list* list)
    {
        for (uint32_t material : {11u, 12u}) {
            if (list->count < list->capacity) {
                list->items[list->count++] = {material, 2.0f, 7};
            }
        }
    }
};

// A view's gather context over a scene renderer whose lists the test reads.
struct pass_fixture {
    pass_fixture() : renderer(rl_ngen_scene_renderer_create())
    {
        context = {renderer,     nullptr,         nullptr,
                   0x4,          nullptr,         {items, 0, 8},
                   {fast, 0, 8}, {general, 0, 4}, {fast_instances, 0, 4}};
    }
    ~pass_fixture() { rl_ngen_scene_renderer_destroy(renderer); }
    int32_t main_count() const { return renderer->main_list.size(); }
    const rl_render_entry& main(int32_t i) const { return renderer->main_list.entries[i]; }

    rl_ngen_scene_renderer* renderer;
    rl_batch_item items[8];
    rl_batch_item fast[8];
    rl_renderable_instance* general[4];
    rl_renderable_instance* fast_instances[4];
    rl_pass_context context;
};

class test_material : public rl_material_base {
public:
    explicit test_material(uint32_t flags_of_record, bool second = false) : second_query(second)
    {
        record_flags = flags_of_record;
    }
    void release() override {}
    uint32_t compute_hash() const override { return record_flags * 31u + (second_query ? 1 : 0); }
    bool equals(const rl_material_base& other) const override
    {
        const auto& o = static_cast<const test_material&>(other);
        return o.record_flags == record_flags && o.second_query == second_query;
    }
    bool second_property() const override { return second_query; }
    bool second_query;
};

class renderable_instance : public ::testing::Test {
protected:
    template <class T = collecting_instance>
    std::unique_ptr<T, void (*)(T*)> make()
    {
        auto* storage = static_cast<T*>(::operator new (sizeof(T), std::align_val_t{16}));
        return {new (storage) T(), [](T* p) {
                    p->release();
                    ::operator delete (p, std::align_val_t{16});
                }};
    }

    rl_test_renderer renderer;
    rl_test_scene scene;
};

TEST_F(renderable_instance, joins_the_scene_with_its_construction_values)
{
    auto instance = make();
    EXPECT_EQ(instance->scene, scene.scene);
    ASSERT_EQ(instance->group, scene.scene->instance_group);
    ASSERT_EQ(instance->group_slot, 0);
    EXPECT_EQ(scene.scene->instance_count, 1);
    EXPECT_EQ(instance->render_layer, 1);
    EXPECT_EQ(instance->layer_b, 2);
    const uint32_t set = 0x1 | 0x4000 | 0x400000;
    EXPECT_EQ(instance->flags & (set | 0x2 | 0x800000), set);
    const rl_visibility_group* const g = instance->group;
    EXPECT_EQ(g->flags[0], instance->flags);
    EXPECT_EQ(g->entries[0].layer_b, 2);
    EXPECT_EQ(g->entries[0].render_layer, 1);
    EXPECT_LT(instance->phase, 4);
    EXPECT_EQ(instance->color_params[0], 1.0f / 255.0f);
    instance.reset();
    EXPECT_EQ(scene.scene->instance_count, 0);
    EXPECT_EQ(scene.scene->instance_group->count, 0);
}

TEST_F(renderable_instance, constructed_while_deferred_joins_at_the_flush)
{
    rl_scene_ops_begin_deferral();
    rl_mesh_instance* const instance = rl_mesh_instance_alloc();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->scene, scene.scene);
    EXPECT_EQ(instance->group, nullptr);
    EXPECT_EQ(scene.scene->instance_group->count, 0);
    rl_scene_ops_flush();
    EXPECT_EQ(instance->group, scene.scene->instance_group);
    EXPECT_EQ(scene.scene->instance_group->count, 1);
    EXPECT_EQ(scene.scene->instance_group->entries[instance->group_slot].render_layer, 1);
    instance->release();
    EXPECT_EQ(scene.scene->instance_group->count, 0);
}

TEST_F(renderable_instance, show_and_hide_change_the_group_once)
{
    auto instance = make();
    rl_visibility_group* const g = scene.scene->instance_group;
    EXPECT_FALSE(rl_renderable_instance_set_visible(instance.get(), true)) << "never hidden";
    EXPECT_EQ(g->count, 1);
    EXPECT_FALSE(rl_renderable_instance_set_visible(instance.get(), false));
    EXPECT_FALSE(rl_renderable_instance_set_visible(instance.get(), false));
    EXPECT_EQ(g->count, 0);
    EXPECT_EQ(instance->group, g) << "a hidden instance keeps its group";
    EXPECT_NE(instance->flags & RL_ENTITY_HIDDEN, 0u);
    instance->transform.pos = {1.0f, 2.0f, 3.0f};
    EXPECT_TRUE(rl_renderable_instance_set_visible(instance.get(), true));
    EXPECT_EQ(g->count, 1);
    EXPECT_EQ(instance->last_transform.pos.y, 2.0f);
    EXPECT_EQ(g->flags[instance->group_slot] & RL_ENTITY_HIDDEN, 0u);
}

TEST_F(renderable_instance, layer5_is_mirrored_into_the_group)
{
    auto instance = make();
    const rl_visibility_group* const g = instance->group;
    rl_renderable_instance_set_layer5(instance.get(), true, true);
    EXPECT_EQ(instance->render_layer, 5);
    EXPECT_TRUE(rl_renderable_instance_has_layer5_flag(instance.get()));
    EXPECT_EQ(g->entries[instance->group_slot].render_layer, 5);
    EXPECT_NE(g->flags[instance->group_slot] & RL_INSTANCE_LAYER5, 0u);
    rl_renderable_instance_set_layer5(instance.get(), false, true);
    EXPECT_EQ(instance->render_layer, 1);
    EXPECT_FALSE(rl_renderable_instance_has_layer5_flag(instance.get()));
}

TEST_F(renderable_instance, a_mesh_gives_the_local_bounds)
{
    auto instance = make();
    rl_mesh mesh;
    mesh.bounds_center = {1.0f, 0.0f, 0.0f};
    mesh.bounds_half_extents = {3.0f, 4.0f, 0.0f};
    instance->transform.pos = {10.0f, 0.0f, 0.0f};
    instance->flags |= RL_ENTITY_QUERY_BOXES_OK;
    instance->set_mesh(&mesh);
    EXPECT_EQ(instance->get_mesh(), &mesh);
    EXPECT_EQ(instance->local_radius, 5.0f);
    EXPECT_EQ(instance->flags & RL_ENTITY_QUERY_BOXES_OK, 0u);
    // The group brought the world bounds up to date at once.
    EXPECT_EQ(instance->flags & RL_ENTITY_BOUNDS_STALE, 0u);
    EXPECT_EQ(instance->world_center.x, 11.0f);
    EXPECT_EQ(instance->world_radius, 5.0f);
}

TEST_F(renderable_instance, material_maps_pack_ids_and_material_flags)
{
    auto instance = make();
    test_material plain(0);
    test_material first_property(RL_MATERIAL_FLAG_PROPERTY_A);
    test_material second_query(0, true);
    test_material other_property(RL_MATERIAL_FLAG_PROPERTY_B);
    rl_material_library_reset();
    const uint32_t plain_id = rl_material_library_register(&plain);
    const uint32_t a_id = rl_material_library_register(&first_property);
    const uint32_t q_id = rl_material_library_register(&second_query);
    const uint32_t b_id = rl_material_library_register(&other_property);

    rl_material_map* const map = rl_material_map_create();
    map->count = 6;
    const uint32_t ids[6] = {0x101, 0x202, 0x303, 0x404, 0x505, 0x606};
    std::copy_n(ids, 6, map->ids);
    instance->set_material_map(map);
    EXPECT_EQ(instance->material_bits, 0x04030201u) << "only the first four low bytes";
    map->count = 0;
    instance->set_material_map(map);
    EXPECT_EQ(instance->material_bits, 0u);

    const struct {
        const char* name;
        std::vector<uint32_t> ids;
        uint32_t flags;
    } rows[] = {
        {"plain", {plain_id, RL_MATERIAL_ID_NONE}, 0},
        {"first property", {plain_id, a_id}, RL_INSTANCE_MATERIAL_PROPERTY},
        {"second query", {q_id}, RL_INSTANCE_MATERIAL_PROPERTY},
        {"other property", {b_id, 0xFFFF}, RL_INSTANCE_MATERIAL_PROPERTY_B},
        {"both", {a_id, b_id}, RL_INSTANCE_MATERIAL_PROPERTY | RL_INSTANCE_MATERIAL_PROPERTY_B},
        {"unknown id", {4000}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        map->count = int32_t(row.ids.size());
        std::copy(row.ids.begin(), row.ids.end(), map->ids);
        instance->set_material_map(map);
        EXPECT_EQ(instance->flags & (RL_INSTANCE_MATERIAL_PROPERTY | RL_INSTANCE_MATERIAL_PROPERTY_B), row.flags);
        EXPECT_EQ(instance->group->flags[instance->group_slot], instance->flags);
    }
    map->release();
    rl_material_library_reset();
}

TEST_F(renderable_instance, submit_hands_batch_items_or_the_instance_to_the_scene_renderer)
{
    auto instance = make();
    {
        SCOPED_TRACE("general batch path");
        pass_fixture pass;
        instance->gather(&pass.context);
        ASSERT_EQ(pass.main_count(), 2);
        EXPECT_EQ(pass.main(0).entity, instance.get());
        EXPECT_EQ(pass.main(0).part, 7) << "the item's part";
        EXPECT_EQ(pass.main(0).distance, 2.0f);
        EXPECT_EQ(pass.main(1).kind, 1u);
        EXPECT_EQ(pass.main(1).reserved, -1);
        EXPECT_EQ(pass.context.general_items.count, 0);
        EXPECT_EQ(pass.context.general_instances.count, 1);
    }
    {
        SCOPED_TRACE("fast batch path");
        pass_fixture pass;
        instance->flags |= RL_INSTANCE_FAST_BATCH;
        instance->gather(&pass.context);
        EXPECT_EQ(pass.main_count(), 2);
        EXPECT_EQ(pass.context.general_instances.count, 0);
        rl_renderable_instance_get_switches().alpha_path = true;
        instance->alpha = 0.5f;
        instance->gather(&pass.context);
        EXPECT_EQ(pass.context.general_instances.count, 1) << "a see-through instance takes the general path";
        rl_renderable_instance_get_switches().alpha_path = false;
    }
    rl_camera* const cam = rl_camera_create();
    cam->transform.pos = {0.0f, 0.0f, -10.0f};
    instance->submit_mode = 3;
    instance->flags |= RL_ENTITY_BOUNDS_STALE;
    {
        SCOPED_TRACE("distance path without a shared pass bit");
        pass_fixture pass;
        pass.context.camera = cam;
        instance->gather(&pass.context);
        EXPECT_EQ(pass.renderer->kind3_list.size(), 0);
    }
    instance->group->visible_views[instance->group_slot] = 0x6;
    {
        SCOPED_TRACE("distance path");
        pass_fixture pass;
        pass.context.camera = cam;
        instance->gather(&pass.context);
        ASSERT_EQ(pass.renderer->kind3_list.size(), 1) << "submit_mode 3 is the entry's list kind";
        const rl_render_entry& e = pass.renderer->kind3_list.entries[0];
        EXPECT_EQ(e.kind, 3u);
        EXPECT_EQ(e.part, -1);
        EXPECT_EQ(e.distance, 81.0f) << "from the camera to the unit box's near face";
        EXPECT_EQ(instance->distance, 81.0f);
    }
    {
        SCOPED_TRACE("fixed distance");
        pass_fixture pass;
        pass.context.camera = cam;
        instance->flags |= RL_ENTITY_FIXED_DISTANCE;
        instance->distance = 3.0f;
        instance->gather(&pass.context);
        EXPECT_EQ(pass.renderer->kind3_list.entries[0].distance, 3.0f);
        EXPECT_EQ(instance->distance, 3.0f);
    }
    cam->release();
}

TEST_F(renderable_instance, decals_are_added_moved_sorted_and_released)
{
    auto instance = make();
    auto target = make();
    rl_decal* sorted[8];
    EXPECT_EQ(rl_renderable_instance_sorted_decals(instance.get(), sorted, 8), 0);

    EXPECT_EQ(instance->add_decal({2, 0.5f}, 7), 7);
    EXPECT_EQ(instance->add_decal({1, 0.9f}, 7), 7);
    EXPECT_EQ(instance->add_decal({2, 0.1f}, 8), 8);
    // While deferred the attachment waits for scene operation 4.
    rl_scene_ops_begin_deferral();
    EXPECT_EQ(instance->add_decal({0, 0.0f}, 9), 9);
    EXPECT_EQ(rl_renderable_instance_sorted_decals(instance.get(), sorted, 8), 3);
    EXPECT_EQ(rl_scene_ops_flush(), 1u);
    ASSERT_EQ(rl_renderable_instance_sorted_decals(instance.get(), sorted, 8), 4);
    const struct {
        uint8_t kind;
        float key;
    } order[] = {{0, 0.0f}, {1, 0.9f}, {2, 0.1f}, {2, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sorted[i]->kind, order[i].kind) << i;
        EXPECT_EQ(sorted[i]->sort_key, order[i].key) << i;
    }
    EXPECT_EQ(rl_renderable_instance_sorted_decals(instance.get(), sorted, 2), 2) << "at most the capacity";

    instance->move_decals(target.get(), 7);
    EXPECT_EQ(rl_renderable_instance_sorted_decals(instance.get(), sorted, 8), 2);
    ASSERT_EQ(rl_renderable_instance_sorted_decals(target.get(), sorted, 8), 2);
    EXPECT_EQ(sorted[0]->owner, target.get());

    // Scene operation 5 releases every decal of an id.
    rl_scene_op_execute(RL_SCENE_OP_RELEASE_DECAL_ID, reinterpret_cast<void*>(intptr_t{7}));
    EXPECT_EQ(rl_renderable_instance_sorted_decals(target.get(), sorted, 8), 0);
    EXPECT_FALSE(rl_decal_id_in_use(7));
}

TEST_F(renderable_instance, without_a_free_record_a_decal_fails_and_frees_its_ids_older_decals)
{
    auto instance = make();
    const int32_t free = rl_decal_free_count();
    ASSERT_EQ(instance->add_decal({0, 0.0f}, 5), 5);
    for (int32_t i = 1; i < free; ++i) {
        ASSERT_EQ(instance->add_decal({0, 0.0f}, 100 + i), 100 + i);
    }
    rl_renderer::instance()->metrics->warnings = 0;
    EXPECT_EQ(instance->add_decal({0, 0.0f}, 5), -1);
    EXPECT_EQ(rl_renderer::instance()->metrics->warnings.load() & RL_METRICS_DECAL_OVERFLOW, RL_METRICS_DECAL_OVERFLOW);
    EXPECT_FALSE(rl_decal_id_in_use(5));
    EXPECT_EQ(rl_decal_free_count(), 1);
    instance.reset();
    EXPECT_EQ(rl_decal_free_count(), free) << "destruction releases the decals";
}

}  // namespace
