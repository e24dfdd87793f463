// Body game properties and the physics services: the material of a hit,
// deferred filter updates, phantom switches, the inertia about an axis and
// the vehicle collision helpers.
#include "game/physics/havok_body_properties.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/objects/general_movers.h"
#include "game/objects/object_placeholders.h"
#include "game/physics/collision_events.h"
#include "game/physics/hit_surface.h"
#include "game/physics/physics_trace.h"
#include "game/vehicle/vehicle.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

class body_properties : public physics_fixture {
protected:
    void TearDown() override
    {
        for (hkpWorldObject* o : made) {
            o->remove_reference();
        }
        physics_fixture::TearDown();
    }

    hkpRigidBody* body()
    {
        hk_ref<hkpShape> shape(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
        hkpRigidBodyCinfo info;
        info.shape = shape.get();
        auto* const b = new hkpRigidBody(info);
        made.push_back(b);
        return b;
    }

    std::vector<hkpWorldObject*> made;
};

TEST_F(body_properties, the_material_of_a_hit)
{
    auto* const v = create_at<vehicle>(OBJECT_TYPE_VEHICLE, {10, 0, 0});
    const vehicle_part parts[] = {{{{-1, 0, -2}, {1, 1, 2}}, 0},
                                  {{{-1, 1, -1}, {1, 1.5f, 1}}, VEHICLE_PART_FLAG_GLASS}};
    v->parts = parts;
    v->part_count = 2;

    havok_hit_detail mover_detail;
    mover_detail.surface_id = 12;
    havok_hit_detail full_detail;
    full_detail.surface_id = 8;
    full_detail.surface_flags = 0;

    hkpRigidBody* const with_id = body();
    with_id->add_property(HAVOK_PROPERTY_CALLBACK_ID, 3);
    with_id->add_property(HAVOK_PROPERTY_MATERIAL, 4);
    hkpRigidBody* const vehicle_body = body();
    vehicle_body->add_property(HAVOK_PROPERTY_TYPE_ID, OBJECT_TYPE_VEHICLE);
    vehicle_body->add_property(HAVOK_PROPERTY_OWNER, v->handle);
    hkpRigidBody* const lost_vehicle = body();
    lost_vehicle->add_property(HAVOK_PROPERTY_TYPE_ID, OBJECT_TYPE_VEHICLE);
    hkpRigidBody* const mover = body();
    mover->add_property(HAVOK_PROPERTY_TYPE_ID, OBJECT_TYPE_GENERAL_MOVER);
    mover->add_property(HAVOK_PROPERTY_MATERIAL, 2);
    hkpRigidBody* const plain = body();
    plain->add_property(HAVOK_PROPERTY_MATERIAL, 5);
    hkpRigidBody* const bare = body();
    hk_ref<hkpShape> sphere(new hkpSphereShape(1.0f));
    auto* const water = new hkpSimpleShapePhantom(sphere.get(), hk_transform{}, HAVOK_FILTER_WATER);
    made.push_back(water);
    water->add_property(HAVOK_PROPERTY_WATER_STATE, 0);
    auto* const dry = new hkpSimpleShapePhantom(sphere.get(), hk_transform{}, 1);
    made.push_back(dry);

    struct row {
        const char* what;
        hkpWorldObject* object;
        const havok_hit_detail* detail;
        vector3 point;
        int32_t material;
    };
    const row rows[] = {
        {"property 16", with_id, nullptr, {0, 0, 0}, 21},
        {"a vehicle hit 5 cm from its glass", vehicle_body, nullptr, {10, 1.55f, 0}, 9},
        {"on its body", vehicle_body, nullptr, {10, 0.5f, 2.05f}, 15},
        {"farther than 0.1 m from every part", vehicle_body, nullptr, {10, 3, 0}, 15},
        {"a vehicle body whose vehicle is gone", lost_vehicle, nullptr, {0, 0, 0}, 15},
        {"a mover with a detail", mover, &mover_detail, {0, 0, 0}, 12},
        {"a mover without one: its material", mover, nullptr, {0, 0, 0}, 2},
        {"property 5", plain, &full_detail, {0, 0, 0}, 5},
        {"a detail with both ids", bare, &full_detail, {0, 0, 0}, 8},
        {"a detail with the id only", bare, &mover_detail, {0, 0, 0}, 31},
        {"a water phantom", water, nullptr, {0, 0, 0}, 20},
        {"another phantom", dry, nullptr, {0, 0, 0}, 31},
    };
    for (const row& r : rows) {
        const hkpCollidable c = r.object->collidable();
        EXPECT_EQ(havok_hit_material(&c, r.detail, r.point), r.material) << r.what;
    }
    const hkpCollidable query{sphere.get(), 0, nullptr};
    EXPECT_EQ(havok_hit_material(&query, nullptr, {0, 0, 0}), -1);
    EXPECT_EQ(havok_hit_material(nullptr, nullptr, {0, 0, 0}), -1);
}

hkpRigidBody* g_body_to_refilter = nullptr;
int32_t g_pending_at_process = -1;

void refilter_during_step(const char* name)
{
    if (std::string(name) == "havok_world_step:process" && g_body_to_refilter != nullptr) {
        for (int i = 0; i < 3; ++i) {
            havok_rigid_body_update_filter(g_body_to_refilter);
        }
    }
    if (std::string(name) == "havok_filter_update_process") {
        g_pending_at_process = havok_filter_update_pending();
    }
}

TEST_F(body_properties, a_filter_update_asked_for_during_the_step_waits_once)
{
    const havok_body_handle b = box({0, 10, 0}, {1, 1, 1}, 37, false);
    g_body_to_refilter = havok_body_get(b);
    physics_trace_set(refilter_during_step);
    step(1);
    physics_trace_set(nullptr);
    g_body_to_refilter = nullptr;
    EXPECT_EQ(g_pending_at_process, 1);
    EXPECT_EQ(havok_filter_update_pending(), 0);
    EXPECT_EQ(havok_body_get_filter_info(b), 37u);
}

TEST_F(body_properties, a_phantom_switched_off_twice_keeps_the_first_word)
{
    hk_ref<hkpShape> sphere(new hkpSphereShape(1.0f));
    hk_ref<hkpSimpleShapePhantom> phantom(new hkpSimpleShapePhantom(sphere.get(), hk_transform{}, 0x4000D));
    physics_world()->add_phantom(phantom.get());
    uint32_t saved = 0;
    havok_phantom_filter_switch(phantom.get(), &saved, false);
    EXPECT_EQ(saved, 0x4000Du);
    EXPECT_EQ(phantom->collision_filter_info(), HAVOK_FILTER_IDLE);
    havok_phantom_filter_switch(phantom.get(), &saved, false);
    EXPECT_EQ(saved, 0x4000Du);
    havok_phantom_filter_switch(phantom.get(), &saved, true);
    EXPECT_EQ(phantom->collision_filter_info(), 0x4000Du);
    havok_phantom_filter_switch(nullptr, &saved, false);
    physics_world()->remove_phantom(phantom.get());

    auto* const h = create_at<npc>(OBJECT_TYPE_NPC, {0, 0, 0});
    EXPECT_EQ(human_get_collision_layer(h), HAVOK_FILTER_IDLE) << "no character controller yet";
}

TEST_F(body_properties, inertia_about_an_axis_through_a_corner)
{
    // A 2 x 2 x 2 box of 12 kg turned about y: about the world x axis through
    // a corner, I = m(2^2 + 2^2)/12 + m d^2 with d^2 = 1 + 1.
    havok_body_desc desc;
    desc.box_size = vector3{2, 2, 2};
    desc.mass = 12.0f;
    desc.flags = HAVOK_BODY_FLAG_INERTIA_GIVEN;
    desc.inertia = matrix33{{8, 0, 0}, {0, 8, 0}, {0, 0, 8}};
    desc.position = vector3{5, 0, 0};
    const havok_body_handle b = havok_body_create(&desc);
    bodies.push_back(b);
    float inertia = 0.0f;
    float d2 = 0.0f;
    ASSERT_TRUE(havok_body_inertia_about_axis(havok_body_get(b), {1, 0, 0}, {6, 1, 1}, &inertia, &d2));
    EXPECT_FLOAT_EQ(d2, 2.0f);
    EXPECT_FLOAT_EQ(inertia, 8.0f + 12.0f * 2.0f);
    EXPECT_FALSE(havok_body_inertia_about_axis(nullptr, {1, 0, 0}, {0, 0, 0}, &inertia, &d2));
}

TEST_F(body_properties, vehicle_helpers)
{
    auto* const v = create_at<vehicle>(OBJECT_TYPE_VEHICLE, {0, 0, 0});
    struct row {
        float up_y;
        vector3 point;
        vector3 direction;
        float sign;
    };
    // +1 when (forward and not s) or (backward and s), s = (d x u) . up >= 0.
    const row rows[] = {
        {0.79f, {1, 0, 0}, {0, 0, 1}, 0.0f}, {0.8f, {1, 0, 0}, {0, 0, 1}, -1.0f},  {1.0f, {1, 0, 0}, {0, 0, 1}, -1.0f},
        {1.0f, {-1, 0, 0}, {0, 0, 1}, 1.0f}, {1.0f, {1, 0, 0}, {0, 0, -1}, -1.0f}, {1.0f, {-1, 0, 0}, {0, 0, -1}, 1.0f},
        {1.0f, {0, 0, 0}, {0, 0, 1}, -1.0f},  // at the centre u is the x axis
    };
    for (const row& r : rows) {
        const float side = std::sqrt(1.0f - r.up_y * r.up_y);
        v->orientation = matrix33{{1, 0, 0}, {0, r.up_y, side}, {0, -side, r.up_y}};
        EXPECT_EQ(vehicle_hit_spin_sign(v, r.point, r.direction), r.sign) << r.up_y << " " << r.point.x;
    }

    collision_event event{};
    event.point_count = 3;
    for (uint32_t i = 0; i < 3; ++i) {
        event.points[i].normal = vector4{0, 1, 0, 0};
        event.points[i].velocity_a = vector4{0, -2, 0, 0};
        event.points[i].velocity_b = vector4{0, 1.0f + static_cast<float>(i), 0, 0};
        event.points[i].detail_a.surface_id = 7;
        event.points[i].detail_b.surface_id = i == 2 ? 4 : 3;
    }
    vehicle_hit_part_list list{};
    list.count = 9;
    vehicle_hit_impulse_by_part(&list, event, 2.0f, 3.0f, true);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.keys[0], 3);
    EXPECT_FLOAT_EQ(list.values[0], std::fabs(3.0f * 1.0f - 2.0f * -2.0f));
    EXPECT_EQ(list.keys[1], 4);
    EXPECT_FLOAT_EQ(list.values[1], 3.0f * 3.0f + 4.0f);
    vehicle_hit_impulse_by_part(&list, event, 2.0f, 3.0f, false);
    EXPECT_EQ(list.count, 1);

    vector3 scale{1, 1, 1};
    vehicle_hit_scale_horizontal(&scale, v);
    EXPECT_EQ(scale.x, 1.0f) << "no chassis body";
    hk_custom_vehicle_instance instance;
    instance.chassis = havok_body_get(box({0, 0, 0}, {1, 1, 1}, 37, false));
    v->instance = &instance;
    vehicle_hit_scale_horizontal(&scale, v);
    EXPECT_FLOAT_EQ(scale.x, 0.33f);
    EXPECT_EQ(scale.y, 1.0f);
    instance.chassis->add_property(HAVOK_PROPERTY_CHASSIS, 1);
    vehicle_hit_scale_horizontal(&scale, v);
    EXPECT_FLOAT_EQ(scale.z, 0.33f);
    v->instance = nullptr;

    EXPECT_TRUE(physics_position_above_floor({0, -499.9f, 0}));
    EXPECT_FALSE(physics_position_above_floor({0, -500.0f, 0}));
}

TEST(object_contacts, a_ring_names_its_partners)
{
    contact_partner a{10, -1, 1, nullptr, nullptr};
    contact_partner b{20, -1, 1, &a, &a};
    a.prev = &b;
    a.next = &b;
    const object_contact_list list{5, &a};
    EXPECT_TRUE(object_contact_list_has(&list, 20));
    EXPECT_TRUE(object_contact_list_has(&list, 10));
    EXPECT_FALSE(object_contact_list_has(&list, 30));
    const object_contact_list empty{5, nullptr};
    EXPECT_FALSE(object_contact_list_has(&empty, 10));
}

}  // namespace
