// The object table and the typed rule every handle user applies.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game/objects/object_handle.h"
#include "game/objects/object_placeholders.h"
#include "object_test_world.h"

namespace {

using object_test::world_fixture;

// Home slots worked out by hand from the six steps of the handle hash (x =
// low ^ high; x*4097, ^>>22; x*17, ^>>9; x*1025, ^>>2; x*129, ^>>12; mod n),
// for the world's slot count (4 x 28,610) and two small ones.
struct home_case {
    object_handle handle;
    uint32_t slots;
    uint32_t home;
};
const home_case k_homes[] = {
    {0x1, 114440, 25695},
    {0x2, 114440, 35911},
    {0x12345678, 114440, 79448},
    {0x0000000100000000, 114440, 25695},  // the halves fold to 1
    {0x0000000100000001, 114440, 0},      // ... and to 0
    {0x00AB000000000005, 114440, 12597},
    {0xFFFFFFFFFFFFFFFF, 114440, 0},
    {0x0001000000000001, 114440, 52506},
    {0x12345678, 7, 6},
    {0x00AB000000000005, 1000, 197},
    {0x1, 8, 7},
    {0x4, 8, 7},
};

TEST(object_table, home_slots_follow_the_handle_hash)
{
    const object_handle_vhashtable_functor functor;
    for (const home_case& c : k_homes) {
        EXPECT_EQ(functor.start_slot(c.handle, c.slots), c.home)
            << std::hex << c.handle << " in " << std::dec << c.slots;
    }
}

// A table of eight slots over loose objects: handles 1, 2 and 4 all start
// at slot 7, the last one.
class small_table : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t i = 0; i < 4; ++i) {
            objects[i].handle = handles[i];
        }
        table.attach_slots(slots, 8, false, 0);
    }
    void add(uint32_t i) { ASSERT_TRUE(table.add(objects[i].handle, &objects[i])); }
    ebn_object* find(object_handle h) { return object_handle_table_find(&table, h, table.functor); }

    const object_handle handles[4] = {1, 2, 4, 3};  // 3 starts at slot 1
    ebn_object objects[4];
    ebn_object* slots[8];
    object_table table;
};

TEST_F(small_table, a_probe_that_starts_at_the_last_slot_wraps_to_slot_0)
{
    add(0);
    add(1);
    add(2);
    EXPECT_EQ(slots[7], &objects[0]);
    EXPECT_EQ(slots[0], &objects[1]);
    EXPECT_EQ(slots[1], &objects[2]);
    EXPECT_EQ(table.max_probe, 3u);
    EXPECT_EQ(find(4), &objects[2]);
    EXPECT_EQ(find(3), nullptr) << "never stored";
}

TEST_F(small_table, removal_on_another_objects_probe_path_leaves_it_found)
{
    add(0);
    add(1);
    add(2);
    ASSERT_TRUE(table.remove(2));
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(find(4), &objects[2]) << "beyond the emptied slot";
    EXPECT_EQ(find(2), nullptr);
    EXPECT_EQ(table.count, 2u);
    EXPECT_EQ(table.max_probe, 3u) << "the bound never shrinks";
}

TEST_F(small_table, probe_bound_1_finds_only_home_slots_and_a_three_step_insert_raises_it_to_4)
{
    // Handed over filled, with bound 1: handle 2 sits one step past its home.
    slots[7] = &objects[0];  // handle 1, at home
    slots[0] = &objects[1];  // handle 2, home 7
    slots[1] = &objects[3];  // handle 3, at home
    table.attach_slots(slots, 8, true, 1);
    EXPECT_EQ(find(1), &objects[0]);
    EXPECT_EQ(find(3), &objects[3]);
    EXPECT_EQ(find(2), nullptr) << "one step past its home";
    add(2);  // handle 4 from 7: 7, 0 and 1 taken, stored in 2 after three steps
    EXPECT_EQ(slots[2], &objects[2]);
    EXPECT_EQ(table.max_probe, 4u);
    EXPECT_EQ(find(4), &objects[2]);
    EXPECT_EQ(find(2), &objects[1]) << "now within the bound";
}

// The tag bytes change no answer: a tagged and a plain table of 64 slots
// given the same adds and removes (handles chosen to collide) agree on
// every lookup, slot and probe bound, and the tags mark exactly the used
// slots.
TEST(object_table, tags_give_the_plain_tables_answers)
{
    std::vector<ebn_object> objects(48);
    ebn_object* plain_slots[64];
    ebn_object* tagged_slots[64];
    uint8_t tags[64];
    object_table plain;
    object_table tagged;
    plain.attach_slots(plain_slots, 64, false, 0);
    tagged.attach_slots(tagged_slots, 64, false, 0);
    tagged.attach_tags(tags);
    std::mt19937 random(3);
    std::vector<bool> stored(objects.size(), false);
    for (uint32_t i = 0; i < objects.size(); ++i) {
        // Few distinct halves: many handles share a home slot or fold alike.
        objects[i].handle = (uint64_t{i % 3} << 32) | (1 + i / 2);
    }
    for (uint32_t step = 0; step < 2000; ++step) {
        const uint32_t i = random() % objects.size();
        if (!stored[i] && plain.count < 40) {
            if (plain.find(objects[i].handle) == nullptr) {
                ASSERT_EQ(plain.add(objects[i].handle, &objects[i]), tagged.add(objects[i].handle, &objects[i]));
                stored[i] = true;
            }
        } else if (stored[i]) {
            ASSERT_EQ(plain.remove(objects[i].handle), tagged.remove(objects[i].handle));
            stored[i] = false;
        }
        ASSERT_EQ(plain.max_probe, tagged.max_probe) << step;
        ASSERT_EQ(plain.count, tagged.count) << step;
        for (uint32_t s = 0; s < 64; ++s) {
            ASSERT_EQ(plain_slots[s], tagged_slots[s]) << step;
            ASSERT_EQ(tags[s] != 0, tagged_slots[s] != nullptr) << step;
        }
        for (const ebn_object& o : objects) {
            ebn_object** const a = plain.find(o.handle);
            ebn_object** const b = tagged.find(o.handle);
            ASSERT_EQ(a != nullptr ? *a : nullptr, b != nullptr ? *b : nullptr) << step;
        }
        ASSERT_EQ(tagged.find(0x7777), nullptr);
    }
    // Tags attached to a filled table are read from its slots.
    uint8_t late[64];
    plain.attach_tags(late);
    for (uint32_t s = 0; s < 64; ++s) {
        ASSERT_EQ(late[s], tags[s]);
    }
}

TEST(object_table, handle_0_and_an_empty_table_find_nothing)
{
    world_set_current(nullptr);
    EXPECT_EQ(object_handle_table_find(1), nullptr) << "no world";
    ebn_world world;
    world_set_current(&world);
    EXPECT_EQ(object_handle_table_find(1), nullptr) << "a world with no slots";
    EXPECT_EQ(object_from_handle(OBJECT_HANDLE_NONE, OBJECT_TYPE_ANY), nullptr);
    world_set_current(nullptr);
}

// ---- the typed rule on a real world ----

class typed_rule : public world_fixture {};

TEST_F(typed_rule, flags_types_and_pending_decide_resolution)
{
    ebn_object* const mover = create(OBJECT_TYPE_GENERAL_MOVER);
    ASSERT_NE(mover, nullptr);
    const object_handle h = mover->handle;
    struct row {
        const char* what;
        uint8_t flags;
        uint8_t type_id;
        uint32_t asked;
        bool allow_pending;
        bool found;
    };
    const row rows[] = {
        {"live, its own type", 0, OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_GENERAL_MOVER, false, true},
        {"live, a base type", 0, OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_PHYSICAL_OBJECT, false, true},
        {"live, type 0 asks for any", 0, OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_ANY, false, true},
        {"live, another type", 0, OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_VEHICLE, false, false},
        {"pending", OBJECT_FLAG_PENDING, OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_GENERAL_MOVER, false, false},
        {"pending, allowed", OBJECT_FLAG_PENDING, OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_GENERAL_MOVER, true, true},
        {"inactive", OBJECT_FLAG_INACTIVE, OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_ANY, true, false},
        {"type 255", 0, OBJECT_TYPE_NONE, OBJECT_TYPE_ANY, true, false},
    };
    for (const row& r : rows) {
        mover->flags = r.flags;
        mover->type_id = r.type_id;
        EXPECT_EQ(object_from_handle(h, r.asked, r.allow_pending) == mover, r.found) << r.what;
    }
    mover->flags = 0;
    mover->type_id = OBJECT_TYPE_GENERAL_MOVER;
    EXPECT_TRUE(handle_is_type(h, OBJECT_TYPE_PHYSICAL_OBJECT));
    EXPECT_FALSE(handle_is_type(h + 1, OBJECT_TYPE_ANY));
}

TEST_F(typed_rule, vehicle_lookups_refuse_humans_and_pending_vehicles)
{
    ebn_object* const man = create(OBJECT_TYPE_NPC);
    ebn_object* const car = create(OBJECT_TYPE_VEHICLE);
    ASSERT_TRUE(man != nullptr && car != nullptr);
    EXPECT_EQ(vehicle_from_handle(man->handle, true), nullptr);
    EXPECT_EQ(vehicle_from_handle(car->handle, false), static_cast<vehicle*>(car));
    ASSERT_TRUE(world->destroy_object(car));
    EXPECT_EQ(vehicle_from_handle(car->handle, false), nullptr);
    EXPECT_EQ(vehicle_from_handle(car->handle, true), static_cast<vehicle*>(car));
    const object_handle car_handle = car->handle;
    world_flush_destroy_list(world);
    EXPECT_EQ(vehicle_from_handle(car_handle, true), nullptr) << "gone from the table";

    ebn_object* const spline = create(OBJECT_TYPE_CLIMBABLE_SPLINE);
    ASSERT_NE(spline, nullptr);
    EXPECT_EQ(climbable_spline_from_handle_live(spline->handle), static_cast<climbable_spline*>(spline));
    EXPECT_EQ(climbable_spline_from_handle_live(OBJECT_HANDLE_NONE), nullptr);
}

TEST_F(typed_rule, an_instantiated_object_resolves_only_once_the_world_has_added_it)
{
    object_prop_list list;
    object_prop_list_init(&list);
    ebn_object* const object = world_instantiate_object(world, &list, OBJECT_TYPE_DOOR);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->type_id, OBJECT_TYPE_DOOR);
    EXPECT_NE(object->flags & OBJECT_FLAG_INACTIVE, 0);
    EXPECT_EQ(object_handle_table_find(object->handle), object) << "in the table";
    EXPECT_EQ(object_from_handle(object->handle, OBJECT_TYPE_ANY), nullptr) << "not added";
    ASSERT_TRUE(world->add_object(object, &list, false));
    EXPECT_EQ(object_from_handle(object->handle, OBJECT_TYPE_DOOR), object);
    object_prop_list_clear(&list);
}

}  // namespace
