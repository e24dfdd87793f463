// The layer matrix after the start-up fill, the pair, child and ray rules on
// fake objects, and two grouped bodies in a world.
#include "game/physics/havok_game_filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "game/objects/general_movers.h"
#include "game/objects/humans/human.h"
#include "game/objects/object_placeholders.h"
#include "game/objects/projectiles.h"
#include "game/physics/havok_raycast.h"
#include "game/vehicle/vehicle.h"
#include "lib/jolib/util/time/clocks.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

std::set<uint32_t> parse_row(const std::string& row)
{
    std::set<uint32_t> out;
    size_t at = 0;
    while (at < row.size()) {
        size_t used = 0;
        const uint32_t first = static_cast<uint32_t>(std::stoul(row.substr(at), &used));
        at += used;
        uint32_t last = first;
        if (at < row.size() && row[at] == '-') {
            last = static_cast<uint32_t>(std::stoul(row.substr(at + 1), &used));
            at += used + 1;
        }
        for (uint32_t l = first; l <= last; ++l) {
            out.insert(l);
        }
        while (at < row.size() && (row[at] == ',' || row[at] == ' ')) {
            ++at;
        }
    }
    return out;
}

std::set<uint32_t> row_of(const havok_game_filter& filter, uint32_t layer)
{
    std::set<uint32_t> out;
    for (uint32_t c = 0; c < HAVOK_LAYER_COUNT; ++c) {
        if (havok_game_filter_layers_collide(filter, layer, c)) {
            out.insert(c);
        }
    }
    return out;
}

TEST(havok_layer_matrix, the_fill_gives_the_game_layer_table)
{
    uint32_t storage[HAVOK_LAYER_MATRIX_WORDS];
    hk_ref<havok_game_filter> filter(new havok_game_filter(HAVOK_FIRST_SYSTEM_GROUP, storage));
    EXPECT_EQ(row_of(*filter, 2).size(), HAVOK_LAYER_COUNT) << "all ones before the fill";
    havok_game_filter_init_layers(*filter);

    int pairs = 0;
    int self = 0;
    for (uint32_t r = 0; r < HAVOK_LAYER_COUNT; ++r) {
        for (uint32_t c = 0; c < HAVOK_LAYER_COUNT; ++c) {
            ASSERT_EQ(havok_game_filter_layers_collide(*filter, r, c), havok_game_filter_layers_collide(*filter, c, r))
                << r << " " << c;
            if (r >= 3 && r <= 114 && c >= 3 && c <= 114 && havok_game_filter_layers_collide(*filter, r, c)) {
                pairs += r < c ? 1 : 0;
                self += r == c ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(pairs, 1787);
    EXPECT_EQ(self, 48);

    // Rows copied from the game's layer table.
    const struct {
        uint32_t layer;
        const char* row;
    } rows[] = {
        {0, "0-127"},
        {1, "0-1, 3-127"},
        {2, "0"},
        {13,
         "0-1, 3, 6, 10-11, 13, 15, 17, 20, 24-25, 27, 31-32, 35-38, 41, 43-47, 49, 53, 56, 58, 60-65, 67, 69, "
         "72, 74, 76, 81, 83, 91-94, 98-100, 102-103, 105, 107-108, 111-113"},
        {56,
         "0-1, 3, 6, 9-11, 13, 17, 20, 23, 25, 31-32, 35-41, 43-44, 46-47, 49, 53, 56-65, 67, 69, 72, 74, 76, 81, "
         "83, 91-94, 98, 100, 102-103, 105, 107-108, 111-113"},
        {59, "0-1, 8-9, 28, 56, 58, 60-62, 80, 83, 92, 109, 113"},
        {105,
         "0-1, 4, 6, 11, 13-15, 19-20, 23-25, 27-28, 30-34, 37-41, 43-46, 49, 53-54, 56-57, 60, 62-65, 67-68, "
         "72-74, 80, 83-86, 91-92, 94, 97-98, 100, 102-103, 105-106, 110-111, 113"},
        {108,
         "0-1, 4, 8-9, 13-15, 17, 19-20, 23, 25, 28, 30, 33-34, 37-41, 43, 51-58, 60-65, 67-69, 71-75, 80, "
         "83-85, 88-92, 94-98, 100, 103, 106, 108-110, 113-114"},
        {115, "0-1, 115-127"},
        {127, "0-1, 115-127"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(row_of(*filter, r.layer), parse_row(r.row)) << "layer " << r.layer;
    }
}

TEST(havok_layer_matrix, groups_flag_four_and_layers_outside_the_matrix)
{
    uint32_t storage[HAVOK_LAYER_MATRIX_WORDS];
    hk_ref<havok_game_filter> filter(new havok_game_filter(HAVOK_FIRST_SYSTEM_GROUP, storage));
    havok_game_filter_init_layers(*filter);
    struct row {
        const char* what;
        uint32_t flags;
        uint32_t a;
        uint32_t b;
        bool collide;
    };
    const row rows[] = {
        {"two ragdoll bodies of group 10", 0, 0xA003C, 0xA0043, false},
        {"the same layers without a group", 0, 60, 67, true},
        {"layer 59 against layer 2 without the flag", 0, 59, 2, false},
        {"layer 59 passes everything under flag bit 4", HAVOK_QUERY_FLAG_LAYER59_ALL, 59, 2, true},
        {"even its own group", HAVOK_QUERY_FLAG_LAYER59_ALL, 0xA0000 | 59, 0xA0000 | 59, false},
        {"a layer of 128 collides with nothing", 0, 128, 0, false},
        {"nor does a layer of 0xFFFF", 0, 0, 0xFFFF, false},
    };
    for (const row& r : rows) {
        g_havok_query_context.flags = r.flags;
        EXPECT_EQ(havok_game_filter_layers_collide(*filter, r.a, r.b), r.collide) << r.what;
    }
    g_havok_query_context = havok_query_context{};
}

TEST(havok_layer_matrix, system_groups_wrap_to_the_first)
{
    uint32_t storage[HAVOK_LAYER_MATRIX_WORDS];
    hk_ref<havok_game_filter> filter(new havok_game_filter(HAVOK_FIRST_SYSTEM_GROUP, storage));
    EXPECT_EQ(havok_game_filter_new_system_group(*filter), 13u);
    EXPECT_EQ(havok_game_filter_new_system_group(*filter), 14u);
    filter->next_system_group = 0xFFFF;
    EXPECT_EQ(havok_game_filter_new_system_group(*filter), 0xFFFFu);
    EXPECT_EQ(havok_game_filter_new_system_group(*filter), 13u);
}

// ---- rules on objects ----

bool g_callback_answer = true;
int g_callback_calls = 0;
object_handle g_callback_handle = 0;
uint32_t g_callback_id = 0;

bool recording_callback(object_handle object, uint64_t, uint32_t id)
{
    ++g_callback_calls;
    g_callback_handle = object;
    g_callback_id = id;
    return g_callback_answer;
}

class game_filter : public physics_fixture {
protected:
    void SetUp() override
    {
        physics_fixture::SetUp();
        g_havok_query_context = havok_query_context{};
        g_callback_answer = true;
        g_callback_calls = 0;
    }
    void TearDown() override
    {
        g_havok_query_context = havok_query_context{};
        for (hkpRigidBody* b : made) {
            b->remove_reference();
        }
        physics_fixture::TearDown();
    }

    // A fixed body with `word`, owned by `owner` when given.
    hkpRigidBody* body(uint32_t word, object_handle owner = OBJECT_HANDLE_NONE)
    {
        hk_ref<hkpShape> shape(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
        hkpRigidBodyCinfo info;
        info.shape = shape.get();
        info.motion_type = MOTION_FIXED;
        info.collision_filter_info = word;
        made.push_back(new hkpRigidBody(info));
        if (owner != OBJECT_HANDLE_NONE) {
            made.back()->add_property(HAVOK_PROPERTY_OWNER, owner);
        }
        return made.back();
    }

    bool pair(hkpRigidBody* a, hkpRigidBody* b) const
    {
        return havok_world_filter()->is_collision_enabled(a->collidable(), b->collidable());
    }

    bool ray(uint32_t word, hkpRigidBody* b) const
    {
        hkpWorldRayCastInput input;
        input.filter_info = word;
        return havok_world_filter()->is_ray_enabled(input, b->collidable());
    }

    std::vector<hkpRigidBody*> made;
};

TEST_F(game_filter, owner_rules_decide_pairs_that_pass_the_layers)
{
    auto* const h = create_at<npc>(OBJECT_TYPE_NPC, {0, 0, 0});
    auto* const partner = create_at<npc>(OBJECT_TYPE_NPC, {0, 0, 0});
    auto* const stranger = create_at<npc>(OBJECT_TYPE_NPC, {0, 0, 0});
    auto* const shot = create_at<projectile>(OBJECT_TYPE_PROJECTILE, {0, 0, 0});
    auto* const stray = create_at<projectile>(OBJECT_TYPE_PROJECTILE, {0, 0, 0});
    auto* const mover = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    auto* const v1 = create_at<vehicle>(OBJECT_TYPE_VEHICLE, {0, 0, 0});
    auto* const v2 = create_at<vehicle>(OBJECT_TYPE_VEHICLE, {0, 0, 0});
    auto* const gone = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    const object_handle gone_handle = gone->handle;
    destroy(gone);
    shot->shooter = h->handle;
    vehicle_attachment hitch{};
    vehicle_attachment free_hitch{};
    vehicle_tow_link tow{v2->handle, v1->handle, 0};

    const uint32_t w = 13;  // collides with itself and with 94
    struct row {
        const char* what;
        std::function<void()> arrange;
        hkpRigidBody* a;
        hkpRigidBody* b;
        bool collide;
    };
    hkpRigidBody* const hb = body(w, h->handle);
    hkpRigidBody* const partner_b = body(w, partner->handle);
    hkpRigidBody* const stranger_b = body(w, stranger->handle);
    hkpRigidBody* const shot_b = body(w, shot->handle);
    hkpRigidBody* const stray_b = body(w, stray->handle);
    hkpRigidBody* const mover_b = body(w, mover->handle);
    hkpRigidBody* const v1_b = body(94, v1->handle);
    hkpRigidBody* const v2_b = body(94, v2->handle);
    hkpRigidBody* const h_vs_v = body(13, h->handle);
    hkpRigidBody* const gone_b = body(w, gone_handle);
    hkpRigidBody* const plain = body(w);
    auto none = [] {};
    const row rows[] = {
        {"two strangers collide", none, hb, stranger_b, true},
        {"a body without owner collides", none, plain, hb, true},
        {"property 17 on B names A's owner",
         [&] { stranger_b->add_property(HAVOK_PROPERTY_IGNORED_OBJECT, h->handle); }, hb, stranger_b, false},
        {"property 17 on A names B's owner", none, stranger_b, hb, false},
        {"property 17 of 0 names nothing", [&] { plain->add_property(HAVOK_PROPERTY_IGNORED_OBJECT, 0); }, plain, hb,
         true},
        {"a destroyed owner collides with nothing", none, gone_b, plain, false},
        {"a live mover collides", [&] { mover->hit_points = 0; }, mover_b, plain, true},
        {"a destroyed mover with its flag does not", [&] { mover->destroyed_flags = MOVER_DESTROYED_NO_COLLISION; },
         plain, mover_b, false},
        // The human rules read the first side's human.
        {"the synchronised-move partner", [&] { h->sync_move_partner = partner->handle; }, hb, partner_b, false},
        {"a grab partner who does not grab back collides",
         [&] {
             h->sync_move_partner = OBJECT_HANDLE_NONE;
             h->grab_partner = partner->handle;
         },
         hb, partner_b, true},
        {"a grab both ways", [&] { partner->grab_partner = h->handle; }, hb, partner_b, false},
        {"a projectile never hits its shooter", none, shot_b, hb, false},
        {"nor its shooter's grab partner",
         [&] {
             h->grab_partner = OBJECT_HANDLE_NONE;
             partner->grab_partner = OBJECT_HANDLE_NONE;
             shot->shooter = partner->handle;
             stranger->grab_partner = partner->handle;
         },
         shot_b, stranger_b, false},
        {"a projectile without a shooter hits a human who grabs nobody", none, stray_b, hb, true},
        {"two vehicles collide", none, v1_b, v2_b, true},
        {"a hitched vehicle",
         [&] {
             v1->attachment = &hitch;
             v2->attachment = &free_hitch;
             hitch.attached_to = v2->handle;
         },
         v1_b, v2_b, false},
        {"a tow",
         [&] {
             hitch.attached_to = OBJECT_HANDLE_NONE;
             v1->tow = &tow;
             v2->tow = &tow;
         },
         v2_b, v1_b, false},
        {"a disconnected tow", [&] { tow.disconnected = 1; }, v1_b, v2_b, true},
        {"a human thrown off a vehicle ignores it for 1,000 ms",
         [&] {
             h->vehicle_ignore_handle = v1->handle;
             timestamp_set(&h->vehicle_ignore_timer, 1000);
         },
         h_vs_v, v1_b, false},
        {"and collides once the timer has run out", [&] { clocks_advance(1001.0f); }, v1_b, h_vs_v, true},
    };
    for (const row& r : rows) {
        r.arrange();
        EXPECT_EQ(pair(r.a, r.b), r.collide) << r.what;
    }
}

TEST_F(game_filter, the_query_callback_sees_side_b_and_water_hides_after_it)
{
    auto* const o = create_at<npc>(OBJECT_TYPE_NPC, {0, 0, 0});
    hkpRigidBody* const owned = body(13, o->handle);
    hkpRigidBody* const with_id = body(13);
    with_id->add_property(HAVOK_PROPERTY_CALLBACK_ID, 0x1234);
    hkpRigidBody* const water = body(HAVOK_FILTER_WATER);
    hkpRigidBody* const other = body(13);

    g_havok_query_context.callback = recording_callback;
    g_callback_answer = false;
    EXPECT_FALSE(pair(other, owned));
    EXPECT_EQ(g_callback_handle, o->handle);
    EXPECT_FALSE(pair(other, with_id));
    EXPECT_EQ(g_callback_handle, OBJECT_HANDLE_NONE);
    EXPECT_EQ(g_callback_id, 0x1234u);
    const int calls = g_callback_calls;
    EXPECT_TRUE(pair(owned, other)) << "side B without owner or id: collide, no call";
    EXPECT_EQ(g_callback_calls, calls);

    // Water under flag bit 3: a cast with a callback asks it; without one
    // water is hidden.
    g_havok_query_context.flags = HAVOK_QUERY_FLAG_SKIP_WATER;
    g_callback_answer = true;
    EXPECT_TRUE(pair(other, water));
    g_havok_query_context.callback = nullptr;
    EXPECT_FALSE(pair(other, water));
    EXPECT_FALSE(ray(0, water));
    g_havok_query_context.flags = 0;
    EXPECT_TRUE(ray(0, water));
}

TEST_F(game_filter, rays_obey_zone_ids_and_owners)
{
    auto* const o = create_at<npc>(OBJECT_TYPE_NPC, {0, 0, 0});
    const object_handle handle = o->handle;
    hkpRigidBody* const zone = body(1, handle);
    zone->add_property(HAVOK_PROPERTY_ZONE_ID, 7);
    hkpRigidBody* const owned = body(1, handle);
    hkpRigidBody* const unowned = body(1);
    hkpRigidBody* const zero_owner = body(1, 0);
    zero_owner->add_property(HAVOK_PROPERTY_OWNER, 0);
    EXPECT_TRUE(ray(90, owned));
    EXPECT_FALSE(ray(90, zero_owner)) << "property 1 of 0 names nothing";
    EXPECT_FALSE(ray(2, owned)) << "layer 2 meets only layer 0";
    destroy(o);
    EXPECT_FALSE(ray(90, owned)) << "a destroyed owner is hit by no ray";
    EXPECT_TRUE(ray(90, zone)) << "property 7: every ray that passes the layers";
    EXPECT_TRUE(ray(90, unowned));
}

TEST_F(game_filter, children_take_their_list_word_and_mesh_flags_hide_triangles)
{
    // A list whose child 0 inherits and child 1 is on layer 2.
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hk_ref<hkpListShape> list(new hkpListShape({box.get(), box.get()}));
    list->set_child_filter_info(1, 2);
    hkpCollidable container{list.get(), 13, nullptr};
    hkpCollidable whole{box.get(), 13, nullptr};
    const havok_game_filter& f = *havok_world_filter();
    EXPECT_TRUE(f.is_child_collision_enabled(whole, container, 0));
    EXPECT_FALSE(f.is_child_collision_enabled(whole, container, 1));
    EXPECT_FALSE(f.is_child_pair_collision_enabled(container, 1, container, 0));
    EXPECT_TRUE(f.is_child_pair_collision_enabled(container, 0, container, 0));

    // A tree over a mesh: triangle 0 has flags 0x01, triangle 1 flags 0x02,
    // triangle 2 no word.
    hkp_triangles_subpart part;
    part.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    part.indices = {0, 1, 2, 0, 2, 1, 1, 2, 0};
    part.attributes = {0x0105, 0x0207};
    hk_ref<hkpShape> mesh(new hkpExtendedMeshShape({part}, 0));
    hk_ref<hkpShape> tree(new hkpMoppBvTreeShape(mesh.get(), {1}));
    hkpCollidable ground{tree.get(), 1, nullptr};
    struct row {
        uint32_t flags;
        uint32_t key;
        bool child;  // the shape-collection child test
        bool ray;    // the ray child test
    };
    const row rows[] = {
        {0, 0, true, true}, {1, 0, false, false}, {1, 1, true, true},        {2, 1, true, false},
        {4, 1, true, true}, {1, 2, true, true},   {1, 0x40000, false, true},  // the child test reads the low 18 bits
                                                                              // only
    };
    for (const row& r : rows) {
        g_havok_query_context.flags = r.flags;
        EXPECT_EQ(f.is_child_collision_enabled(whole, ground, r.key), r.child) << r.flags << " " << r.key;
        hkpWorldRayCastInput input;
        input.filter_info = 1;
        hkpCollidable bare{mesh.get(), 1, nullptr};
        EXPECT_EQ(f.is_ray_child_enabled(input, bare, r.key), r.ray) << r.flags << " " << r.key;
    }
}

TEST_F(game_filter, a_parked_vehicle_child_nobody_parks_in_is_accepted_without_the_callback)
{
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hk_ref<hkpShape> spot(new hkpTransformShape(box.get(), hk_transform{}, 3));
    hk_ref<hkpListShape> list(new hkpListShape({spot.get()}));
    list->set_child_filter_info(0, HAVOK_FILTER_PARKED_VEHICLE);
    hkpCollidable parking{list.get(), 1, nullptr};
    hkpWorldRayCastInput input;
    input.filter_info = 13;
    g_havok_query_context.callback = recording_callback;
    g_callback_answer = false;
    EXPECT_TRUE(havok_world_filter()->is_ray_child_enabled(input, parking, 0));
    EXPECT_EQ(g_callback_calls, 0);
}

TEST_F(game_filter, two_bodies_of_one_group_pass_through_each_other_and_land_on_a_third)
{
    const uint32_t group = havok_game_filter_new_system_group(*havok_world_filter());
    const uint32_t word = (group << 16) | 37;
    box({0, -0.5f, 0}, {20, 1, 20}, 1, true);
    const havok_body_handle low = box({0, 0.5f, 0}, {1, 1, 1}, word, false);
    const havok_body_handle high = box({0, 0.8f, 0}, {1, 1, 1}, word, false);
    const havok_body_handle other = box({0, 3.0f, 0}, {1, 1, 1}, 37, false);
    step(120);
    vector3 p_low, p_high, p_other;
    matrix33 m;
    ASSERT_TRUE(havok_body_get_transform(low, &p_low, &m));
    ASSERT_TRUE(havok_body_get_transform(high, &p_high, &m));
    ASSERT_TRUE(havok_body_get_transform(other, &p_other, &m));
    EXPECT_NEAR(p_low.y, p_high.y, 0.05f) << "the group's bodies overlap on the ground";
    EXPECT_NEAR(p_low.y, 0.5f, 0.05f);
    EXPECT_GT(p_other.y, 1.3f) << "the third stops on them";
}

}  // namespace
