// The zone file load and unload over the single world's zone, written by
// worldpack: on the real physics world and object world, with level meshes
// found in real stream containers. The neighbours' calls are compared with
// lists written by hand from the order of the load and the unload; a failure
// at each neighbour, a damaged file and a cut file must each leave nothing
// held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "coop_node/dc_test_replication.h"
#include "game/level/city_zone.h"
#include "game/level/loaded_zones.h"
#include "game/level/zone_file_format.h"
#include "game/level/zone_files.h"
#include "game/level/zone_neighbours.h"
#include "game/level/zone_sections.h"
#include "game/level/zone_test_block.h"
#include "game/level/zone_test_layers.h"
#include "game/level/zone_test_world.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/objects/base_object.h"
#include "game/objects/interior_volume.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/physics_test_world.h"
#include "game/physics/water/water_volumes.h"
#include "game/physics/world/static_collision.h"
#include "lib/gamelib/world/object_table.h"
#include "lib/jolib/stream2/stream2_prim.h"
#include "lib/jolib/stream2/stream2_test_support.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/file_header/v_file_header.h"
#include "platform/physics/physics_data.h"
#include "support/byte_image.h"
#include "support/debug_capture.h"
#include "worldpack/worldpack_zone.h"

namespace {

constexpr uint8_t ZL_MESH_PRIM = 31;

// The streaming system of the stream2 tests, kept beside the physics world.
struct zl_streaming : stream2_fixture {
    void TestBody() override {}
    using stream2_fixture::permanent;
    using stream2_fixture::records;
    using stream2_fixture::SetUp;
    using stream2_fixture::TearDown;
    using stream2_fixture::temp;
    using stream2_fixture::write_file;
};

/// The four files and the buffer of one zone, in memory that lives as long
/// as the zone is loaded.
struct zl_files {
    explicit zl_files(const worldpack_zone_data& d)
        : fast_header(std::make_unique<zone_test_block>(d.fast_header)),
          fast_data(std::make_unique<zone_test_block>(d.fast_data)),
          slow_header(std::make_unique<zone_test_block>(d.slow_header)),
          slow_data(std::make_unique<zone_test_block>(d.slow_data)),
          buffer(std::make_unique<zone_test_block>(std::vector<uint8_t>(d.buffer_size)))
    {
    }
    zone_file_part fast() const
    {
        return zone_file_part{fast_header->data, fast_header->size, fast_data->data, fast_data->size};
    }
    zone_file_part slow() const
    {
        return slow_data->size == 0
                   ? zone_file_part{}
                   : zone_file_part{slow_header->data, slow_header->size, slow_data->data, slow_data->size};
    }
    std::unique_ptr<zone_test_block> fast_header, fast_data, slow_header, slow_data, buffer;
};

worldpack_zone_data zl_write(const worldpack_zone& zone)
{
    worldpack_zone_data d;
    std::string error;
    EXPECT_TRUE(worldpack_write_zone(zone, d, error)) << error;
    return d;
}

// A loaded container made by hand: its files are the test's blocks, in the
// order given, each a prim of its class with its address.
struct zl_container {
    void add(const char* name, uint8_t prim_type, const zone_test_block& block)
    {
        stream2_prim& p = prims.emplace_back();
        p = stream2_prim{};
        p.name = name;
        p.prim_type = prim_type;
        p.flags = STREAM2_PRIM_LOADED;
        p.cpu_size = block.size;
        p.cpu_value = reinterpret_cast<uintptr_t>(block.data);
    }
    stream2_container* make(const char* name)
    {
        tagged.clear();
        for (stream2_prim& p : prims) {
            tagged.push_back(reinterpret_cast<uintptr_t>(&p) | 1);
        }
        container = stream2_container{};
        container.name = name;
        container.flags = STREAM2_LOADED;
        container.prims = tagged.data();
        container.prim_count = static_cast<int16_t>(tagged.size());
        return &container;
    }
    std::deque<stream2_prim> prims;
    std::vector<uintptr_t> tagged;
    stream2_container container{};
};

// The single world's zone in a container of its own: the crate's level
// mesh, then the zone's files as a container lists them.
struct zl_single_container {
    zl_single_container()
    {
        c.add("crate01~l1.clmesh_pc", ZL_MESH_PRIM, mesh);
        c.add("tw~fdflt", 44, *files.fast_header);
        c.add("tw~sdflt", 45, *files.slow_header);
        c.add("tw~fdflt.czn_pc", 29, *files.fast_data);
        c.add("tw~sdflt.czn_pc", 30, *files.slow_data);
        c.add("tw~dflt", 39, *files.buffer);
        container = c.make("tw~dflt_0");
    }
    const zl_files files{zl_write(zone_test_tw_zone("dflt"))};
    const zone_test_block mesh{std::vector<uint8_t>(16, 1)};
    zl_container c;
    stream2_container* container = nullptr;
};

class zone_load : public physics_test::physics_fixture {
protected:
    void SetUp() override
    {
        physics_test::physics_fixture::SetUp();
        streaming.SetUp();
        stream2_prim_type_desc mesh;
        mesh.id = ZL_MESH_PRIM;
        mesh.name = "level mesh";
        mesh.cpu_extension[0] = ".clmesh_pc";
        ASSERT_TRUE(stream2_prim_type_register(&mesh, &streaming.permanent));
        awld = define("awld_compact", {"missing_mesh.clmesh_pc"});
        dflt = define("dflt", {"crate01~l1.clmesh_pc"});
        zone_neighbour_fail_clear();
        zone_object_keys_clear();
        loaded_zone_lists_reset();
        held = zone_neighbour_held();
    }

    void TearDown() override
    {
        // A case that stopped early leaves its zones: they go before the worlds
        // (a zone its unload cannot find ends the loop, not the run).
        while (loaded_zones()->all_count > 0) {
            const int32_t before = loaded_zones()->all_count;
            zone_file_unload(loaded_zones()->all[0]->name);
            if (loaded_zones()->all_count == before) {
                ADD_FAILURE() << loaded_zones()->all[0]->name << " was not found by its unload";
                break;
            }
        }
        call_trace_enable(false);
        zone_neighbour_fail_clear();
        streaming.TearDown();
        physics_test::physics_fixture::TearDown();
    }

    stream2_container* define(const char* name, const std::vector<std::string>& files)
    {
        EXPECT_TRUE(stream2_container_begin(name, &streaming.records, &streaming.temp, TEST_CONTAINER, false, false,
                                            nullptr, 4));
        for (const std::string& f : files) {
            streaming.write_file(f, std::vector<uint8_t>(16, 1));
            const stream2_prim_record sizes{0, 0, 16, 0};
            EXPECT_NE(stream2_container_add_file(f.c_str(), nullptr, ZL_MESH_PRIM, 0, STREAM2_GROUP_NONE, 0, 0, &sizes,
                                                 nullptr),
                      nullptr);
        }
        return stream2_container_end(true, nullptr, 0);
    }

    bool load(const zl_files& f, const char* name = "dflt")
    {
        return zone_file_load(name, f.slow(), f.fast(), f.buffer->data, f.buffer->size, dflt);
    }

    // Nothing of any zone is held any more.
    void expect_all_given_back(const std::string& what) const
    {
        EXPECT_EQ(city_zone_count(), 0u) << what;
        EXPECT_EQ(zone_neighbour_held(), held) << what;
        EXPECT_EQ(water_volume_count(), 0) << what;
        EXPECT_EQ(world_zone_find_by_name("dflt"), nullptr) << what;
        EXPECT_EQ(loaded_zones()->all_count, 0) << what;
        EXPECT_EQ(zone_loading_get(), nullptr) << what;
        EXPECT_EQ(zone_object_key_find(0x100), nullptr) << what;
        havok_query_hit hit{};
        EXPECT_FALSE(hit_below(10.0f, 10.0f, &hit)) << what << ": the ground is gone";
    }

    static bool hit_below(float x, float z, havok_query_hit* out)
    {
        return physics_test::first_hit(vector3{x, 20.0f, z}, vector3{x, -20.0f, z}, out);
    }

    zl_streaming streaming;
    stream2_container* awld = nullptr;
    stream2_container* dflt = nullptr;
    int32_t held = 0;
};

TEST_F(zone_load, the_single_zone_loads_its_sections_and_unloads_to_nothing)
{
    const zl_files files(zl_write(zone_test_tw_zone("dflt")));
    const std::string id = std::to_string(world_zone_id_from_name("dflt"));
    call_trace_enable(true);
    call_trace_clear();
    ASSERT_TRUE(load(files));
    // Written from the load's order: the slow part (the editor ground goes
    // straight to the physics world), then the fast part's constraint
    // blocks and water, then the announcements.
    const std::vector<std::string> loaded = {
        "constraint_zone_templates_load " + id, "constraint_zone_instances_load " + id,
        "constraint_zone_lists_load " + id,     "water_volume_create " + id,
        "objects_pending_recheck " + id,        "door_zone_loaded " + id,
        "game_state_zone_loaded " + id,
    };
    EXPECT_EQ(call_trace_get(), loaded);

    city_zone* const zone = world_zone_find_by_name("dflt");
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->zone_id, world_zone_id_from_name("dflt"));
    EXPECT_EQ(zone->object_list_count, 2u);
    EXPECT_EQ(zone->visible_gate, 0);
    EXPECT_EQ(loaded_zones()->all_count, 1);
    EXPECT_EQ(loaded_zones()->water_count, 1);
    ASSERT_EQ(zone->objects_a_count, 2u);
    EXPECT_STREQ(zone->objects_a[1].name, "lost_b");
    EXPECT_NE(zone->objects_a[1].mesh, nullptr) << "the missing mesh stands in";
    EXPECT_EQ(zone->objects_a[0].zone, zone);
    EXPECT_EQ(zone_object_key_find(0x100), &zone->objects_a[0]);
    EXPECT_NE(zone->collision_ids[0], 0xFFFF);
    EXPECT_NE(zone->editor_physics, 0xFFFF);
    ASSERT_NE(zone->parking_body, -1);
    const hkpRigidBody* const parking = havok_body_from_handle(zone->parking_body);
    ASSERT_NE(parking, nullptr);
    EXPECT_EQ(parking->get_property(HAVOK_PROPERTY_ZONE_ID), zone->zone_id);
    EXPECT_EQ(parking->get_property(HAVOK_PROPERTY_PARKING_BODY), 1u);
    EXPECT_EQ(water_volume_count(), 1);
    EXPECT_NE(zone->cell_grid_a, nullptr);
    float height = 0.0f;
    float area = 0.0f;
    EXPECT_NE(world_water_volume_at(vector3{30.0f, -1.0f, 30.0f}, &height, &area, 0.0f), nullptr);
    EXPECT_NE(object_handle_table_find(0x0000000100000001ull), nullptr) << "the blob's objects";

    havok_query_hit hit{};
    ASSERT_TRUE(hit_below(10.0f, 10.0f, &hit));
    EXPECT_NEAR(hit.position.y, 0.0f, 1e-3f);
    EXPECT_EQ(hit.zone_id, zone->zone_id);
    ASSERT_TRUE(hit_below(4.0f, 6.0f, &hit)) << "the crate's box";
    EXPECT_NEAR(hit.position.y, 1.0f, 1e-2f);

    call_trace_clear();
    zone_file_unload("dflt");
    const std::vector<std::string> unloaded = {
        "objects_zone_detach " + id,
        "level_objects_zone_detach " + id,
        "door_zone_unloaded " + id,
        "constraint_zone_instances_unload " + id,
        "constraint_zone_templates_unload " + id,
    };
    EXPECT_EQ(call_trace_get(), unloaded);
    EXPECT_EQ(object_handle_table_find(0x0000000100000001ull), nullptr);
    EXPECT_EQ(world_water_volume_at(vector3{30.0f, -1.0f, 30.0f}, &height, &area, 0.0f), nullptr);
    expect_all_given_back("after the unload");
}

TEST_F(zone_load, one_full_batch_builds_one_instance_of_1022_boxes)
{
    worldpack_zone z;
    z.name = "dflt";
    z.type = 3;
    z.collision_batches.emplace_back();
    for (uint32_t i = 0; i < ZONE_COLLISION_BATCH_MAX; ++i) {
        worldpack_zone_placement p;
        p.key = 0x1000 + i;
        p.name = "box";
        p.mesh = "crate01";
        p.position = vector3{static_cast<float>(i % 32) * 2.0f, 0.5f, static_cast<float>(i / 32) * 2.0f};
        p.flags = C_OBJECT_FLAG_COLLIDES;
        z.placements.push_back(p);
        z.collision_batches[0].push_back(i);
    }
    const zl_files files(zl_write(z));
    ASSERT_TRUE(load(files));
    const city_zone* const zone = world_zone_find_by_name("dflt");
    ASSERT_NE(zone, nullptr);
    ASSERT_EQ(zone->collision_count, 1u);
    const auto* tree = dynamic_cast<const hkpMoppBvTreeShape*>(static_collision_instance_shape(zone->collision_ids[0]));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->child()->child_count(), ZONE_COLLISION_BATCH_MAX);
    havok_query_hit hit{};
    ASSERT_TRUE(hit_below(58.0f, 62.0f, &hit)) << "the last box";
    EXPECT_NEAR(hit.position.y, 1.0f, 1e-2f);
    zone_file_unload("dflt");
    EXPECT_EQ(static_collision_instance_shape(zone->collision_ids[0]), nullptr);
    EXPECT_EQ(city_zone_count(), 0u);
}

TEST_F(zone_load, a_container_loads_and_unloads_its_groups_by_the_slow_file_name)
{
    zl_single_container single;
    zl_container& c = single.c;
    stream2_container* const container = single.container;

    container->flags = 0;
    EXPECT_FALSE(zone_container_load(container)) << "not loaded";
    container->flags = STREAM2_LOADED;
    ASSERT_TRUE(zone_container_load(container));
    const city_zone* const zone = world_zone_find_by_name("dflt");
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->container, container);
    EXPECT_EQ(zone->object_list_count, 2u);
    zone_container_unload(container);
    expect_all_given_back("container unloaded");

    // A second group that fails takes the first zone with it: the container
    // is let go as failed.
    const zl_files second(zl_write(zone_test_tw_zone("dflt")));
    c.add("tw~s0101", 45, *second.slow_header);
    c.add("tw~s0101.czn_pc", 30, *second.slow_data);
    c.add("tw~0101", 39, *second.buffer);
    zl_container both = c;
    stream2_container* const two = both.make("tw~two_0");
    std::memset(second.slow_header->data + 48, 'X', 4);  // the second zone header's magic
    debug_error_capture bad_second;
    EXPECT_FALSE(zone_container_load(two));
    expect_all_given_back("second group failed");

    // A data file without "~" and its part letter names no zone.
    c.prims[4].name = "tw_sdflt.czn_pc";
    debug_error_capture capture;
    EXPECT_FALSE(zone_container_load(container));
    EXPECT_NE(capture.lines.find("no zone name"), std::string::npos) << capture.lines;
    expect_all_given_back("no zone name");
}

TEST_F(zone_load, objects_the_peer_owns_stop_replicating_before_their_zone_lets_them_go)
{
    zl_single_container single;
    stream2_container* const container = single.container;
    ASSERT_TRUE(zone_container_load(container));

    dc_test_local_session coop;
    ASSERT_TRUE(coop.start(1));
    // Two of the blob's objects: the peer controls one, this machine the other.
    auto* const theirs = static_cast<base_object*>(object_from_handle(0x0000000100000001ull, OBJECT_TYPE_BASE_OBJECT));
    auto* const ours = static_cast<base_object*>(object_from_handle(0x0000000100000002ull, OBJECT_TYPE_BASE_OBJECT));
    ASSERT_NE(theirs, nullptr);
    ASSERT_NE(ours, nullptr);
    const auto replicate = [&]() {
        ASSERT_NE(object_create_net_entry_with_id(1, theirs, 0x1234), nullptr);
        ASSERT_NE(object_create_net_entry_with_id(1, ours, 0x1235), nullptr);
        theirs->net_entry->controller_index = 1;
        ours->net_entry->controller_index = coop.local->index;
        ASSERT_FALSE(object_is_owned_locally(theirs));
    };

    // The world's reset lets every entry go.
    replicate();
    world_objects_release_replication();
    EXPECT_EQ(theirs->net_entry, nullptr);
    EXPECT_EQ(ours->net_entry, nullptr);

    // The zone's objects go: the peer's stops replicating at once; this
    // machine's keeps its entry until the destroy walk takes it.
    replicate();
    zone_unloading_set(world_zone_find_by_name("dflt"));
    zone_container_release_objects(container, false);
    zone_unloading_set(nullptr);
    EXPECT_EQ(theirs->net_entry, nullptr);
    EXPECT_NE(ours->net_entry, nullptr);
    world_flush_destroy_list(world_get_current());
    EXPECT_EQ(object_handle_table_find(0x0000000100000001ull), nullptr);
    zone_container_unload(container);
    coop.stop();
    expect_all_given_back("after the unload");
}

// The compacted always-loaded container's files name "awld_compact", which
// is no zone of the grid: its record must still be found and let go when the
// container goes, with everything the zone handed to its neighbours.
TEST_F(zone_load, a_zone_named_outside_the_grid_goes_with_its_container)
{
    const zl_files files(zl_write(zone_test_tw_zone("awld_compact")));
    ASSERT_EQ(world_zone_id_from_name("awld_compact"), WORLD_ZONE_INVALID);
    zl_container c;
    c.add("tw~fawld_compact", 44, *files.fast_header);
    c.add("tw~fawld_compact.czn_pc", 29, *files.fast_data);
    c.add("tw~awld_compact", 39, *files.buffer);
    stream2_container* const container = c.make("awld_compact");
    ASSERT_TRUE(zone_container_load(container));
    ASSERT_EQ(loaded_zones()->all_count, 1);
    EXPECT_STREQ(loaded_zones()->all[0]->name, "awld_compact");
    EXPECT_EQ(city_zone_count(), 1u);
    zone_container_unload(container);
    expect_all_given_back("the compacted container unloaded");
}

TEST_F(zone_load, trigger_definitions_come_from_the_loaded_fast_data_of_a_container)
{
    const zl_files files(zl_write(zone_test_tw_zone("awld_compact")));
    zl_container c;
    c.add("tw~fawld_compact.czn_pc", 29, *files.fast_data);
    c.add("tw~fawld_compact", 44, *files.fast_header);
    stream2_container* const container = c.make("tw_0");
    zone_trigger_records records[4];
    ASSERT_EQ(zone_trigger_definitions_collect(container, records, 4), 1u);
    ASSERT_EQ(records[0].count, 2u);
    EXPECT_STREQ(records[0].base + records[0].definitions[1].name_offset, "mall02$");
    EXPECT_EQ(zone_trigger_definitions_collect(container, records, 0), 0u) << "no room";
}

TEST_F(zone_load, a_link_takes_the_first_other_trigger_zone_at_its_placement)
{
    zone_test::test_layer layer1(1);
    const world_cell_id interior = layer1.add("int01!", true);
    interior_volume volume;
    volume.box = bbox{{-20.0f, -5.0f, 10.0f}, {-5.0f, 5.0f, 25.0f}};
    volume.interior_zone_id = interior;
    volume.interior_flags = INTERIOR_VOLUME_IS_EXTENTS | INTERIOR_VOLUME_ACTIVE;
    world_trigger_zone_register(&volume);
    // The trigger layer lists the interior around the linked placement only.
    layer1.at = [interior](const vector3& p) {
        return p.x < -5.0f ? std::vector<world_cell_id>{interior} : std::vector<world_cell_id>{};
    };
    const zl_files files(zl_write(zone_test_tw_zone("dflt")));
    ASSERT_TRUE(load(files));
    const city_zone* const zone = world_zone_find_by_name("dflt");
    ASSERT_NE(zone, nullptr);
    ASSERT_EQ(zone->link_count, 1u);
    EXPECT_EQ(zone->links[0].zone_id, interior);
    EXPECT_EQ(zone->links[0].loaded & 1, world_zone_is_loaded(interior) ? 1 : 0);
    EXPECT_TRUE(world_zone_is_loaded(interior));
    zone_file_unload("dflt");
    world_trigger_zone_unregister(&volume);
}

TEST_F(zone_load, placements_link_into_the_loaded_companion_and_find_their_constraint_lists)
{
    // The always-loaded companion of "dflt" is the brick of id 0.
    ASSERT_EQ(world_zone_al_id(world_zone_id_from_name("dflt")), world_zone_id_from_name("0000~al"));
    worldpack_zone al;
    al.name = "0000~al";
    for (const uint64_t key : {0x300u, 0x301u}) {
        worldpack_zone_placement p;
        p.key = key;
        p.name = "al_" + std::to_string(key);
        p.mesh = "crate01";
        al.placements.push_back(p);
    }
    worldpack_zone z = zone_test_tw_zone("dflt");
    z.placements[0].link = 1;
    z.placements[0].constraint = 0;
    z.placements[1].link = 2;        // past the companion's placements
    z.placements[1].constraint = 1;  // an absent list
    worldpack_zone_placement by_key = z.placements[0];
    by_key.name = "by_key";
    by_key.flags = C_OBJECT_FLAG_LINK_BY_KEY;
    by_key.link = C_OBJECT_NO_LINK;
    by_key.constraint = 2;  // past the lists
    worldpack_zone_placement no_key = by_key;
    no_key.key = 0x999;
    no_key.name = "no_key";
    no_key.constraint = C_OBJECT_NO_CONSTRAINTS;
    z.placements.push_back(by_key);
    z.placements.push_back(no_key);
    z.constraint_instances = {{0x100, 0x101, 0}};
    z.constraint_lists = {{true, {0}}, {false, {}}};

    for (const bool companion_loaded : {true, false}) {
        SCOPED_TRACE(companion_loaded ? "companion loaded" : "no companion");
        const zl_files companion_files(zl_write(al));
        if (companion_loaded) {
            ASSERT_TRUE(zone_file_load("0000~al", companion_files.slow(), companion_files.fast(),
                                       companion_files.buffer->data, companion_files.buffer->size, dflt));
        }
        const city_zone* const companion = world_zone_find_by_name("0000~al");
        const zl_files files(zl_write(z));
        ASSERT_TRUE(load(files));
        const city_zone* const zone = world_zone_find_by_name("dflt");
        ASSERT_NE(zone, nullptr);
        ASSERT_EQ(zone->objects_a_count, 4u);
        const c_object* const o = zone->objects_a;
        EXPECT_EQ(o[0].linked, companion_loaded ? &companion->objects_a[1] : nullptr);
        EXPECT_EQ(o[1].linked, nullptr);
        EXPECT_EQ(o[2].linked, &o[0]) << "found under its key";
        EXPECT_NE(o[2].flags & C_OBJECT_FLAG_LINK_BY_KEY, 0u);
        EXPECT_EQ(o[3].linked, nullptr);
        EXPECT_EQ(o[3].flags & C_OBJECT_FLAG_LINK_BY_KEY, 0u) << "no object has its key: the flag goes";

        ASSERT_NE(o[0].constraints, nullptr);
        ASSERT_EQ(o[0].constraints->count, 1u);
        const hkp_cnti_record* const joint = o[0].constraints->records[0];
        EXPECT_EQ(joint->object_a, 0x100u);
        EXPECT_EQ(joint->object_b, 0x101u);
        EXPECT_EQ(joint->instance_index, ZONE_CONSTRAINT_NONE);
        EXPECT_EQ(o[1].constraints, nullptr);
        EXPECT_EQ(o[2].constraints, nullptr);
        EXPECT_EQ(o[3].constraints, nullptr);
        zone_file_unload("0000~al");
        EXPECT_EQ(o[0].linked, nullptr) << "the companion left first";
        EXPECT_EQ(o[2].linked, &o[0]);
        zone_file_unload("dflt");
        expect_all_given_back("after the unload");
    }
}

// Zone data of one section holding `payload`.
std::vector<uint8_t> zl_section_data(uint32_t id, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out(sizeof(zone_section_header) + zone_align(payload.size()), 0);
    poke<uint32_t>(out, 0, id);
    poke<uint64_t>(out, offsetof(zone_section_header, payload_size), payload.size());
    std::memcpy(out.data() + sizeof(zone_section_header), payload.data(), payload.size());
    return out;
}

TEST_F(zone_load, editor_meshes_materials_maps_and_lod_instances_go_to_the_renderers_readers)
{
    // Editor geometry: header, no blob, the mesh slots, no material data,
    // then what the count asks the renderer to read (room left for it).
    std::vector<uint8_t> material(128, 0);
    poke<uint32_t>(material, offsetof(zone_editor_geometry_header, material_count), 1);
    std::vector<uint8_t> map(128, 0);
    poke<uint32_t>(map, offsetof(zone_editor_geometry_header, material_map_count), 1);
    std::vector<uint8_t> mesh(64 + sizeof(c_object) + 64, 0);
    poke<uint64_t>(mesh, offsetof(zone_editor_geometry_header, mesh_count), 1);
    std::vector<uint8_t> lod(sizeof(zone_lod_header) + 128, 0);
    poke<uint32_t>(lod, offsetof(zone_lod_header, magic), ZONE_LOD_MAGIC);
    poke<uint32_t>(lod, offsetof(zone_lod_header, version), ZONE_LOD_VERSION);
    poke<uint32_t>(lod, offsetof(zone_lod_header, instance_count), 1);
    struct row {
        const char* reader;
        uint32_t section;
        const std::vector<uint8_t>* payload;
    };
    const row rows[] = {
        {"rl_material_data_read", ZONE_SECTION_WE_GEOM, &material},
        {"rl_material_map_fixup", ZONE_SECTION_WE_GEOM, &map},
        {"rl_mesh_data_load", ZONE_SECTION_WE_GEOM, &mesh},
        {"supplemental_lod_materials_read", ZONE_SECTION_SUPPLEMENTAL_LOD, &lod},
    };
    for (const row& r : rows) {
        worldpack_zone_data d = zl_write(zone_test_tw_zone("dflt"));
        const std::vector<uint8_t> section = zl_section_data(r.section, *r.payload);
        if (r.section == ZONE_SECTION_WE_GEOM) {
            d.slow_data = section;
        } else {
            d.fast_data.resize(zone_align(d.fast_data.size()), 0);
            d.fast_data.insert(d.fast_data.end(), section.begin(), section.end());
        }
        const zl_files files(d);
        call_trace_enable(true);
        call_trace_clear();
        debug_error_capture capture;
        EXPECT_FALSE(load(files)) << r.reader;
        const std::vector<std::string> trace = call_trace_get();
        EXPECT_NE(std::find(trace.begin(), trace.end(), r.reader), trace.end()) << r.reader;
        expect_all_given_back(r.reader);
    }
}

TEST_F(zone_load, a_mesh_name_the_header_counts_but_does_not_hold_fails_the_zone)
{
    worldpack_zone_data d = zl_write(zone_test_tw_zone("dflt"));
    poke<uint32_t>(d.fast_header, offsetof(v_file_header, name_count), 6);  // four names are there
    zone_section s;
    ASSERT_TRUE(zone_section_find(d.fast_data.data(), d.fast_data.size(), ZONE_SECTION_CRUNCHED_REF_GEOM, &s));
    const size_t entries = zone_align(s.offset + 16 + peek<uint64_t>(d.fast_data, s.offset + 8));
    poke<uint64_t>(d.fast_data, entries, 5);
    const zl_files files(d);
    debug_error_capture capture;
    EXPECT_FALSE(load(files));
    EXPECT_NE(capture.lines.find("names no name"), std::string::npos) << capture.lines;
    expect_all_given_back("a name past the list");
}

TEST_F(zone_load, a_failure_at_any_neighbour_gives_back_what_the_zone_took)
{
    const zl_files files(zl_write(zone_test_tw_zone("dflt")));
    debug_error_capture quiet;
    for (const char* name : {"constraint_zone_templates_load", "constraint_zone_instances_load",
                             "constraint_zone_lists_load", "water_volume_create"}) {
        zone_neighbour_fail_once(name);
        const zl_files fresh(zl_write(zone_test_tw_zone("dflt")));
        EXPECT_FALSE(load(fresh)) << name;
        expect_all_given_back(name);
    }
    // Without the always-loaded container the lost mesh has no stand-in.
    stream2_container_destroy(awld);
    const zl_files fresh(zl_write(zone_test_tw_zone("dflt")));
    EXPECT_FALSE(load(fresh));
    expect_all_given_back("no missing mesh");
}

TEST_F(zone_load, headers_decide_the_kind_and_a_group_needs_one)
{
    struct row {
        uint8_t type;
        uint16_t id;  // 0: the id of the name
        uint8_t flags;
    };
    const row rows[] = {
        {3, 0, 0},
        {6, ZONE_SPECIAL_ID, CITY_ZONE_FLAG_NO_DISTANCE_HIDE},
        {7, 0, CITY_ZONE_FLAG_INTERIOR_TOGGLE},
        {9, 0, CITY_ZONE_FLAG_INTERIOR_TOGGLE | CITY_ZONE_FLAG_LOD_LIMITS},
    };
    for (const row& r : rows) {
        worldpack_zone z = zone_test_tw_zone("dflt");
        z.type = r.type;
        z.objects = worldpack_blob{};
        const zl_files files(zl_write(z));
        ASSERT_TRUE(load(files)) << int{r.type};
        const city_zone* const zone = loaded_zones()->all[0];
        EXPECT_EQ(zone->zone_id, r.id != 0 ? r.id : world_zone_id_from_name("dflt")) << int{r.type};
        EXPECT_EQ(zone->flags & 0x0F, r.flags) << int{r.type};
        zone_file_unload(zone->name);
        if (zone_type_is_special(r.type)) {
            // A special zone is registered by name alone when its shared id is taken.
            zone_file_unload("dflt");
        }
        expect_all_given_back("type " + std::to_string(r.type));
    }

    // Only the slow part loads; no header at all fails.
    const zl_files files(zl_write(zone_test_tw_zone("dflt")));
    ASSERT_TRUE(zone_file_load("dflt", files.slow(), zone_file_part{}, files.buffer->data, files.buffer->size, dflt));
    zone_file_unload("dflt");
    expect_all_given_back("slow part alone");
    debug_error_capture capture;
    EXPECT_FALSE(
        zone_file_load("dflt", zone_file_part{}, zone_file_part{}, files.buffer->data, files.buffer->size, dflt));
    EXPECT_NE(capture.lines.find("neither zone header"), std::string::npos);
}

TEST_F(zone_load, cut_and_damaged_zone_data_fails_cleanly_or_loads)
{
    const worldpack_zone_data data = zl_write(zone_test_tw_zone("dflt"));
    debug_error_capture quiet;
    const auto attempt = [&](std::vector<uint8_t> fast, const std::string& what) {
        worldpack_zone_data d = data;
        d.fast_data = std::move(fast);
        const zl_files files(d);
        if (load(files)) {
            zone_file_unload("dflt");
        }
        expect_all_given_back(what);
    };
    for (size_t cut = 0; cut < data.fast_data.size(); cut += 16) {
        attempt(std::vector<uint8_t>(data.fast_data.begin(), data.fast_data.begin() + static_cast<long>(cut)),
                "cut at " + std::to_string(cut));
    }
    for (uint64_t at = 0; at < data.fast_data.size();) {
        for (size_t i = 0; i < 32; ++i) {
            std::vector<uint8_t> bad = data.fast_data;
            bad[at + i] ^= 0xFF;
            attempt(bad, "section at " + std::to_string(at) + " byte " + std::to_string(i));
        }
        at = zone_align(at + 32 + peek<uint64_t>(data.fast_data, at + 4));
    }
}

}  // namespace
