#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "lib/jolib/util/hash/checksum.h"
#include "lib/render_lib/rl_deformable_mesh_instance.h"
#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_material_map.h"
#include "lib/render_lib/rl_mesh_instance.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_state_data.h"
#include "lib/render_lib/rl_test_entity.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_shader.h"
#include "lib/render_lib_pc/rl_generic_state_data.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"

namespace {

rl_test_options game_capacities()
{
    rl_test_options options;
    options.game_capacities = true;
    return options;
}

TEST(renderer_factory, holds_the_games_capacities_at_once)
{
    rl_test_renderer renderer(game_capacities());
    std::vector<rl_light*> lights;
    for (int i = 0; i < 2000; ++i) {
        lights.push_back(rl_light_alloc());
        ASSERT_NE(lights.back(), nullptr) << i;
    }
    EXPECT_EQ(rl_light_alloc(), nullptr);
    std::vector<rl_material_map*> maps;
    for (int i = 0; i < 16384; ++i) {
        maps.push_back(rl_material_map_create());
        ASSERT_NE(maps.back(), nullptr) << i;
    }
    EXPECT_EQ(rl_material_map_create(), nullptr);
    for (rl_light* light : lights) {
        light->release();
    }
    for (rl_material_map* map : maps) {
        map->release();
    }
    EXPECT_NE(rl_light_alloc(), nullptr);
}

TEST(renderer_factory, a_class_without_capacity_gets_no_objects)
{
    rl_test_renderer renderer(game_capacities());
    const rl_factory_registration& r = rl_deformable_mesh_instance::registration();
    EXPECT_EQ(r.capacity, 0);
    EXPECT_EQ(r.block, nullptr);
    EXPECT_EQ(r.free_list, nullptr);
    EXPECT_EQ(rl_deformable_mesh_instance_create(), nullptr);
}

TEST(renderer_factory, objects_come_in_address_order_and_go_back_to_the_head)
{
    rl_test_renderer renderer;
    const rl_factory_registration& r = rl_light::registration();
    auto* const first = rl_light_alloc();
    auto* const second = rl_light_alloc();
    auto* const third = rl_light_alloc();
    EXPECT_EQ(static_cast<void*>(first), r.block);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(second) - reinterpret_cast<uint8_t*>(first), r.object_size);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(third) - reinterpret_cast<uint8_t*>(second), r.object_size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    second->release();
    EXPECT_EQ(r.free_list, static_cast<void*>(second));
    EXPECT_EQ(rl_light_alloc(), second);
    first->release();
    third->release();
}

TEST(renderer_factory, a_release_while_deferred_destroys_at_the_flush)
{
    rl_test_renderer renderer;
    rl_test_scene scene;
    rl_mesh_instance* const instance = rl_mesh_instance_alloc();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(scene.scene->instance_count, 1);
    const rl_factory_registration& r = rl_mesh_instance::registration();

    rl_scene_ops_begin_deferral();
    instance->release();
    EXPECT_EQ(rl_scene_ops_queued(), 1u);
    EXPECT_NE(r.free_list, static_cast<void*>(instance));
    EXPECT_EQ(scene.scene->instance_count, 1);

    EXPECT_EQ(rl_scene_ops_flush(), 1u);
    EXPECT_EQ(r.free_list, static_cast<void*>(instance));
    EXPECT_EQ(scene.scene->instance_count, 0);
}

TEST(renderer_factory, an_object_from_elsewhere_is_only_destroyed)
{
    rl_test_renderer renderer;
    rl_test_scene scene;
    const rl_factory_registration& r = rl_mesh_instance::registration();
    void* const head = r.free_list;
    auto storage = std::make_unique<std::aligned_storage_t<sizeof(rl_mesh_instance), 16>>();
    rl_mesh_instance* const outside = new (storage.get()) rl_mesh_instance();
    EXPECT_EQ(scene.scene->instance_count, 1);
    outside->release();
    EXPECT_EQ(scene.scene->instance_count, 0);
    EXPECT_EQ(r.free_list, head);
}

TEST(renderer_factory, every_class_has_its_own_key)
{
    std::set<uint32_t> keys;
    int32_t count = 0;
    for (rl_factory_registration* r = rl_factory_first(); r != nullptr; r = rl_factory_next(r)) {
        keys.insert(r->name_key);
        ++count;
    }
    EXPECT_EQ(count, rl_factory_count());
    EXPECT_EQ(int32_t(keys.size()), count);
    // Every class of the renderer's tables is registered.
    for (const char* name : {"rl_mesh_instance",
                             "rl_zbias_decal",
                             "rl_shape_occluder",
                             "rl_cubemap",
                             "rl_skin_instance",
                             "rl_light",
                             "rl_clone_mesh_pool",
                             "rl_fp_kdtree",
                             "rl_material_map",
                             "rl_deformable_mesh_instance",
                             "rl_dynamic_material",
                             "rl_global_dynamic_material",
                             "rl_tree_instance",
                             "rl_raycast_occluder",
                             "rl_compound_mesh_instance",
                             "rl_skybox_renderable_instance",
                             "rl_ambient_zone",
                             "rl_tree",
                             "rl_visibility_test_proxy",
                             "rl_fog_volume",
                             "rl_generic_state_manager",
                             "rl_generic_custom_light_volume",
                             "rl_generic_base_render_pass",
                             "rl_generic_shader",
                             "rl_generic_shadow_render_pass",
                             "rl_generic_state_data"}) {
        EXPECT_NE(rl_factory_find(name), nullptr) << name;
    }
    EXPECT_EQ(rl_factory_find("rl_generic_state_manager")->name_key, 23427771u);
    EXPECT_EQ(rl_factory_find("rl_generic_state_data")->name_key, 1647069986u);
    EXPECT_EQ(rl_factory_find("rl_generic_shader")->name_key, 163588060u);
    EXPECT_EQ(rl_factory_find("rl_light")->name_key, checksum_stri_value("rl_light"));
    const rl_factory_registration* const clone_pool = rl_factory_find("rl_clone_mesh_pool");
    EXPECT_EQ(clone_pool->object_size, 8u);
    EXPECT_EQ(clone_pool->capacity, 4);
    EXPECT_EQ(clone_pool->live, 0) << "nothing takes from it";
    EXPECT_EQ(rl_factory_find("rl_generic_state_manager")->capacity, 2);
    EXPECT_EQ(rl_factory_find("rl_light")->capacity, 512);
}

TEST(renderer_factory, objects_answer_their_registrations_key)
{
    rl_test_renderer renderer;
    rl_light* const light = rl_light_alloc();
    rl_generic_shader* const shader = rl_generic_shader_alloc();
    EXPECT_EQ(light->class_key(), checksum_stri_value("rl_light"));
    EXPECT_EQ(shader->class_key(), 163588060u);
    EXPECT_EQ(rl_get_state_manager()->class_key(), 23427771u);
    EXPECT_EQ(rl_get_state_manager()->state_data->class_key(), 1647069986u);
    light->release();
    shader->release();
}

}  // namespace
