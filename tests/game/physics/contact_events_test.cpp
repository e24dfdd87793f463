// The contact listener on layer bodies: collision events per pair of
// objects, contact lists with their begins and ends, pending events that
// cancel, the partner pool's limit, contacts that survive sleep, filter
// switches and motion changes, mass factors, and the registry's dispatch
// order through a whole pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/level/zone_parking_spots.h"
#include "game/objects/general_movers.h"
#include "game/objects/object_placeholders.h"
#include "game/objects/parking_spot.h"
#include "game/physics/collision_events.h"
#include "game/physics/collision_handlers.h"
#include "game/physics/physics_trace.h"
#include "game/vehicle/vehicle.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

constexpr uint32_t STATIC_WORD = 1;
constexpr uint32_t BOX_WORD = 37;

std::vector<contact_event> g_begins;
std::vector<contact_event> g_ends;
std::vector<bool> g_point_calls;  // is_new of each contact-point handler call
int g_object_calls = 0;

void record_begin(const contact_event* event, uint64_t)
{
    g_begins.push_back(*event);
}

void record_end(const contact_event* event, uint64_t)
{
    g_ends.push_back(*event);
}

bool record_point(bool is_new, collision_event*, uint64_t)
{
    g_point_calls.push_back(is_new);
    return true;
}

void count_object_call(collision_event*, uint64_t)
{
    ++g_object_calls;
}

bool same(const contact_event& e, object_handle a, object_handle b, int32_t part, uint32_t kind)
{
    return e.a == a && e.b == b && e.part == part && e.kind == kind;
}

class contact_events : public physics_fixture {
protected:
    void SetUp() override
    {
        physics_fixture::SetUp();
        contact_partner_pool_reset();
        g_begins.clear();
        g_ends.clear();
        g_point_calls.clear();
        g_object_calls = 0;
    }

    void TearDown() override
    {
        physics_trace_set(nullptr);
        collision_events_process();  // nothing left over for the next case
        physics_fixture::TearDown();
    }

    template <class T>
    T* tracked(uint8_t type, const vector3& at)
    {
        T* const object = create_at<T>(type, at);
        static_cast<ebn_object*>(object)->flags |= OBJECT_FLAG_CONTACT_TRACKING;
        return object;
    }

    hkpRigidBody* body_of(const vector3& at, uint32_t word, bool fixed, object_handle owner = OBJECT_HANDLE_NONE)
    {
        return havok_body_get(box(at, {1, 1, 1}, word, fixed, owner));
    }

    custom_collision_listener& listener() { return g_havok_world->listener; }

    // One contact point of A on B with the normal from B toward A.
    void point(hkpRigidBody* a, hkpRigidBody* b, const vector3& normal, float separating)
    {
        hkpContactPointEvent ev;
        ev.body[0] = a;
        ev.body[1] = b;
        ev.position = a->position();
        ev.normal = normal;
        ev.distance = 0.01f;
        ev.separating_velocity = separating;
        listener().contact_point_callback(ev);
    }

    void pair(hkpRigidBody* a, hkpRigidBody* b, bool added)
    {
        hkpCollisionEvent ev;
        ev.body[0] = a;
        ev.body[1] = b;
        if (added) {
            listener().collision_added_callback(ev);
        } else {
            listener().collision_removed_callback(ev);
        }
    }
};

TEST_F(contact_events, points_of_one_pair_of_objects_share_one_event_of_at_most_four)
{
    collision_register_contact_point_handler(OBJECT_TYPE_GENERAL_MOVER, record_point, 0);
    collision_register_object_handler(OBJECT_TYPE_GENERAL_MOVER, count_object_call, 0);
    auto* const m1 = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    auto* const m2 = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    hkpRigidBody* const b1 = body_of({0, 10, 0}, BOX_WORD, false, m1->handle);
    hkpRigidBody* const b2 = body_of({3, 10, 0}, BOX_WORD, false, m1->handle);
    hkpRigidBody* const b3 = body_of({0, 20, 0}, BOX_WORD, false, m2->handle);
    b3->set_linear_velocity({0, -2, 0});

    point(b1, b3, {0, -1, 0}, -2.0f);
    ASSERT_EQ(collision_event_count(), 1u);
    const collision_event& e = *collision_event_at(0);
    EXPECT_EQ(e.object_a, m1);
    EXPECT_EQ(e.object_b, m2);
    EXPECT_EQ(e.point_count, 1u);
    EXPECT_EQ(e.points[0].body_id_b, havok_rigid_body_get_id(b3));
    EXPECT_FLOAT_EQ(e.points[0].velocity_b.y, -2.0f);
    EXPECT_FLOAT_EQ(e.points[0].velocity_b.w, 2.0f);   // the approach speed
    EXPECT_FLOAT_EQ(e.points[0].velocity_a.w, 0.01f);  // the separating distance
    // A side with an object and no kept keys: only its first id, -1.
    EXPECT_EQ(e.points[0].detail_a.surface_id, -1);

    // The other body of m1 reported as side B: stored in the record's order.
    point(b3, b2, {1, 0, 0}, -1.0f);
    ASSERT_EQ(collision_event_count(), 1u);
    EXPECT_EQ(e.point_count, 2u);
    EXPECT_EQ(e.points[1].body_id_a, havok_rigid_body_get_id(b2));
    EXPECT_EQ(e.points[1].body_id_b, havok_rigid_body_get_id(b3));
    EXPECT_FLOAT_EQ(e.points[1].normal.x, -1.0f);

    // Receding points add nothing; past four points the record stays.
    point(b1, b3, {0, -1, 0}, 0.5f);
    for (int i = 0; i < 4; ++i) {
        point(b1, b3, {0, -1, 0}, -1.0f);
    }
    EXPECT_EQ(e.point_count, 4u);
    // Both sides' handlers for each approaching point; only the first made
    // the record.
    const std::vector<bool> expected = {true,  true,  false, false, false, false,
                                        false, false, false, false, false, false};
    EXPECT_EQ(g_point_calls, expected);

    // 300 records a step: pairs of fresh movers fill the rest, the 301st
    // pair gets none and no handler call.
    std::vector<hkpRigidBody*> more;
    for (int i = 0; i < 25; ++i) {
        auto* const m = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
        more.push_back(body_of({6.0f + 2.0f * static_cast<float>(i), 10, 0}, BOX_WORD, false, m->handle));
    }
    for (size_t i = 0; i < more.size(); ++i) {
        for (size_t j = i + 1; j < more.size(); ++j) {
            point(more[i], more[j], {0, 1, 0}, -1.0f);
        }
    }
    EXPECT_EQ(collision_event_count(), 300u);
    g_point_calls.clear();
    point(more[0], b1, {0, 1, 0}, -1.0f);
    EXPECT_EQ(collision_event_count(), 300u);
    EXPECT_TRUE(g_point_calls.empty());

    // After the step: both sides of every record, then nothing is left.
    collision_events_process();
    EXPECT_EQ(g_object_calls, 600);
    EXPECT_EQ(collision_event_count(), 0u);

    // A body that vanished before the end of the step takes its points
    // along; a record left without points calls nothing.
    havok_body_desc desc;
    desc.shape_kind = HAVOK_SHAPE_BOX;
    desc.position = vector3{0, 30, 0};
    desc.filter_info = BOX_WORD;
    desc.owner = m2->handle;
    const havok_body_handle doomed = havok_body_create(&desc);
    point(b1, havok_body_get(doomed), {0, -1, 0}, -1.0f);
    ASSERT_EQ(collision_event_count(), 1u);
    havok_body_destroy(doomed);
    g_object_calls = 0;
    collision_events_process();
    EXPECT_EQ(g_object_calls, 0);
}

TEST_F(contact_events, contact_lists_follow_the_pairs_of_tracked_objects)
{
    collision_register_contact_handler(OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_NONE, false, record_begin, nullptr, 0);
    collision_register_contact_handler(OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_NONE, true, record_end, nullptr, 0);
    collision_register_contact_handler(OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_GENERAL_MOVER, false, record_begin,
                                       nullptr, 0);
    collision_register_contact_handler(OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_GENERAL_MOVER, true, record_end, nullptr,
                                       0);
    auto* const m1 = tracked<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    auto* const m2 = tracked<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    auto* const quiet = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    hkpRigidBody* const floor = body_of({0, -0.5f, 0}, STATIC_WORD, true);
    hkpRigidBody* const a1 = body_of({0, 10, 0}, BOX_WORD, false, m1->handle);
    hkpRigidBody* const a2 = body_of({3, 10, 0}, BOX_WORD, false, m1->handle);
    hkpRigidBody* const b = body_of({6, 10, 0}, BOX_WORD, false, m2->handle);
    hkpRigidBody* const q = body_of({9, 10, 0}, BOX_WORD, false, quiet->handle);

    // Outside the step the first pair's begin runs at once; a second body
    // of the same object only counts; the last pair to go sends the end.
    pair(a1, floor, true);
    ASSERT_EQ(g_begins.size(), 1u);
    EXPECT_TRUE(same(g_begins[0], m1->handle, OBJECT_HANDLE_NONE, -1, CONTACT_EVENT_BEGIN));
    EXPECT_TRUE(object_has_world_contact(m1));
    pair(floor, a2, true);
    pair(a1, floor, false);
    EXPECT_EQ(g_begins.size(), 1u);
    EXPECT_TRUE(g_ends.empty());
    EXPECT_TRUE(object_has_world_contact(m1));
    pair(a2, floor, false);
    ASSERT_EQ(g_ends.size(), 1u);
    EXPECT_TRUE(same(g_ends[0], m1->handle, OBJECT_HANDLE_NONE, -1, CONTACT_EVENT_END));
    EXPECT_FALSE(object_has_world_contact(m1));
    EXPECT_EQ(object_get_contact_list(m1->handle)->ring, nullptr);

    // Without the tracking flag nothing is listed.
    pair(q, floor, true);
    EXPECT_EQ(g_begins.size(), 1u);
    EXPECT_FALSE(object_has_world_contact(quiet));

    // Two tracked objects list each other; ending all contacts of one ends
    // both sides at once and empties both lists.
    g_begins.clear();
    g_ends.clear();
    pair(a1, b, true);
    ASSERT_EQ(g_begins.size(), 2u);
    EXPECT_TRUE(same(g_begins[0], m1->handle, m2->handle, -1, CONTACT_EVENT_BEGIN));
    EXPECT_TRUE(same(g_begins[1], m2->handle, m1->handle, -1, CONTACT_EVENT_BEGIN));
    EXPECT_TRUE(havok_objects_in_contact(m2, m1));
    object_end_all_contacts(m1->handle);
    ASSERT_EQ(g_ends.size(), 2u);
    EXPECT_TRUE(same(g_ends[0], m1->handle, m2->handle, -1, CONTACT_EVENT_END));
    EXPECT_TRUE(same(g_ends[1], m2->handle, m1->handle, -1, CONTACT_EVENT_END));
    EXPECT_EQ(object_get_contact_list(m1->handle)->ring, nullptr);
    EXPECT_EQ(object_get_contact_list(m2->handle)->ring, nullptr);

    // A vehicle's body carries its part: the static world is partner 0 and
    // the node names the part.
    auto* const car = tracked<vehicle>(OBJECT_TYPE_VEHICLE, {0, 0, 0});
    hkpRigidBody* const wheel = body_of({12, 10, 0}, BOX_WORD, false, car->handle);
    vehicle_body_set_part_index(wheel, 2);
    pair(floor, wheel, true);
    EXPECT_TRUE(object_has_world_contact(car));
    EXPECT_TRUE(object_has_contact_on_part(car->handle, 2));
    EXPECT_FALSE(object_has_contact_on_part(car->handle, -1));
}

TEST_F(contact_events, pending_events_cancel_in_pairs_and_stop_at_a_thousand)
{
    const auto event = [](object_handle a, uint32_t kind) { return contact_event{a, 7, -1, kind}; };
    contact_event_queue(event(1, CONTACT_EVENT_BEGIN));
    contact_event_queue(event(2, CONTACT_EVENT_BEGIN));
    contact_event_queue(event(3, CONTACT_EVENT_BEGIN));
    // The end of 1 cancels its begin; 3 moves into its place and is still
    // found there by its own end.
    contact_event_queue(event(1, CONTACT_EVENT_END));
    ASSERT_EQ(contact_event_pending_count(), 2u);
    EXPECT_EQ(contact_event_pending_at(0)->a, 3u);
    contact_event_queue(event(3, CONTACT_EVENT_END));
    ASSERT_EQ(contact_event_pending_count(), 1u);
    EXPECT_EQ(contact_event_pending_at(0)->a, 2u);

    for (object_handle h = 100; contact_event_pending_count() < 1000; ++h) {
        contact_event_queue(event(h, CONTACT_EVENT_BEGIN));
    }
    contact_event_queue(event(5000, CONTACT_EVENT_BEGIN));
    EXPECT_EQ(contact_event_pending_count(), 1000u);
    EXPECT_EQ(contact_event_pending_at(999)->a, 1098u);
    collision_events_process();
    EXPECT_EQ(contact_event_pending_count(), 0u);
}

TEST_F(contact_events, a_contact_past_the_partner_pool_is_neither_listed_nor_announced)
{
    collision_register_contact_handler(OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_NONE, false, record_begin, nullptr, 0);
    auto* const m = tracked<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    for (int32_t part = 0; part <= 5000; ++part) {
        contact_partner_add(m->handle, OBJECT_HANDLE_NONE, part);
    }
    EXPECT_EQ(g_begins.size(), 5000u);
    EXPECT_TRUE(object_has_contact_on_part(m->handle, 4999));
    EXPECT_FALSE(object_has_contact_on_part(m->handle, 5000));
    contact_partner_pool_reset();
    EXPECT_FALSE(object_has_world_contact(m));
}

TEST_F(contact_events, a_resting_box_keeps_its_contact_through_sleep_filter_switch_and_motion_round_trip)
{
    collision_register_contact_handler(OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_NONE, false, record_begin, nullptr, 0);
    collision_register_contact_handler(OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_NONE, true, record_end, nullptr, 0);
    box({0, -0.5f, 0}, {20, 1, 20}, STATIC_WORD, true);
    auto* const m = tracked<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    hkpRigidBody* const crate = body_of({0, 0.52f, 0}, BOX_WORD, false, m->handle);

    // The begin waits for the end of the step that opened the pair.
    step(60);
    ASSERT_EQ(g_begins.size(), 1u);
    EXPECT_TRUE(same(g_begins[0], m->handle, OBJECT_HANDLE_NONE, -1, CONTACT_EVENT_BEGIN));
    step(300);
    EXPECT_FALSE(crate->is_active());

    // Another group on the same layer still collides with the floor: the
    // sleeping crate's pair is not tested until it wakes, and then touches.
    ASSERT_TRUE(havok_game_filter_layers_collide(*havok_world_filter(), BOX_WORD | 0x30000, STATIC_WORD));
    havok_rigid_body_set_filter_info(crate, BOX_WORD | 0x30000);
    step(10);
    crate->activate();
    step(10);
    crate->set_motion_type(MOTION_KEYFRAMED);
    crate->set_motion_type(MOTION_DYNAMIC);
    step(10);
    EXPECT_EQ(g_begins.size(), 1u);
    EXPECT_TRUE(g_ends.empty());
    EXPECT_TRUE(object_has_world_contact(m));
}

// A zone's parking body keeps four keys per contact point; its contacts
// take the vehicle parked in the touched child's spot as their object, the
// root's key being the last valid one of the leaf-first keys.
TEST_F(contact_events, a_contact_on_a_parking_body_names_the_parked_vehicle)
{
    hkpShape* const cube = new hkpBoxShape({0.5f, 0.5f, 0.5f});
    std::vector<hkpShape*> children;
    for (int i = 0; i < 2; ++i) {
        children.push_back(new hkpTransformShape(cube, {{2.0f * static_cast<float>(i), 0, 0}, {0, 0, 0, 1}}, 9));
    }
    hkpShape* const list = new hkpListShape(children);
    hkpShape* const tree = new hkpMoppBvTreeShape(list, {1});
    hkpRigidBody* const parking = fixed_body(tree, HAVOK_FILTER_PARKED_VEHICLE, 4);
    parking->add_property(HAVOK_PROPERTY_PARKING_BODY, 1);
    parking->add_property(HAVOK_PROPERTY_ZONE_ID, 9);
    for (hkpShape* const shape : {cube, children[0], children[1], list, tree}) {
        shape->remove_reference();
    }
    auto* const car = create_at<vehicle>(OBJECT_TYPE_VEHICLE, {0, 0, 0});
    auto* const spot = create_at<parking_spot>(OBJECT_TYPE_PARKING_SPOT, {0, 0, 0});
    spot->parked_vehicle = car->handle;
    const object_handle spots[2] = {OBJECT_HANDLE_NONE, spot->handle};
    ASSERT_TRUE(world_zone_parking_spots_set(9, spots, 2));
    hkpRigidBody* const crate = body_of({0, 10, 0}, BOX_WORD, false);

    hkpContactPointEvent ev;
    ev.body[0] = crate;
    ev.body[1] = parking;
    ev.normal = vector3{0, 1, 0};
    ev.separating_velocity = -1.0f;
    ev.shape_key_path[1][0] = 0;  // child 0 stands for spot entry 1
    ev.shape_key_path[1][1] = 0;  // the placement's box
    listener().contact_point_callback(ev);
    ASSERT_EQ(collision_event_count(), 1u);
    EXPECT_EQ(collision_event_at(0)->object_b, car);
    // The side with an object keeps its leaf key as the first id.
    EXPECT_EQ(collision_event_at(0)->points[0].detail_b.surface_id, 0);
    world_zone_parking_spots_clear();
    parking->remove_reference();

    // A side without an object gets the surface of the triangle it touches,
    // though its path is shorter than the keys it keeps.
    hkpShape* const ground_tree = quad_mesh_tree(0, 0, 0);
    hkpRigidBody* const ground = fixed_body(ground_tree, STATIC_WORD, 4);
    ground_tree->remove_reference();
    hkpContactPointEvent on_ground;
    on_ground.body[0] = ground;
    on_ground.body[1] = crate;
    on_ground.normal = vector3{0, -1, 0};
    on_ground.separating_velocity = -1.0f;
    on_ground.shape_key_path[0][0] = 1;
    listener().contact_point_callback(on_ground);
    ASSERT_EQ(collision_event_count(), 2u);
    EXPECT_EQ(collision_event_at(1)->points[0].detail_a.surface_id, 0x07);
    EXPECT_EQ(collision_event_at(1)->points[0].detail_a.surface_flags, 0x02);
    ground->remove_reference();
}

object_handle g_heavy = OBJECT_HANDLE_NONE;

// The heavy object is not pushed by the other one.
bool pin_heavy(vector4 out[2], physical_object* a, physical_object*, uint64_t)
{
    const bool a_heavy = a->handle == g_heavy;
    out[0] = a_heavy ? vector4{0, 0, 0, 0} : vector4{1, 1, 1, 1};
    out[1] = a_heavy ? vector4{1, 1, 1, 1} : vector4{0, 0, 0, 0};
    return true;
}

TEST_F(contact_events, a_mass_handler_keeps_one_side_unmoved)
{
    physics_world()->set_gravity({0, 0, 0});
    collision_register_mass_handler(OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_GENERAL_MOVER, pin_heavy, 0);
    auto* const heavy = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    auto* const light = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    g_heavy = heavy->handle;
    hkpRigidBody* const still = body_of({0, 5, 0}, BOX_WORD, false, heavy->handle);
    hkpRigidBody* const shot = body_of({-3, 5, 0}, BOX_WORD, false, light->handle);
    shot->set_linear_velocity({4, 0, 0});
    step(60);
    EXPECT_LT(shot->position().x, -1.0f + 1e-3f);  // it hit and stayed behind
    EXPECT_NEAR(still->position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(still->linear_velocity().x, 0.0f, 1e-4f);
}

// ---- the registry's dispatch order through a pass ----

std::vector<std::string> g_trace;
hkpRigidBody* g_side_a = nullptr;
hkpRigidBody* g_side_b = nullptr;

// While the pass steps, one approaching point and the pair's opening are
// reported for the two bodies; every handler's name is kept.
void trace_pass(const char* name)
{
    if (std::strcmp(name, "havok_world_step:process") == 0 && g_side_a != nullptr) {
        hkpContactPointEvent ev;
        ev.body[0] = g_side_a;
        ev.body[1] = g_side_b;
        ev.position = g_side_a->position();
        ev.normal = vector3{0, 1, 0};
        ev.separating_velocity = -3.0f;
        g_havok_world->listener.contact_point_callback(ev);
        hkpCollisionEvent pair;
        pair.body[0] = g_side_a;
        pair.body[1] = g_side_b;
        g_havok_world->listener.collision_added_callback(pair);
        g_side_a = nullptr;
        return;
    }
    for (const char* prefix : {"collide_", "contact_", "mass_", "ragdoll_hurt"}) {
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0 && std::strstr(name, "callback") == nullptr) {
            g_trace.emplace_back(name);
        }
    }
}

TEST_F(contact_events, the_registry_runs_filter_mass_point_object_pair_then_begin)
{
    struct row {
        uint8_t type_a;
        uint8_t type_b;
        std::vector<std::string> trace;
    };
    const row rows[] = {
        {OBJECT_TYPE_VEHICLE,
         OBJECT_TYPE_GENERAL_MOVER,
         {"mass_vehicle_mover", "contact_point_vehicle", "contact_point_mover", "collide_vehicle", "collide_mover",
          "collide_vehicle_mover", "contact_vehicle_mover", "contact_vehicle_mover"}},
        // A weapon is an item for the pair slot and has its own object entry.
        {OBJECT_TYPE_WEAPON,
         OBJECT_TYPE_VEHICLE,
         {"contact_point_vehicle", "collide_item", "collide_vehicle", "collide_item_vehicle"}},
        // The pair filter runs for every point of two vehicles.
        {OBJECT_TYPE_VEHICLE,
         OBJECT_TYPE_VEHICLE,
         {"contact_vehicle_vehicle_filter", "mass_vehicle_vehicle", "contact_point_vehicle", "contact_point_vehicle",
          "collide_vehicle", "collide_vehicle", "collide_vehicle_vehicle", "contact_vehicle_vehicle",
          "contact_vehicle_vehicle"}},
        // A tree's begin handler does nothing, but the contact is listed.
        {OBJECT_TYPE_VEHICLE,
         OBJECT_TYPE_OBJECT_TREE,
         {"contact_point_vehicle", "collide_vehicle", "collide_vehicle_tree"}},
    };
    physics_trace_set(trace_pass);
    float x = 0.0f;
    for (const row& r : rows) {
        physical_object* const a = tracked<physical_object>(r.type_a, {x, 0, 0});
        physical_object* const b = tracked<physical_object>(r.type_b, {x, 0, 0});
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        g_side_a = body_of({x, 50, 0}, BOX_WORD, true, a->handle);
        g_side_b = body_of({x, 60, 0}, BOX_WORD, true, b->handle);
        x += 10.0f;
        g_trace.clear();
        step(1);
        EXPECT_EQ(g_trace, r.trace) << int(r.type_a) << " on " << int(r.type_b);
        EXPECT_TRUE(havok_objects_in_contact(a, b) || !collision_pair_is_tracked(r.type_a, r.type_b));
    }
    EXPECT_TRUE(collision_pair_is_tracked(OBJECT_TYPE_VEHICLE, OBJECT_TYPE_OBJECT_TREE));
}

}  // namespace
