// The world registry over the game's object classes: creation from blobs
// (parents before children), lookups by handle, name and type, the list and
// ring bookkeeping against a plain model, names, the destroy walk, and the
// memory the set-up takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/objects/object_factory.h"
#include "game/objects/object_placeholders.h"
#include "object_test_world.h"
#include "world_blob_fixture.h"

namespace {

namespace f1 = world_blob_fixture;

class world_registry : public world_blob_fixture::blob_world {
protected:
    ebn_object* find(object_handle h) { return object_handle_table_find(h); }
};

TEST_F(world_registry, a_blob_in_record_order_links_only_parents_that_came_first)
{
    f1::loaded_blob blob(f1::write_blob(f1::f1_source()));
    world_blob_header* const header = blob.fixup();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(world_load_object_blob(header, true, "test"));
    ebn_object* const grandchild = find(f1::GRANDCHILD);
    ebn_object* const parent = find(f1::PARENT);
    ebn_object* const top = find(f1::TOP);
    ASSERT_TRUE(grandchild != nullptr && parent != nullptr && top != nullptr);
    EXPECT_EQ(find(f1::UNKNOWN_CLASS), nullptr) << "a class the game does not have";
    EXPECT_EQ(world->object_count(), 3u);
    EXPECT_EQ(grandchild->parent_handle, OBJECT_HANDLE_NONE) << "its parent came later";
    EXPECT_EQ(parent->parent_handle, OBJECT_HANDLE_NONE);
    EXPECT_EQ(grandchild->type_id, 4);
    EXPECT_EQ(top->type_id, OBJECT_TYPE_VEHICLE);
    EXPECT_STREQ(top->name, "car_01");
    // The transform of the record reached load_props.
    EXPECT_EQ(static_cast<base_object*>(top)->position.x, 10.0f);
    EXPECT_EQ(static_cast<base_object*>(parent)->position.z, -40.0f);
    f1::expect_consistent(world, "record order");
    EXPECT_EQ(world_load_object_blob(nullptr, true, "test"), false);
    world->close();
    EXPECT_TRUE(world_load_object_blob(header, true, "test")) << "closed: nothing to do";
    EXPECT_EQ(world->object_count(), 0u);
}

TEST_F(world_registry, batch_creation_adds_parents_before_children)
{
    f1::loaded_blob blob(f1::write_blob(f1::f1_source()));
    world_blob_header* const header = blob.fixup();
    ASSERT_TRUE(world_create_child_objects(header, nullptr, "f1"));
    ebn_object* const grandchild = find(f1::GRANDCHILD);
    ebn_object* const parent = find(f1::PARENT);
    ebn_object* const top = find(f1::TOP);
    ASSERT_TRUE(grandchild != nullptr && parent != nullptr && top != nullptr);
    EXPECT_EQ(grandchild->parent_handle, f1::PARENT);
    EXPECT_EQ(parent->parent_handle, f1::TOP);
    EXPECT_EQ(top->first_child, parent);
    EXPECT_EQ(parent->first_child, grandchild);
    EXPECT_TRUE(ebn_object_has_children(top));
    EXPECT_FALSE(ebn_object_has_children(grandchild));
    // Added top down: the object list holds them parents first.
    EXPECT_EQ(world->objects()[0], top);
    EXPECT_EQ(world->objects()[2], grandchild);
    EXPECT_EQ(temp.used_bytes(), 0u) << "the scratch scope was given back";
    f1::expect_consistent(world, "batch");

    // An owner's handle replaces every record's parent.
    world->close();
    world->open("again");
    ebn_object* const owner = create(OBJECT_TYPE_VEHICLE);
    ASSERT_NE(owner, nullptr);
    const object_handle owner_handle = owner->handle;
    ASSERT_TRUE(world_create_child_objects(header, &owner_handle, "owner"));
    for (const object_handle h : {f1::GRANDCHILD, f1::PARENT, f1::TOP}) {
        ASSERT_NE(find(h), nullptr);
        EXPECT_EQ(find(h)->parent_handle, owner_handle);
    }
    world->close();
    EXPECT_FALSE(world_create_child_objects(header, nullptr, "closed"));
    EXPECT_FALSE(world_create_child_objects(nullptr, nullptr, "null"));
}

TEST_F(world_registry, lookups_by_handle_name_and_type)
{
    f1::loaded_blob blob(f1::write_blob(f1::f1_source()));
    ASSERT_TRUE(world_create_child_objects(blob.fixup(), nullptr, "f1"));
    ebn_object* const top = find(f1::TOP);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(world->find_live_named("CAR_01"), top) << "names ignore case";
    EXPECT_EQ(world->find_live_named("car_0"), nullptr);
    EXPECT_TRUE(handle_is_type(f1::TOP, OBJECT_TYPE_PHYSICAL_OBJECT));
    EXPECT_FALSE(handle_is_type(f1::TOP, OBJECT_TYPE_HUMAN));
    EXPECT_TRUE(type_is_type(OBJECT_TYPE_VEHICLE, OBJECT_TYPE_BASE_OBJECT));
    EXPECT_FALSE(type_is_type(OBJECT_TYPE_BASE_OBJECT, OBJECT_TYPE_VEHICLE));
    EXPECT_FALSE(handle_is_dead(f1::TOP));
    EXPECT_TRUE(handle_is_dead(f1::UNKNOWN_CLASS));
    // Handle 0 is dead and fails every test.
    EXPECT_TRUE(handle_is_dead(OBJECT_HANDLE_NONE));
    for (uint32_t t = 0; t < OBJECT_TYPE_COUNT; ++t) {
        EXPECT_FALSE(handle_is_type(OBJECT_HANDLE_NONE, t)) << t;
    }
    EXPECT_FALSE(object_is_type(nullptr, 0));

    // Pending: found by handle, dead to the typed rule and to names.
    ASSERT_TRUE(world->destroy_object_by_handle(f1::TOP));
    EXPECT_EQ(find(f1::TOP), top);
    EXPECT_TRUE(handle_is_dead(f1::TOP));
    EXPECT_EQ(world->find_live_named("car_01"), nullptr);
    EXPECT_EQ(world->find_named("car_01"), top) << "the record stays until the walk";
    EXPECT_FALSE(world->destroy_object_by_handle(0x1234)) << "no such object";
    world_flush_destroy_list(world);
    EXPECT_EQ(find(f1::TOP), nullptr);
    EXPECT_EQ(world->find_named("car_01"), nullptr);
}

TEST_F(world_registry, a_blob_handle_living_past_an_emptied_slot_is_refused)
{
    // Two run-time objects whose handles share a home slot: the second sits
    // one past it. Emptying the home slot leaves the second findable, and a
    // blob record with its handle must meet it rather than the hole.
    object_table* const table = world->table();
    const object_handle_vhashtable_functor functor;
    object_handle first = 1;
    object_handle second = 0;
    for (object_handle h = 2; second == 0; ++h) {
        if (functor.start_slot(h, table->capacity) == functor.start_slot(first, table->capacity)) {
            second = h;
        }
    }
    ebn_object* const a = create(OBJECT_TYPE_DOOR, first);
    ebn_object* const b = create(OBJECT_TYPE_DOOR, second);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    destroy(a);
    EXPECT_EQ(find(second), b) << "removed from the middle of a chain: the rest stays findable";

    worldpack_blob source;
    worldpack_object clash;
    clash.handle = second;
    clash.class_name = "door";
    source.objects.push_back(clash);
    f1::loaded_blob blob(f1::write_blob(source));
    const int32_t free_before = object_type_table[OBJECT_TYPE_DOOR]->free_count();
    ASSERT_TRUE(world_load_object_blob(blob.fixup(), true, "clash"));
    EXPECT_EQ(find(second), b) << "the live object keeps its handle";
    EXPECT_EQ(world->object_count(), 1u);
    EXPECT_EQ(object_type_table[OBJECT_TYPE_DOOR]->free_count(), free_before) << "the newcomer went back";
    f1::expect_consistent(world, "clash");
}

TEST_F(world_registry, a_stored_pointer_key_binds_nothing)
{
    // A run-time handle, whose load reads the replication key, and an
    // 8-byte entry that the test turns into "object_dcmo" (the writer
    // refuses to write that key) holding the address of a real record.
    dc_master_object record{};
    worldpack_blob source;
    worldpack_object o;
    o.handle = 0x77;
    o.class_name = "door";
    const auto address = reinterpret_cast<uintptr_t>(&record);
    std::vector<uint8_t> pointer(8);
    put_le64(pointer.data(), address);
    o.entries.push_back(worldpack_bytes("object_dcmx", pointer));
    source.objects.push_back(o);
    std::vector<uint8_t> bytes = f1::write_blob(source);
    const size_t entry = f1::record_offsets(bytes)[0] + WORLD_RECORD_HEADER_SIZE;
    put_le32(&bytes[entry + WORLD_ENTRY_OFFSET_KEY], checksum_stri_value("object_dcmo"));
    worldpack_blob refused = source;
    refused.objects[0].entries[0].key = "object_dcmo";
    std::vector<uint8_t> none;
    std::string error;
    EXPECT_FALSE(worldpack_write(refused, none, error)) << "the writer never writes a pointer key";

    f1::loaded_blob blob(bytes);
    ASSERT_TRUE(world_load_object_blob(blob.fixup(), true, "dcmo"));
    auto* const door = static_cast<base_object*>(find(0x77));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->net_entry, nullptr);
    EXPECT_EQ(record.object_key, OBJECT_HANDLE_NONE) << "the record was not touched";
}

// ---- the lists and rings against a plain model ----

TEST_F(world_registry, lists_and_rings_stay_consistent_under_random_steps)
{
    const uint8_t types[] = {4,
                             OBJECT_TYPE_DOOR,
                             OBJECT_TYPE_NPC,
                             OBJECT_TYPE_NAVPOINT,
                             OBJECT_TYPE_WEAPON,
                             OBJECT_TYPE_VEHICLE,
                             39 /* script_item */,
                             OBJECT_TYPE_OBJECT_TREE};
    const uint8_t keys[] = {WORLD_ACTIVITY_ACTIVATE, WORLD_ACTIVITY_DEACTIVATE, WORLD_ACTIVITY_WAIT_ACTIVATE,
                            WORLD_ACTIVITY_WAIT_DEACTIVATE};
    std::mt19937 random(29);
    std::vector<ebn_object*> live;
    std::map<ebn_object*, uint8_t> membership;         // the model's activity byte
    std::vector<ebn_object*> rings[WORLD_RING_COUNT];  // the model's ring order
    const auto ring_erase = [&](ebn_object* o) {
        for (auto& r : rings) {
            r.erase(std::remove(r.begin(), r.end(), o), r.end());
        }
    };

    const auto check = [&](uint32_t step) {
        ASSERT_EQ(world->object_count(), live.size()) << step;
        for (uint32_t i = 0; i < world->object_count(); ++i) {
            ebn_object* const o = world->objects()[i];
            ASSERT_EQ(o->get_list_index(0), i) << step;
            ASSERT_NE(std::find(live.begin(), live.end(), o), live.end()) << step;
        }
        for (uint32_t t = 1; t < OBJECT_TYPE_COUNT; ++t) {
            const world_type_list* const list = world->type_list(t);
            const auto expected = std::count_if(live.begin(), live.end(),
                                                [&](const ebn_object* o) { return type_is_type(o->type_id, t); });
            ASSERT_EQ(list->count, static_cast<uint32_t>(expected)) << step << " type " << t;
            for (uint32_t p = 0; p < list->count; ++p) {
                const ebn_object* const o = world->objects()[list->indices[p]];
                ASSERT_TRUE(type_is_type(o->type_id, t)) << step;
                ASSERT_EQ(o->get_list_index(static_cast<uint8_t>(t)), p) << step << " type " << t;
            }
        }
        for (uint32_t r = 0; r < WORLD_RING_COUNT; ++r) {
            std::vector<ebn_object*> walked;
            ebn_object* const head = world_activity_ring(world, r);
            for (ebn_object* o = head; o != nullptr && walked.size() <= live.size(); o = o->ring_next) {
                walked.push_back(o);
                ASSERT_EQ(o->ring_next->ring_prev, o) << step;
                if (o->ring_next == head) {
                    break;
                }
            }
            ASSERT_EQ(walked, rings[r]) << step << " ring " << r;
        }
        for (ebn_object* o : live) {
            ASSERT_EQ(o->list_membership, membership[o]) << step;
        }
    };

    for (uint32_t step = 0; step < 3000; ++step) {
        const uint32_t action = random() % 10;
        if (action < 4 || live.size() < 2) {
            const uint8_t type = types[random() % std::size(types)];
            ebn_object* const o = create(type);
            if (o != nullptr) {
                live.push_back(o);
                membership[o] = 0;
            }
        } else if (action < 7) {
            // A few destroy requests, then the walk.
            const uint32_t n = 1 + random() % 3;
            for (uint32_t k = 0; k < n && !live.empty(); ++k) {
                ebn_object* const o = live[random() % live.size()];
                if ((membership[o] >> 5) == 1) {
                    // Waiting in ring 1: the game world takes it out first.
                    ASSERT_TRUE(world_activity_remove(world, o, membership[o], true));
                    ring_erase(o);
                    membership[o] = 0;
                }
                ASSERT_TRUE(world->destroy_object(o));
                if ((membership[o] & WORLD_ACTIVITY_DESTROY) == 0) {
                    ring_erase(o);
                    rings[0].push_back(o);
                    membership[o] |= WORLD_ACTIVITY_DESTROY;
                }
            }
            std::vector<ebn_object*> gone;
            for (ebn_object* o : live) {
                if ((membership[o] & WORLD_ACTIVITY_DESTROY) != 0) {
                    gone.push_back(o);
                }
            }
            uint32_t counts_before[OBJECT_TYPE_COUNT] = {};
            for (uint32_t t = 1; t < OBJECT_TYPE_COUNT; ++t) {
                counts_before[t] = world->type_list(t)->count;
            }
            world_flush_destroy_list(world);
            // The slots a removal emptied at the end of a type list hold
            // 0xFFFF.
            for (uint32_t t = 1; t < OBJECT_TYPE_COUNT; ++t) {
                const world_type_list* const list = world->type_list(t);
                for (uint32_t slot = list->count; slot < counts_before[t]; ++slot) {
                    ASSERT_EQ(list->indices[slot], OBJECT_LIST_INDEX_NONE) << step << " type " << t;
                }
            }
            for (ebn_object* o : gone) {
                live.erase(std::find(live.begin(), live.end(), o));
                ring_erase(o);
                membership.erase(o);
            }
        } else {
            ebn_object* const o = live[random() % live.size()];
            const uint8_t key = keys[random() % std::size(keys)];
            const uint8_t held = membership[o] & WORLD_ACTIVITY_REASONS;
            const uint32_t ring = key >> 5;
            const bool same_ring = held == 0 || (membership[o] >> 5) == ring;
            if (action < 9) {
                const bool added = world_activity_add(world, o, key);
                const bool expect = same_ring && (held & key & WORLD_ACTIVITY_REASONS) == 0;
                ASSERT_EQ(added, expect) << step;
                if (added) {
                    ring_erase(o);
                    rings[ring].push_back(o);
                    membership[o] = static_cast<uint8_t>((ring << 5) | held | (key & WORLD_ACTIVITY_REASONS));
                }
            } else {
                const bool force = random() % 4 == 0;
                const bool removed = world_activity_remove(world, o, key, force);
                const bool expect =
                    force || ((membership[o] >> 5) == ring && (held & key & WORLD_ACTIVITY_REASONS) != 0);
                ASSERT_EQ(removed, expect) << step;
                if (removed) {
                    const uint8_t left = held & ~(key & WORLD_ACTIVITY_REASONS);
                    if (left != 0 && !force) {
                        membership[o] = static_cast<uint8_t>((membership[o] & ~WORLD_ACTIVITY_REASONS) | left);
                    } else {
                        ring_erase(o);
                        membership[o] = 0;
                    }
                }
            }
        }
        check(step);
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_FALSE(world_activity_add(world, live[0], 0)) << "key 0";
    EXPECT_FALSE(world_activity_remove(world, live[0], 0, true));
}

// ---- names ----

TEST_F(world_registry, renaming_gives_the_old_name_back_and_a_live_holder_keeps_its_own)
{
    ebn_object* const a = create(OBJECT_TYPE_NAVPOINT);
    ebn_object* const b = create(OBJECT_TYPE_NAVPOINT);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    const uint32_t free_records = world->free_name_records();
    ASSERT_TRUE(world_set_object_name(a, "north_gate"));
    ASSERT_TRUE(world_set_object_name(a, "south_gate"));
    EXPECT_EQ(world->find_named("north_gate"), nullptr) << "the old record went back";
    EXPECT_EQ(world->free_name_records(), free_records - 1);
    EXPECT_FALSE(world_set_object_name(b, "SOUTH_GATE")) << "a live object holds it";
    EXPECT_EQ(b->name, nullptr);
    EXPECT_EQ(world->find_live_named("south_gate"), a);
    destroy(a);
    EXPECT_TRUE(world_set_object_name(b, "south_gate")) << "free again once its holder went";
    EXPECT_EQ(world->find_live_named("south_gate"), b);
    EXPECT_FALSE(world_set_object_name(b, "")) << "empty";
    EXPECT_TRUE(world_set_object_name(b, nullptr));
    EXPECT_EQ(b->name, nullptr);
    EXPECT_EQ(world->free_name_records(), free_records);

    object_prop_list list;
    object_prop_list_init(&list);
    ebn_object* const loose = world_instantiate_object(world, &list, OBJECT_TYPE_NAVPOINT);
    ASSERT_NE(loose, nullptr);
    EXPECT_FALSE(world_set_object_name(loose, "loose")) << "not in the world yet";
    world_release_object(world, loose);
}

// ---- the destroy walk and the world lock ----

// An object whose clean-up requests the destruction of an object it holds
// (inside the world lock) and whose resources are released by the walk
// while it stands under the cursor.
int g_self_requests = 0;  // destroy requests of objects under the cursor that were taken

class holder_object : public listed_object<ebn_object, 1> {
public:
    void destroy_requested(uint8_t) override
    {
        if (held != nullptr) {
            held_result = world_get_current()->destroy_object(held);
        }
    }
    bool resources_released() override
    {
        // The object outlives this call by a moment only: the walk releases
        // it next, so the answer goes to the test through a global.
        g_self_requests += world_get_current()->destroy_object(this) ? 1 : 0;
        return true;
    }

    ebn_object* held = nullptr;
    bool held_result = false;
};

TEST(world_destroy, clean_up_reenters_the_lock_and_the_walk_refuses_its_cursor)
{
    object_instantiator root(0, OBJECT_TYPE_NONE, "root");
    concrete_instantiator<holder_object> holders(1, 0, "holder", 4, 8);
    object_instantiator* const types[] = {&root, &holders};
    const uint64_t size = world_memory_required(types, 2, 4);
    void* const block = heap_alloc_locked(size, 16);
    mempool pool;
    pool.init(block, size, "small", 4, 0);
    ebn_world world;
    ASSERT_TRUE(world.init(&pool, nullptr, 2, 4, types));
    world.open("small");
    world_set_current(&world);
    object_prop_list list;
    object_prop_list_init(&list);
    auto* const outer = static_cast<holder_object*>(world_create_object(1, &list));
    auto* const inner = static_cast<holder_object*>(world_create_object(1, &list));
    ASSERT_TRUE(outer != nullptr && inner != nullptr);
    outer->held = inner;
    outer->flags |= OBJECT_FLAG_RESOURCES_LOADED;
    ASSERT_TRUE(world.destroy_object(outer));
    EXPECT_TRUE(outer->held_result) << "requested from inside the lock";
    EXPECT_NE(inner->flags & OBJECT_FLAG_PENDING, 0);
    ASSERT_TRUE(world.destroy_object(outer)) << "twice before the walk";
    EXPECT_EQ(world.ring_head(0)->ring_next->ring_next, world.ring_head(0)) << "two queued, once each";
    g_self_requests = 0;
    world_flush_destroy_list(&world);
    EXPECT_EQ(g_self_requests, 0) << "a request for the object under the cursor is refused";
    EXPECT_EQ(world.object_count(), 0u);
    EXPECT_EQ(holders.free_count(), 4);
    EXPECT_FALSE(world_create_child_objects(nullptr, nullptr, "none"));
    holders.teardown();
    world_set_current(nullptr);
    pool.init(nullptr, 0, "small", 4, 0);
    heap_free_locked(block);
}

// ---- memory ----

TEST(world_memory, the_set_up_takes_exactly_what_it_asks_for)
{
    const uint64_t required = world_memory_required(OBJECT_TYPE_COUNT, 2999);
    for (const uint64_t size : {required, required - 1}) {
        void* const block = heap_alloc_locked(size, 16);
        mempool pool;
        pool.init(block, size, "objects", 4, 0);
        {
            ebn_world world;
            EXPECT_EQ(world.init(&pool, nullptr, OBJECT_TYPE_COUNT, 2999), size == required) << size;
            if (size == required) {
                EXPECT_EQ(pool.free_bytes(), 0u);
            }
            object_types_teardown_pools();
        }
        pool.init(nullptr, 0, "objects", 4, 0);
        heap_free_locked(block);
    }
}

}  // namespace
