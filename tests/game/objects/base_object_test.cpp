// The root classes: construction, children, list indices, what load_props
// reads, zones, visibility and the dirty mechanism with its frame walk.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "coop_node/dc_test_replication.h"
#include "game/level/kmz_world.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/objects/dirty_update.h"
#include "game/objects/object_placeholders.h"
#include "object_test_world.h"

namespace {

using object_test::k_identity;
using object_test::world_fixture;

// Replication entries need a registered type (the test body, as type 1).
class base_objects : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        ASSERT_TRUE(replication.start(nullptr, 1));
    }
    void TearDown() override
    {
        replication.stop();
        world_fixture::TearDown();
    }
    dc_test_replication replication;
};

TEST_F(base_objects, a_constructed_object_is_inactive_and_untyped)
{
    const general_mover loose;
    EXPECT_EQ(loose.type_id, OBJECT_TYPE_NONE);
    EXPECT_EQ(loose.flags, OBJECT_FLAG_INACTIVE);
    EXPECT_EQ(loose.handle, OBJECT_HANDLE_NONE);
    EXPECT_EQ(loose.zone_id, 0xFFFF);
    EXPECT_EQ(loose.home_zone_id, 0xFFFF);
    EXPECT_EQ(loose.orientation.uvec.y, 1.0f);
    EXPECT_EQ(loose.body, -1);
    EXPECT_EQ(loose.get_list_index(0), OBJECT_LIST_INDEX_NONE);
    EXPECT_EQ(loose.class_name(), nullptr);
}

TEST_F(base_objects, children_join_the_ring_once_and_only_under_one_parent)
{
    auto* const parent = create_as<base_object>(OBJECT_TYPE_DOOR);
    auto* const other = create_as<base_object>(OBJECT_TYPE_DOOR);
    ebn_object* const a = create(OBJECT_TYPE_COVER_NODE);
    ebn_object* const b = create(OBJECT_TYPE_COVER_NODE);
    ASSERT_TRUE(parent && other && a && b);
    EXPECT_TRUE(parent->add_child(a));
    EXPECT_TRUE(parent->add_child(b));
    EXPECT_TRUE(parent->add_child(a)) << "already ours";
    EXPECT_EQ(parent->first_child, a);
    EXPECT_EQ(a->next_sibling, b);
    EXPECT_EQ(b->next_sibling, a);
    EXPECT_EQ(a->prev_sibling, b);
    EXPECT_FALSE(other->add_child(a)) << "another parent's child";
    EXPECT_FALSE(other->remove_child(a)) << "not its child";
    EXPECT_EQ(a->parent_handle, parent->handle);
    EXPECT_TRUE(parent->remove_child(a));
    EXPECT_EQ(parent->first_child, b) << "the next becomes first";
    EXPECT_EQ(b->next_sibling, b);
    EXPECT_TRUE(b->detach());
    EXPECT_EQ(parent->first_child, nullptr) << "the only child left: an empty ring";
    EXPECT_FALSE(b->detach()) << "no parent";
    EXPECT_TRUE(other->add_child(a));
}

TEST_F(base_objects, each_class_keeps_the_list_indices_of_its_chain)
{
    ebn_object* const mover = create(OBJECT_TYPE_GENERAL_MOVER);
    ASSERT_NE(mover, nullptr);
    for (const uint8_t t : {0, 1, 2, 3, 5}) {
        EXPECT_NE(mover->get_list_index(t), OBJECT_LIST_INDEX_NONE) << int(t);
    }
    for (const uint8_t t : {4, 6, 30, 62, 200}) {
        EXPECT_EQ(mover->get_list_index(t), OBJECT_LIST_INDEX_NONE) << int(t);
    }
    mover->set_list_index(4, 7);  // a type id no class of the chain keeps
    EXPECT_EQ(mover->get_list_index(4), OBJECT_LIST_INDEX_NONE);
}

// ---- load_props ----

void add_bytes(object_prop_list* list, const object_prop_key& key, const void* bytes, uint32_t size,
               uint16_t type = OBJECT_PROP_DATA)
{
    object_prop_entry* const entry = object_prop_list_add(list, key, size, type, false);
    ASSERT_NE(entry, nullptr);
    std::memcpy(entry->data(), bytes, size);
}

TEST_F(base_objects, load_props_reads_the_transform_at_exact_sizes)
{
    // Every position of the rows lies in the default grid's middle cell.
    constexpr uint16_t middle = 0x6152;
    const float smart[7] = {1.0f, 2.0f, 3.0f, 0.0f, 0.70710678f, 0.0f, 0.70710678f};
    const matrix33 turned{{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    const vector3 at{4.0f, 5.0f, 6.0f};
    uint8_t wide[40] = {};
    std::memcpy(wide, &turned, sizeof(turned));
    struct row {
        const char* what;
        void (*fill)(object_prop_list*, const void*, const void*, const void*);
        vector3 position;
        float fvec_x;
        uint16_t zone;
    };
    const row rows[] = {
        {"smart transform, position only",
         [](object_prop_list* l, const void* s, const void*, const void*) {
             add_bytes(l, object_smart_transform_key, s, 12, OBJECT_PROP_POSITION);
         },
         {1.0f, 2.0f, 3.0f},
         0.0f,
         middle},
        {"smart transform with a quaternion",
         [](object_prop_list* l, const void* s, const void*, const void*) {
             add_bytes(l, object_smart_transform_key, s, 28, OBJECT_PROP_TRANSFORM);
         },
         {1.0f, 2.0f, 3.0f},
         1.0f,
         middle},
        {"position and orientation",
         [](object_prop_list* l, const void*, const void* p, const void* m) {
             add_bytes(l, object_position_key, p, 12);
             add_bytes(l, object_orientation_key, m, 36);
         },
         {4.0f, 5.0f, 6.0f},
         1.0f,
         middle},
        {"an orientation of 32 bytes is ignored",
         [](object_prop_list* l, const void*, const void* p, const void* m) {
             add_bytes(l, object_position_key, p, 12);
             add_bytes(l, object_orientation_key, m, 32);
         },
         {4.0f, 5.0f, 6.0f},
         0.0f,
         middle},
        {"an orientation of 40 bytes too",
         [](object_prop_list* l, const void*, const void* p, const void* m) {
             add_bytes(l, object_position_key, p, 12);
             add_bytes(l, object_orientation_key, m, 40);
         },
         {4.0f, 5.0f, 6.0f},
         0.0f,
         middle},
        {"a position of 11 bytes leaves position and zone",
         [](object_prop_list* l, const void*, const void* p, const void*) { add_bytes(l, object_position_key, p, 11); },
         {0.0f, 0.0f, 0.0f},
         0.0f,
         0xFFFF},
        {"a position as text is ignored",
         [](object_prop_list* l, const void*, const void* p, const void*) {
             add_bytes(l, object_position_key, p, 12, OBJECT_PROP_STRING);
         },
         {0.0f, 0.0f, 0.0f},
         0.0f,
         0xFFFF},
    };
    for (const row& r : rows) {
        object_prop_list list;
        object_prop_list_init(&list);
        r.fill(&list, smart, &at, wide);
        auto* const object = static_cast<base_object*>(world_create_object(OBJECT_TYPE_DOOR, &list));
        object_prop_list_clear(&list);
        ASSERT_NE(object, nullptr) << r.what;
        EXPECT_EQ(object->position.x, r.position.x) << r.what;
        EXPECT_EQ(object->position.z, r.position.z) << r.what;
        EXPECT_NEAR(object->orientation.fvec.x, r.fvec_x, 1e-5f) << r.what;
        EXPECT_EQ(object->zone_id, r.zone) << r.what;
    }
}

TEST_F(base_objects, only_run_time_objects_read_the_cutscene_zone_and_replication_keys)
{
    base_object carrier;  // only lends its handle to the replication entry
    carrier.handle = 0x4242;
    dc_master_object* const entry = object_create_net_entry_with_id(1, &carrier, 0x0017);
    ASSERT_NE(entry, nullptr);
    carrier.net_entry = nullptr;  // handed to the new object instead
    const auto fill = [entry](object_prop_list* list) {
        object_props_set_cutscene(list);
        object_props_set_ignore_zone_activation(list);
        object_props_set_dcmo(list, entry);
    };
    auto* const placed = static_cast<base_object*>(create(OBJECT_TYPE_DOOR, fill, 0x0000000500000001));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->state_flags & (STATE_FLAG_CUTSCENE | STATE_FLAG_IGNORE_ZONE_ACTIVATION), 0);
    EXPECT_EQ(placed->net_entry, nullptr);
    EXPECT_EQ(entry->object_key, 0x4242u) << "not bound to the placed object";

    auto* const runtime = static_cast<base_object*>(create(OBJECT_TYPE_DOOR, fill));
    ASSERT_NE(runtime, nullptr);
    EXPECT_NE(runtime->state_flags & STATE_FLAG_CUTSCENE, 0);
    EXPECT_NE(runtime->state_flags & STATE_FLAG_IGNORE_ZONE_ACTIVATION, 0);
    EXPECT_EQ(runtime->net_entry, entry);
    EXPECT_EQ(object_from_net_id(0x0017), runtime->handle);
    destroy(runtime);
    EXPECT_EQ(object_from_net_id(0x0017), OBJECT_HANDLE_NONE) << "the entry went with the object";
}

TEST_F(base_objects, a_replication_reference_in_a_list_that_does_not_own_its_buffer_is_ignored)
{
    base_object carrier;  // keeps the entry; frees it when it goes
    carrier.handle = 0x5151;
    dc_master_object* const entry = object_create_net_entry_with_id(1, &carrier, 0x0021);
    ASSERT_NE(entry, nullptr);
    object_prop_list list;
    object_prop_list_init(&list);
    object_props_set_dcmo(&list, entry);
    object_props_set_cutscene(&list);
    object_prop_list view = list;  // the same bytes, as level data would lend them
    view.owns_buffer = 0;
    EXPECT_EQ(object_props_get_pointer(&view, object_dcmo_key), nullptr);
    EXPECT_EQ(object_props_get_pointer(&list, object_dcmo_key), entry);
    auto* const object = static_cast<base_object*>(world_create_object(OBJECT_TYPE_DOOR, &view));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->net_entry, nullptr);
    EXPECT_EQ(entry->object_key, 0x5151u);
    EXPECT_NE(object->state_flags & STATE_FLAG_CUTSCENE, 0) << "plain values are still read";
    object_prop_list_clear(&list);
}

TEST_F(base_objects, save_props_writes_the_name_and_the_transform)
{
    auto* const object = static_cast<base_object*>(
        create(OBJECT_TYPE_DOOR, [](object_prop_list* list) { object_prop_list_set_name(list, "front_door"); }));
    ASSERT_NE(object, nullptr);
    object->position = vector3{7.0f, 8.0f, 9.0f};
    object_prop_list out;
    object_prop_list_init(&out);
    ASSERT_TRUE(object->save_props(&out));
    EXPECT_STREQ(object_prop_list_get_string(&out, object_prop_name_key), "front_door");
    vector3 p{};
    ASSERT_TRUE(object_props_read_exact(&out, object_position_key, &p, 12));
    EXPECT_EQ(p.y, 8.0f);
    matrix33 m{};
    EXPECT_TRUE(object_props_read_exact(&out, object_orientation_key, &m, 36));
    EXPECT_EQ(out.entry_count, 3u);
    object_prop_list_clear(&out);
}

// ---- zones and visibility ----

TEST_F(base_objects, moving_into_a_zone_that_is_not_loaded_takes_a_loaded_object_out)
{
    // The default grid's middle cell (column 13, row 13: x from -160 to
    // 160) is loaded, the next one along x is not.
    zone_test::test_layer bricks(3, 1, 0x200);
    while (bricks.add("other", false) != 0x6151) {
    }
    ASSERT_EQ(bricks.add("1313", true), 0x6152);
    ASSERT_EQ(bricks.add("1413", false), 0x6153);
    auto* const loaded = create_at<base_object>(OBJECT_TYPE_DOOR, vector3{10.0f, 0.0f, 10.0f});
    auto* const ignoring = create_at<base_object>(OBJECT_TYPE_DOOR, vector3{10.0f, 0.0f, 10.0f});
    auto* const unloaded = create_at<base_object>(OBJECT_TYPE_DOOR, vector3{10.0f, 0.0f, 10.0f});
    ASSERT_EQ(loaded->zone_id, 0x6152);
    loaded->flags |= OBJECT_FLAG_RESOURCES_LOADED;
    ignoring->flags |= OBJECT_FLAG_RESOURCES_LOADED;
    ignoring->state_flags |= STATE_FLAG_IGNORE_ZONE_ACTIVATION;
    struct row {
        const char* what;
        base_object* object;
        bool taken_out;
    };
    const row rows[] = {
        {"resources loaded", loaded, true},
        {"ignores zone activation", ignoring, false},
        {"resources not loaded", unloaded, false},
    };
    for (const row& r : rows) {
        const uint32_t before = world_deactivation_request_count();
        r.object->set_position(vector3{300.0f, 0.0f, 10.0f}, false);
        EXPECT_EQ(r.object->zone_id, 0x6153) << r.what;
        EXPECT_EQ(world_deactivation_request_count() - before, r.taken_out ? 1u : 0u) << r.what;
        EXPECT_TRUE(object_is_dirty(r.object, DIRTY_TRANSFORM)) << r.what;
    }
    EXPECT_EQ(world_last_deactivation_request(), loaded->handle);
    // A move within the zone changes no zone: nothing asked.
    const uint32_t before = world_deactivation_request_count();
    loaded->set_position(vector3{310.0f, 0.0f, 10.0f}, false);
    loaded->set_orientation(k_identity, false);
    EXPECT_EQ(world_deactivation_request_count(), before);
}

TEST_F(base_objects, set_visible_marks_only_a_change)
{
    auto* const object = create_as<base_object>(OBJECT_TYPE_DOOR);
    object->set_visible(true, false);
    EXPECT_EQ(object->dirty_mask, 0) << "already visible";
    object->set_visible(false, false);
    EXPECT_NE(object->render_flags & RENDER_FLAG_NOT_VISIBLE, 0);
    EXPECT_EQ(object->dirty_mask, DIRTY_VISIBILITY);
    object_clear_dirty(object, DIRTY_VISIBILITY);
    object->set_visible(false, false);
    EXPECT_EQ(object->dirty_mask, 0);
}

TEST(matrix_from_fvec, straight_up_and_down_give_fixed_frames)
{
    struct row {
        vector3 forward;
        matrix33 frame;
    };
    const row rows[] = {
        {{0.0f, 3.0f, 0.0f}, {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}}},
        {{0.00005f, -1.0f, 0.0f}, {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}}},
        {{0.0f, 0.0f, 2.0f}, {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}},
        {{1.0f, 0.0f, 0.0f}, {{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}},
    };
    for (const row& r : rows) {
        matrix33 m{};
        matrix_from_fvec(&m, r.forward);
        const float* const got = &m.rvec.x;
        const float* const want = &r.frame.rvec.x;
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(got[i], want[i], 1e-4f)
                << r.forward.x << "," << r.forward.y << "," << r.forward.z << " [" << i << "]";
        }
    }
}

// ---- the dirty walk ----

// A mover whose update_visuals records its visits and clears one dirty bit
// each time, the lowest first.
std::vector<const ebn_object*> g_visits;
// Runs first on every visit when set: a member that changes other bits.
std::function<void(const ebn_object*)> g_on_visit;

class counting_mover : public general_mover {
public:
    void update_visuals() override
    {
        g_visits.push_back(this);
        if (g_on_visit) {
            g_on_visit(this);
        }
        object_clear_dirty(this, static_cast<uint16_t>(dirty_mask & -dirty_mask));
    }
};

// The movers' processor and factory are swapped for counting ones while a
// case runs.
class dirty_walk : public ::testing::Test {
protected:
    void SetUp() override
    {
        block.init(bytes, sizeof(bytes), "movers", 4, 0);
        factory.allocate_pool(&block);
        saved = object_type_dirty_table[OBJECT_TYPE_GENERAL_MOVER];
        object_type_dirty_table[OBJECT_TYPE_GENERAL_MOVER] = &processor;
        g_visits.clear();
    }
    void TearDown() override
    {
        factory.teardown();
        object_type_dirty_table[OBJECT_TYPE_GENERAL_MOVER] = saved;
        g_on_visit = nullptr;
    }
    counting_mover* make() { return static_cast<counting_mover*>(factory.create()); }

    alignas(16) uint8_t bytes[64 * 1024];
    mempool block;
    concrete_instantiator<counting_mover> factory{OBJECT_TYPE_GENERAL_MOVER, 3, "general_mover", 40, 8};
    dirty_update_impl<counting_mover, &base_object::update_visuals, OBJECT_TYPE_COUNT> processor{&factory};
    dirty_update_base<base_object>* saved = nullptr;
};

TEST_F(dirty_walk, visits_each_dirty_object_once_per_frame_highest_bit_first)
{
    counting_mover* m[35];
    for (counting_mover*& x : m) {
        x = make();
        ASSERT_NE(x, nullptr);
    }
    object_set_dirty(m[0], DIRTY_TRANSFORM);
    object_set_dirty(m[2], DIRTY_TRANSFORM);
    object_set_dirty(m[31], DIRTY_TRANSFORM);
    object_set_dirty(m[33], DIRTY_TRANSFORM);  // the second word
    object_dirty_process_all();
    const std::vector<const ebn_object*> order = {m[31], m[2], m[0], m[33]};
    EXPECT_EQ(g_visits, order);
    g_visits.clear();
    object_dirty_process_all();
    EXPECT_TRUE(g_visits.empty()) << "each cleared its last bit";
}

TEST_F(dirty_walk, an_object_with_two_bits_is_visited_until_both_are_cleared)
{
    counting_mover* const m = make();
    object_set_dirty(m, DIRTY_TRANSFORM);
    object_set_dirty(m, DIRTY_VISIBILITY);
    object_set_dirty(m, DIRTY_VISIBILITY);  // again: still one visit per frame
    for (int frame = 0; frame < 3; ++frame) {
        object_dirty_process_all();
    }
    EXPECT_EQ(g_visits.size(), 2u);
    EXPECT_EQ(m->dirty_mask, 0);
    EXPECT_FALSE(processor.is_marked(m));
}

TEST_F(dirty_walk, a_destroyed_object_leaves_the_set)
{
    counting_mover* const gone = make();
    counting_mover* const kept = make();
    object_set_dirty(gone, 0x0100);
    object_set_dirty(kept, 0x0100);
    factory.release(gone);
    EXPECT_FALSE(processor.is_marked(gone));
    object_dirty_process_all();
    EXPECT_EQ(g_visits, std::vector<const ebn_object*>{kept});
    // A mask cleared by hand leaves the set at once.
    object_set_dirty(kept, 0x0300);
    object_clear_dirty(kept, 0x0300);
    EXPECT_FALSE(processor.is_marked(kept));
}

// Bits a visited member changes: each word is copied when its turn comes,
// so a change to a later word counts in the same walk and a change to the
// word being walked waits for the next frame (slots 0-31 are the first word,
// 32-39 the second).
TEST_F(dirty_walk, bits_changed_during_the_walk_count_from_the_next_word_on)
{
    struct row {
        const char* what;
        uint32_t visited;  // the slot whose visit changes a bit
        uint32_t changed;  // the slot it marks or clears
        bool mark;
        std::vector<uint32_t> first_frame;
        std::vector<uint32_t> second_frame;
    };
    const row rows[] = {
        {"a later word marked", 5, 38, true, {5, 0, 38, 36, 33}, {}},
        {"a later word cleared", 5, 36, false, {5, 0, 33}, {}},
        {"the same word marked", 5, 3, true, {5, 0, 36, 33}, {3}},
        {"the same word cleared", 5, 0, false, {5, 0, 36, 33}, {}},
        {"the last word marked behind", 36, 38, true, {5, 0, 36, 33}, {38}},
    };
    for (const row& r : rows) {
        counting_mover* m[40];
        for (uint32_t i = 0; i < 40; ++i) {
            m[i] = make();
            ASSERT_NE(m[i], nullptr);
            ASSERT_EQ(processor.index_of(m[i]), i);
        }
        for (const uint32_t i : {0u, 5u, 33u, 36u}) {
            object_set_dirty(m[i], DIRTY_TRANSFORM);
        }
        bool done = false;
        g_on_visit = [&](const ebn_object* o) {
            if (!done && o == m[r.visited]) {
                done = true;
                if (r.mark) {
                    object_set_dirty(m[r.changed], DIRTY_VISIBILITY);
                } else {
                    object_clear_dirty(m[r.changed], 0xFFFF);
                }
            }
        };
        for (const std::vector<uint32_t>* frame : {&r.first_frame, &r.second_frame}) {
            g_visits.clear();
            object_dirty_process_all();
            std::vector<const ebn_object*> want;
            for (const uint32_t i : *frame) {
                want.push_back(m[i]);
            }
            EXPECT_EQ(g_visits, want) << r.what;
        }
        g_on_visit = nullptr;
        for (counting_mover* x : m) {
            object_clear_dirty(x, 0xFFFF);
            factory.release(x);
        }
    }
}

}  // namespace
