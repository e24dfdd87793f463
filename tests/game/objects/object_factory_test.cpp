// Factories with their fixed pools, the type table and the world's set-up
// and creation over them.
#include "game/objects/object_factory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "game/objects/object_placeholders.h"
#include "lib/jolib/util/memory/mempool.h"
#include "object_test_world.h"
#include "platform/os/os.h"

namespace {

using object_test::world_fixture;

// A pool of three cover nodes over its own small block, outside the type
// table.
class pool_of_three : public ::testing::Test {
protected:
    void SetUp() override
    {
        block.init(bytes, sizeof(bytes), "three", 4, 0);
        factory.allocate_pool(&block);
        ASSERT_EQ(factory.free_count(), 3);
    }
    void TearDown() override { factory.teardown(); }

    ebn_object* create() { return factory.create(); }
    uint16_t slot(const ebn_object* object)
    {
        uint16_t s = 0xFFFF;
        EXPECT_TRUE(factory.slot_of(object, &s));
        return s;
    }

    alignas(16) uint8_t bytes[4096];
    mempool block;
    concrete_instantiator<cover_node> factory{OBJECT_TYPE_COVER_NODE, 0, "cover_node", 3, 8};
};

TEST_F(pool_of_three, slots_are_reused_first_in_first_out)
{
    ebn_object* const a = create();
    ebn_object* const b = create();
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(slot(a), 0);
    EXPECT_EQ(slot(b), 1);
    EXPECT_EQ(a->type_id, OBJECT_TYPE_COVER_NODE);
    EXPECT_NE(a->flags & OBJECT_FLAG_INACTIVE, 0) << "new objects are inactive";
    factory.release(a);  // slot 0 joins the free ring behind slot 2
    EXPECT_EQ(factory.free_count(), 2);
    EXPECT_EQ(slot(create()), 2);
    EXPECT_EQ(slot(create()), 0);
    EXPECT_EQ(factory.free_count(), 0);
}

TEST_F(pool_of_three, a_full_pool_creates_nothing_and_keeps_its_rings)
{
    create();
    create();
    create();
    const index_pool_list free_ring = factory.pool.free_list;
    const index_pool_list used_ring = factory.pool.used_list;
    EXPECT_EQ(create(), nullptr);
    EXPECT_EQ(factory.pool.free_list.count, free_ring.count);
    EXPECT_EQ(factory.pool.used_list.head, used_ring.head);
    EXPECT_EQ(factory.pool.used_list.count, 3);
}

TEST_F(pool_of_three, release_gives_the_following_object_in_creation_order)
{
    ebn_object* const a = create();
    ebn_object* const b = create();
    ebn_object* const c = create();
    EXPECT_EQ(factory.release_and_next(a), b);
    EXPECT_EQ(factory.release_and_next(c), nullptr) << "the last one";
    EXPECT_EQ(factory.release_and_next(b), nullptr) << "the only one";
    EXPECT_EQ(factory.pool.used_list.count, 0);
    EXPECT_EQ(factory.free_count(), 3);
}

TEST_F(pool_of_three, foreign_and_misaligned_releases_change_nothing)
{
    ebn_object* const a = create();
    ASSERT_NE(a, nullptr);
    auto* const storage = static_cast<uint8_t*>(factory.pool.slots);
    cover_node elsewhere;  // not from this pool
    ebn_object other_type;
    other_type.type_id = OBJECT_TYPE_DOOR;
    struct row {
        const char* what;
        ebn_object* object;
    };
    const row rows[] = {
        {"null", nullptr},
        {"not in the pool", &elsewhere},
        {"another type", &other_type},
        {"inside a slot", reinterpret_cast<ebn_object*>(storage + 8)},
        {"below the storage", reinterpret_cast<ebn_object*>(storage - sizeof(cover_node))},
        {"past the storage", reinterpret_cast<ebn_object*>(storage + 3 * sizeof(cover_node))},
    };
    for (const row& r : rows) {
        factory.release(r.object);
        EXPECT_EQ(factory.free_count(), 2) << r.what;
        EXPECT_EQ(a->type_id, OBJECT_TYPE_COVER_NODE) << r.what;
    }
}

TEST_F(pool_of_three, teardown_releases_every_object_and_forgets_the_storage)
{
    create();
    create();
    factory.teardown();
    EXPECT_EQ(factory.free_count(), 0);
    EXPECT_EQ(factory.pool.slots, nullptr);
    EXPECT_EQ(factory.pool.used_list.count, 0);
    factory.teardown();  // twice: nothing left to do

    concrete_instantiator<cover_node> never_set_up{OBJECT_TYPE_COVER_NODE, 0, "cover_node", 3, 8};
    never_set_up.teardown();
    EXPECT_EQ(never_set_up.create(), nullptr);
    EXPECT_EQ(never_set_up.free_count(), 0);
}

// ---- the table and the world's set-up ----

class world_setup : public world_fixture {};

TEST_F(world_setup, builds_every_record_and_list_in_type_id_order)
{
    ASSERT_EQ(object_types_registered(), OBJECT_TYPE_COUNT);
    uint32_t concrete = 0;
    uint32_t total = 0;
    for (uint32_t id = 0; id < OBJECT_TYPE_COUNT; ++id) {
        const object_instantiator* const record = object_type_table[id];
        ASSERT_NE(record, nullptr) << id;
        EXPECT_EQ(record->type_id, id);
        if (record->parent_type_id != OBJECT_TYPE_NONE) {
            EXPECT_LT(record->parent_type_id, id) << "parents come first";
        }
        EXPECT_TRUE(record->is_a.has(id));
        EXPECT_TRUE(record->is_a.has(0)) << "everything is an ebn_object";
        EXPECT_EQ(world->class_type_id(checksum_stri_value(record->class_name)), id) << record->class_name;
        if (!record->is_abstract()) {
            ++concrete;
            total += static_cast<uint32_t>(record->capacity());
            EXPECT_EQ(record->free_count(), record->capacity()) << record->class_name;
        } else {
            EXPECT_EQ(record->free_count(), 0) << "abstract types create nothing";
        }
    }
    EXPECT_EQ(object_type_table[OBJECT_TYPE_COUNT], nullptr);
    EXPECT_EQ(concrete, 55u);
    EXPECT_EQ(total, 28610u);
    EXPECT_EQ(world->object_capacity(), 28610u);
    // Capacities summed over each type and its descendants.
    EXPECT_EQ(world->type_capacity(OBJECT_TYPE_PHYSICAL_OBJECT), 10202u);
    EXPECT_EQ(world->type_capacity(OBJECT_TYPE_BASE_OBJECT), 23269u);
    EXPECT_EQ(world->type_capacity(OBJECT_TYPE_HUMAN), 152u);
    EXPECT_EQ(world->type_capacity(OBJECT_TYPE_ITEM), 648u);
    EXPECT_EQ(world->type_list(OBJECT_TYPE_HUMAN)->capacity, 152u);
    EXPECT_EQ(world->table()->capacity, 4u * 28610u);

    os_memory_info memory{};
    ASSERT_TRUE(os_memory_status(&memory));
    std::printf("world over %llu KiB; resident memory of the test process %llu MiB\n",
                static_cast<unsigned long long>(block_size / 1024),
                static_cast<unsigned long long>(memory.working_set / (1024 * 1024)));
    EXPECT_LT(memory.working_set, 512ull * 1024 * 1024);
}

TEST_F(world_setup, is_a_sets_hold_the_chain_and_nothing_else)
{
    struct row {
        uint8_t type_id;
        std::set<uint32_t> chain;
    };
    const row rows[] = {
        {OBJECT_TYPE_WEAPON, {31, 30, 3, 2, 1, 0}},
        {OBJECT_TYPE_COVER_NODE, {4, 0}},
        {OBJECT_TYPE_PLAYER, {33, 32, 3, 2, 1, 0}},
        {42, {42, 36, 35, 1, 0}},  // script_npc
    };
    for (const row& r : rows) {
        for (uint32_t t = 0; t < 256; ++t) {
            EXPECT_EQ(type_is_type(r.type_id, t), r.chain.count(t) != 0) << int(r.type_id) << " is " << t;
        }
    }
    EXPECT_FALSE(type_is_type(OBJECT_TYPE_NONE, 0));
    EXPECT_FALSE(type_is_type(0, OBJECT_TYPE_NONE));
}

// A type table whose capacities add up to 65,536 cannot be set up (list
// indices are 16-bit); one less can.
TEST(world_setup_limits, capacities_above_65535_fail)
{
    struct tiny : public listed_object<ebn_object, 1> {};
    object_instantiator root(0, OBJECT_TYPE_NONE, "root");
    concrete_instantiator<tiny> half(1, 0, "half", 32768, 8);
    for (const uint16_t last : {uint16_t{32767}, uint16_t{32768}}) {
        concrete_instantiator<tiny> other(2, 0, "other", last, 8);
        object_instantiator* const types[] = {&root, &half, &other};
        const uint64_t size = world_memory_required(types, 3, 0) + 4096;
        void* const block = heap_alloc_locked(size, 16);
        mempool pool;
        pool.init(block, size, "limits", 4, 0);
        ebn_world world;
        EXPECT_EQ(world.init(&pool, nullptr, 3, 0, types), last == 32767) << 32768 + last;
        half.teardown();
        other.teardown();
        pool.init(nullptr, 0, "limits", 4, 0);
        heap_free_locked(block);
    }
}

// ---- creation ----

class world_creation : public world_fixture {};

TEST_F(world_creation, every_concrete_type_comes_from_its_pool_through_a_property_list)
{
    for (uint32_t id = 0; id < OBJECT_TYPE_COUNT; ++id) {
        object_instantiator* const factory = object_type_table[id];
        if (factory->is_abstract()) {
            object_prop_list list;
            object_prop_list_init(&list);
            EXPECT_EQ(world_create_object(static_cast<uint8_t>(id), &list), nullptr) << factory->class_name;
            continue;
        }
        const int32_t free_before = factory->free_count();
        // The class named by the list's checksum, as level data names it.
        ebn_object* const object = create(OBJECT_TYPE_NONE, [&](object_prop_list* list) {
            list->class_checksum = checksum_stri_value(factory->class_name);
        });
        ASSERT_NE(object, nullptr) << factory->class_name;
        EXPECT_EQ(object->type_id, id);
        EXPECT_STREQ(object->class_name(), factory->class_name);
        EXPECT_EQ(object->class_checksum(), checksum_str_value(factory->class_name));
        EXPECT_EQ(factory->free_count(), free_before - 1) << "from its own pool";
        EXPECT_EQ(object->flags & OBJECT_FLAG_INACTIVE, 0);
        EXPECT_EQ(object_from_handle(object->handle, id), object);
        EXPECT_EQ(world->objects()[object->get_list_index(0)], object);
        const world_type_list* const own = world->type_list(id);
        EXPECT_EQ(world->objects()[own->indices[object->get_list_index(static_cast<uint8_t>(id))]], object);
    }
    EXPECT_EQ(world->object_count(), 55u);
    object_prop_list unknown;
    object_prop_list_init(&unknown);
    unknown.class_checksum = checksum_stri_value("no_such_class");
    EXPECT_EQ(world_create_object(OBJECT_TYPE_NONE, &unknown), nullptr);
    EXPECT_EQ(world_create_object(OBJECT_TYPE_COUNT, &unknown), nullptr) << "ids past the table";
}

TEST_F(world_creation, handles_count_from_the_counter_or_come_from_the_list)
{
    ebn_object* const a = create(OBJECT_TYPE_DOOR);
    ebn_object* const b = create(OBJECT_TYPE_DOOR);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_GE(a->handle, 1u);
    EXPECT_EQ(b->handle, a->handle + 1);
    EXPECT_FALSE(object_handle_is_level_placed(b->handle));
    const object_handle placed = 0x00001234000000A0;
    ebn_object* const c = create(OBJECT_TYPE_DOOR, placed);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->handle, placed);
    EXPECT_TRUE(object_handle_is_level_placed(c->handle));
    const int32_t free_before = object_type_table[OBJECT_TYPE_DOOR]->free_count();
    EXPECT_EQ(create(OBJECT_TYPE_DOOR, placed), nullptr) << "the handle is in use";
    EXPECT_EQ(create(OBJECT_TYPE_NPC, b->handle), nullptr) << "also for another type";
    EXPECT_EQ(object_type_table[OBJECT_TYPE_DOOR]->free_count(), free_before) << "nothing taken";
    destroy(c);
    EXPECT_NE(create(OBJECT_TYPE_DOOR, placed), nullptr) << "the placed object again, once gone";
}

TEST_F(world_creation, a_full_pool_and_a_closed_world_refuse)
{
    ebn_object* const first = create(OBJECT_TYPE_PLAYER);
    ASSERT_NE(create(OBJECT_TYPE_PLAYER), nullptr);
    EXPECT_EQ(create(OBJECT_TYPE_PLAYER), nullptr) << "two players at most";
    destroy(first);
    EXPECT_NE(create(OBJECT_TYPE_PLAYER), nullptr);
    world->close();
    EXPECT_EQ(world->object_count(), 0u);
    EXPECT_EQ(create(OBJECT_TYPE_DOOR), nullptr) << "closed";
}

TEST_F(world_creation, a_live_holder_keeps_its_name)
{
    const auto named = [](const char* name) {
        return [name](object_prop_list* list) { object_prop_list_set_name(list, name); };
    };
    ebn_object* const first = create(OBJECT_TYPE_NAVPOINT, named("Gate"));
    ebn_object* const second = create(OBJECT_TYPE_NAVPOINT, named("gate"));
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_STREQ(first->name, "Gate");
    EXPECT_EQ(second->name, nullptr) << "the name is taken, ignoring case";
    EXPECT_EQ(world->find_named("GATE"), first);
    destroy(first);
    EXPECT_EQ(world->find_named("gate"), nullptr) << "the record went with its holder";
    ebn_object* const third = create(OBJECT_TYPE_NAVPOINT, named("gate"));
    EXPECT_STREQ(third->name, "gate");
    ebn_object* const long_name = create(OBJECT_TYPE_NAVPOINT, named("a_name_of_exactly_thirty_three_ch"));
    EXPECT_EQ(long_name->name, nullptr) << "33 characters";
    ebn_object* const max_name = create(OBJECT_TYPE_NAVPOINT, named("a_name_of_exactly_thirty_two_chr"));
    EXPECT_STREQ(max_name->name, "a_name_of_exactly_thirty_two_chr");
}

TEST_F(world_creation, children_link_to_the_parent_named_by_the_list)
{
    ebn_object* const parent = create(OBJECT_TYPE_VEHICLE);
    ASSERT_NE(parent, nullptr);
    object_prop_list list;
    object_prop_list_init(&list);
    list.parent_handle = parent->handle;
    ebn_object* const a = world_create_object(OBJECT_TYPE_COVER_NODE, &list);
    ebn_object* const b = world_create_object(OBJECT_TYPE_COVER_NODE, &list);
    object_prop_list_clear(&list);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(a->parent_handle, parent->handle);
    EXPECT_EQ(parent->first_child, a);
    EXPECT_EQ(a->next_sibling, b);
    EXPECT_EQ(b->next_sibling, a) << "a ring";
    destroy(parent);
    EXPECT_EQ(a->parent_handle, OBJECT_HANDLE_NONE) << "the parent let go of its children";
    EXPECT_EQ(a->next_sibling, nullptr);
    EXPECT_EQ(object_from_handle(b->handle, OBJECT_TYPE_COVER_NODE), b);
}

TEST_F(world_creation, removal_moves_the_last_object_into_the_gap_of_every_list)
{
    ebn_object* const a = create(OBJECT_TYPE_DOOR);
    ebn_object* const b = create(OBJECT_TYPE_NPC);
    ebn_object* const c = create(OBJECT_TYPE_NPC);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    destroy(b);
    EXPECT_EQ(world->object_count(), 2u);
    EXPECT_EQ(world->objects()[1], c);
    EXPECT_EQ(c->get_list_index(0), 1u);
    for (const uint8_t t : {OBJECT_TYPE_NPC, OBJECT_TYPE_HUMAN, OBJECT_TYPE_PHYSICAL_OBJECT, OBJECT_TYPE_BASE_OBJECT}) {
        const world_type_list* const list = world->type_list(t);
        const uint16_t at = c->get_list_index(t);
        ASSERT_LT(at, list->count) << int(t);
        EXPECT_EQ(world->objects()[list->indices[at]], c) << int(t);
    }
    EXPECT_EQ(world->type_list(OBJECT_TYPE_NPC)->count, 1u);
    EXPECT_EQ(world->type_list(OBJECT_TYPE_BASE_OBJECT)->count, 2u);
    EXPECT_EQ(c->get_list_index(OBJECT_TYPE_DOOR), OBJECT_LIST_INDEX_NONE) << "not a list it keeps";
}

TEST_F(world_creation, a_destroy_request_is_queued_once_and_refused_while_torn_down)
{
    ebn_object* const a = create(OBJECT_TYPE_DOOR);
    ASSERT_TRUE(world->destroy_object(a));
    EXPECT_EQ(a->flags & (OBJECT_FLAG_DESTROY_REQUESTED | OBJECT_FLAG_PENDING),
              OBJECT_FLAG_DESTROY_REQUESTED | OBJECT_FLAG_PENDING);
    ASSERT_TRUE(world->destroy_object(a));
    EXPECT_EQ(world->ring_head(0), a);
    EXPECT_EQ(a->ring_next, a) << "queued once";
    a->flags = static_cast<uint8_t>(a->flags & ~OBJECT_FLAG_PENDING);
    EXPECT_FALSE(world->destroy_object(a)) << "requested but not pending: being torn down";
    a->flags |= OBJECT_FLAG_PENDING;
    EXPECT_FALSE(world->destroy_object(nullptr));
    world_flush_destroy_list(world);
    EXPECT_EQ(world->ring_head(0), nullptr);
    EXPECT_EQ(world->object_count(), 0u);
}

}  // namespace
