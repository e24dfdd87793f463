// The world section of the self-check: the sample layout is read, the zone
// layout build fills the stream layers from the sample stream grid, then from
// the sample's zone files, and the
// sample texture streams its top mip levels in and out; the sample world is
// loaded by world_load on the city-load thread, streamed across its grid and
// unloaded; the sample blob is loaded the way a vehicle's or a zone's
// attachments are (world_create_child_objects), into a world of its own over a pool sized by world_memory_required.
#include "app/world_check.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "game/gamewide/packfile_table.h"
#include "game/interface/city_load_thread.h"
#include "game/level/city_zone.h"
#include "game/level/level_settings.h"
#include "game/level/loaded_zones.h"
#include "game/level/world_layout.h"
#include "game/level/world_load.h"
#include "game/level/world_load_setup.h"
#include "game/level/world_streamer.h"
#include "game/level/world_zone_layout_build_shared.h"
#include "game/level/zone_neighbours.h"
#include "game/objects/object_handle.h"
#include "game/objects/object_types.h"
#include "game/physics/water/water_volumes.h"
#include "game/physics/world/static_collision.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/gamelib/world/texture_heap.h"
#include "lib/gamelib/world/texture_streamer.h"
#include "lib/gamelib/world/world_blob.h"
#include "lib/gamelib/world/world_memory.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/stream2/stream2_asm.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/time/time_source.h"
#include "platform/os/os.h"

namespace {

constexpr const char* k_blob_file = "blob3.fbow";
constexpr const char* k_layout_file = "grid3.wlayoutx";
constexpr uint32_t k_names = 2999;
constexpr uint64_t k_temp_bytes = 2 * 1024 * 1024;
// The sample is a few hundred bytes; anything far larger is not it.
constexpr uint64_t k_world_max_file = 1u << 20;
// The layout build's world pool holds the level string pool (768 KiB), the
// layers and the entries.
constexpr uint64_t k_layout_world_bytes = 2 * 1024 * 1024;
// The zone file trawl takes 3 MiB and its name table 1.25 MiB.
constexpr uint64_t k_layout_temp_bytes = 6 * 1024 * 1024;
constexpr const char* k_sample_world = "grid3";
// The streamed-texture check: its pools, and how many steps the two reads
// of one small texture may take (a millisecond apart).
constexpr uint64_t k_texture_bytes = 256 * 1024;
constexpr int k_texture_steps = 2000;
// The container and file types the sample grid's definitions name (the
// game's ids and names).
constexpr uint8_t k_zone_container_type = 29;
constexpr uint8_t k_zone_prim_type = 29;
constexpr uint8_t k_always_container_type = 27;
// What data/world/blob3.xtbl holds.
constexpr object_handle k_car = 0x0000000100000001ull;
constexpr object_handle k_nav = 0x0000000100000002ull;
constexpr object_handle k_cover = 0x0000000100000003ull;
constexpr object_handle k_unknown = 0x0000000100000004ull;
// The world load check: the sample world, the allocator its zone containers
// are placed by (free in the check's streaming system), its memory (files
// are not given back before the unload), the "city" pool, the reader's
// records and the longest the load may take.
constexpr const char* k_city_world = "kmz_city";
constexpr uint8_t k_load_allocator = 28;
constexpr uint64_t k_load_cpu_bytes = 32ull << 20;
constexpr uint64_t k_load_gpu_bytes = 8ull << 20;
constexpr uint64_t k_load_city_bytes = 8ull << 20;
constexpr uint64_t k_load_types_bytes = 64 * 1024;
constexpr uint64_t k_load_io_bytes = 1 << 20;
constexpr uint64_t k_city_load_seconds = 20;

// The blob's bytes in a 16-byte aligned buffer, as a container's memory is.
bool read_blob(std::vector<uint8_t>& storage, uint8_t** bytes, uint64_t* size)
{
    cfile_handle* const f = cfile_open(k_blob_file, "rb");
    if (f == nullptr) {
        return false;
    }
    *size = cfile_length(f);
    bool ok = *size > 0 && *size <= k_world_max_file;
    if (ok) {
        storage.resize(*size + 16);
        const auto misalign = reinterpret_cast<uintptr_t>(storage.data()) % 16;
        *bytes = storage.data() + (misalign != 0 ? 16 - misalign : 0);
        ok = cfile_read(*bytes, *size, f) == *size;
    }
    cfile_close(f);
    return ok;
}

// The world's storage from the general heap, given back when the check ends.
struct heap_block {
    explicit heap_block(uint64_t size) : p(heap_alloc_locked(size, 16)) {}
    heap_block(const heap_block&) = delete;
    heap_block& operator=(const heap_block&) = delete;
    ~heap_block()
    {
        if (p != nullptr) {
            heap_free_locked(p);
        }
    }
    void* p;
};

void check_objects(check_counter& c, const world_blob_header* blob, ebn_world& world)
{
    const bool made = world_create_child_objects(blob, nullptr, "selfcheck world");
    ebn_object* const car = object_handle_table_find(k_car);
    ebn_object* const nav = object_handle_table_find(k_nav);
    ebn_object* const cover = object_handle_table_find(k_cover);
    report_text(c, made && world.object_count() == 3 && object_handle_table_find(k_unknown) == nullptr,
                "blob3.fbow: %u objects made from its 4 records, the unknown class skipped", world.object_count());
    c.report(object_from_handle(k_car, OBJECT_TYPE_VEHICLE) == car && car != nullptr &&
                 object_from_handle(k_nav, OBJECT_TYPE_NAVPOINT) == nav && nav != nullptr &&
                 object_from_handle(k_cover, OBJECT_TYPE_COVER_NODE) == cover && cover != nullptr,
             "each object found by handle as its class");
    c.report(world.find_live_named("CAR_01") == car && world.find_live_named("nav_02") == nav &&
                 world.find_live_named("Cover_03") == cover,
             "each object found by name, ignoring case");
    c.report(car != nullptr && nav != nullptr && cover != nullptr && cover->parent_handle == k_nav &&
                 nav->parent_handle == k_car && car->parent_handle == OBJECT_HANDLE_NONE && car->first_child == nav &&
                 nav->first_child == cover,
             "the child written first is linked under its parent, and that under the top parent");
    c.report(world_blob_handle_count(blob) == 2 && world_blob_handle(blob, 0) == k_car &&
                 world_blob_handle(blob, 1) == k_nav,
             "the handle table names the two objects its owner destroys");
}

// The sample layout (data/world/grid3.xtbl): 3 x 3 zones of 320 x 280.
void check_layout(check_counter& c)
{
    xml_table_set_pool_manager(common_page_pool());
    world_grid_settings g;
    const bool read = world_layout_read(k_layout_file, &g);
    report_text(c,
                read && world_layout_valid(g, nullptr) && g.num_zones_x == 3 && g.num_zones_z == 3 &&
                    g.zone_width == 320.0f && g.zone_height == 280.0f && g.brick_width == 479.5f &&
                    g.brick_height == 4000.0f,
                "%s: a grid of %d x %d zones of %g x %g, bricks %g x %g x %g", k_layout_file, read ? g.num_zones_x : 0,
                read ? g.num_zones_z : 0, read ? g.zone_width : 0.0, read ? g.zone_height : 0.0,
                read ? g.brick_width : 0.0, read ? g.brick_height : 0.0, read ? g.brick_depth : 0.0);
}

// Entries per layer of the streamer's layers.
void count_layer_entries(uint32_t (&entries)[WORLD_ZONE_LAYERS])
{
    const world_streamer* const streamer = world_streamer_get();
    for (uint32_t layer = 0; layer < WORLD_ZONE_LAYERS; ++layer) {
        entries[layer] = 0;
        const stream_layer_base* const l = streamer->layers[layer];
        for (uint32_t t = 0; l != nullptr && l->tables != nullptr && t < l->table_count; ++t) {
            for (uint32_t e = 0; e < l->tables[t].count; ++e) {
                entries[layer] += l->tables[t].entries[e] != nullptr ? 1 : 0;
            }
        }
    }
}

// The sample stream grid (grid3.grid_pc, its containers in
// stream_grid.asm_pc, the world packfile cache/grid3_0.qpf_pc): the layout
// build fills the layers from it. Without the high-detail packfile
// (grid3_1), a high-detail build trawls the world packfile's zone files
// instead (cache/grid3.qpf_pc, written by content_tool world zones), the
// zone containers defined as the level load defines them, and compacts the
// always-loaded zone into "awld_compact". Runs on the streaming thread,
// after the sample content check started the streaming system.
void check_layout_build(check_counter& c)
{
    stream2_container_type_desc zone;
    zone.id = k_zone_container_type;
    zone.name = "Zone";
    stream2_container_type_desc always;
    always.id = k_always_container_type;
    always.name = "Level Always Loaded";
    stream2_prim_type_desc zone_file;
    zone_file.id = k_zone_prim_type;
    zone_file.name = "Zone (fast)";
    zone_file.cpu_extension[0] = ".czn_pc";
    zone_file.cpu_alignment = 16;
    static fixed_mempool<4096> names("layout check names", 1);
    heap_block world_block(k_layout_world_bytes);
    heap_block temp_block(k_layout_temp_bytes);
    const bool types =
        (stream2_container_type_find(zone.name) != 0 ||
         (stream2_container_type_register(&zone, &names) && stream2_prim_type_register(&zone_file, &names))) &&
        (stream2_container_type_find(always.name) != 0 || stream2_container_type_register(&always, &names));
    if (!types || world_block.p == nullptr || temp_block.p == nullptr) {
        c.report(false, "the zone layout build of the sample world (not run: no memory or types)");
        return;
    }
    mempool world;
    mempool temp;
    world.init(world_block.p, k_layout_world_bytes, "city", 16, 0);
    temp.init(temp_block.p, k_layout_temp_bytes, "temp asset pool", 16, 0);
    stream2_container* containers[64];
    uint32_t listed = 0;
    bool built = zone_layout_build(k_sample_world, &temp, &world, 0, containers, 64, &listed, false, "", false);
    uint32_t entries[WORLD_ZONE_LAYERS] = {};
    count_layer_entries(entries);
    report_text(c, built && listed == 10 && entries[3] == 9,
                "the zone layout build of %s: layers 0-5 hold %u, %u, %u, %u, %u and %u entries, %u containers",
                k_sample_world, entries[0], entries[1], entries[2], entries[3], entries[4], entries[5], listed);
    world_streamer_clear(world_streamer_get());

    world.release_all();
    temp.release_all();
    stream2_definition_source source;
    source.path = "stream_grid.asm_pc";
    source.record_allocator = &world;
    source.temp_allocator = &temp;
    source.required = 1;
    listed = 0;
    built = packfile_table_mount_named(k_sample_world, nullptr, false, nullptr, nullptr) &&
            stream2_container_load_definition(&source) &&
            zone_layout_build(k_sample_world, &temp, &world, 0, containers, 64, &listed, false, "", true);
    count_layer_entries(entries);
    const stream2_container* const compact = stream2_container_find("awld_compact");
    report_text(c, built && listed == 11 && entries[0] == 1 && entries[3] == 9 && compact != nullptr,
                "the zone files of %s trawled without the high-detail packfile: layers 0-5 hold %u, %u, %u, %u, %u "
                "and %u entries, %u containers, the always-loaded zone in %s",
                k_sample_world, entries[0], entries[1], entries[2], entries[3], entries[4], entries[5], listed,
                compact != nullptr ? "awld_compact" : "no compact container");
    world_streamer_clear(world_streamer_get());
}

// The sample streamed texture (road.cpeg_pc with road01.cvbh_pc and
// road01.gvbh_pc): the streamer of the check's own pool and heap loads its
// two top levels through the I/O threads and unloads them again.
void check_texture_streaming(check_counter& c)
{
    static mempool package("road");
    static mempool io_records("texture io records");
    static texture_streamer streamer;
    static page_mempool headers;
    static gamelib_texture_heap heap;
    heap_block package_block(k_texture_bytes);
    heap_block header_block(k_texture_bytes);
    heap_block data_block(k_texture_bytes);
    heap_block io_block(k_texture_bytes);
    if (package_block.p == nullptr || header_block.p == nullptr || data_block.p == nullptr || io_block.p == nullptr) {
        c.report(false, "the sample texture streams its top levels (not run: no memory)");
        return;
    }
    // The sample content check stopped its I/O threads: these reads get
    // their own.
    io_records.init(io_block.p, k_texture_bytes, "texture io records", 16, 0);
    const bool io_started = io_system_start(&io_records, 64);
    package.init(package_block.p, k_texture_bytes, "road", 16, 0);
    page_mempool_init(&headers, header_block.p, k_texture_bytes, 144, "mip_streaming", 8, 0);
    gamelib_texture_heap_setup(&heap, data_block.p, k_texture_bytes);
    streamer.pool = &headers;
    streamer.heap = &heap;
    texture_streamer_setup(&streamer, 16, &package, k_texture_bytes);
    const bool loaded = peg_load("road.cpeg_pc", &package, true);
    const int32_t handle = loaded ? bmpman_find_handle("road01.tga") : BMPMAN_NO_HANDLE;
    uint16_t resident = 0;
    uint16_t streamed = 0;
    uint16_t after = 0;
    uint16_t height = 0;
    bmpman_get_size(handle, &resident, &height);
    texture_streamer_tick(&streamer);
    texture_streamer_request(&streamer, static_cast<uint32_t>(handle), 10.0f);
    const texture_request* const r = texture_streamer_find(&streamer, static_cast<uint32_t>(handle));
    for (int step = 0; step < k_texture_steps && r != nullptr && r->state != TEXTURE_REQUEST_RESIDENT; ++step) {
        texture_streamer_update(&streamer);
        if (r->state == TEXTURE_REQUEST_LOADING) {
            time_source_sleep_ms(1);
        }
    }
    bmpman_get_size(handle, &streamed, &height);
    texture_streamer_release_all(&streamer);
    bmpman_get_size(handle, &after, &height);
    if (loaded) {
        peg_file_unload("road");
    }
    if (io_started) {
        io_system_stop();
    }
    report_text(c, resident == 4 && streamed == 16 && after == 4,
                "road01.tga streams its two top mip levels: %u px wide resident, %u streamed in, %u after the unload",
                resident, streamed, after);
}

// Static collision records in use.
uint32_t count_static_collision()
{
    uint32_t n = 0;
    for (int32_t i = 0; i < STATIC_COLLISION_INSTANCE_COUNT; ++i) {
        n += static_collision_instance_shape(static_cast<uint16_t>(i)) != nullptr ? 1 : 0;
    }
    return n;
}

// world_load on the city-load thread, waited for; its result.
int32_t load_on_city_thread()
{
    if (!city_load_thread_start()) {
        return CITY_LOAD_FAILED;
    }
    const uint64_t until = os_perf_counter() + os_perf_frequency() * k_city_load_seconds;
    while (city_load_thread_result() == CITY_LOAD_RUNNING && os_perf_counter() < until) {
        time_source_sleep_ms(1);
    }
    const int32_t result = city_load_thread_result();
    city_load_thread_finish();
    return result;
}

// The zones of the sample world loaded now, by name.
bool zones_loaded(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (world_zone_find_by_name(name) == nullptr) {
            return false;
        }
    }
    return true;
}

// The sample world kmz_city (data/world/kmz_city.xtbl, which the build
// writes into the program's folder: kmz_city.wlayoutx and cache/kmz_city_0
// and _1.qpf_pc) loaded by world_load on the city-load thread, streamed
// along the grid's diagonal and unloaded again. The zone types are
// registered again with the zone hooks, over the layout build check's
// hook-less ones, on an allocator of the check's own; the stage holds the
// object world and the "city" pool the game's start-up would make.
void check_world_load(check_counter& c)
{
    static mempool io_records("world io records");
    // The types keep their names and the stage stays registered as the
    // zones' allocator: both outlive the check.
    static mempool types("world load types");
    static void* const types_memory = heap_alloc_locked(k_load_types_bytes, 16);
    static world_load_stage stage;
    heap_block io_block(k_load_io_bytes);
    if (io_block.p == nullptr || types_memory == nullptr) {
        c.report(false, "the sample world kmz_city loads (not run: no memory)");
        return;
    }
    types.init(types_memory, k_load_types_bytes, "world load types", 16, 0);
    io_records.init(io_block.p, k_load_io_bytes, "world io records", 16, 0);
    const bool io_started = io_system_start(&io_records, 256);
    const level_settings kept = *level_settings_get();
    char kept_name[LEVEL_NAME_SIZE];
    std::snprintf(kept_name, sizeof(kept_name), "%s", world_loaded_name());
    const bool staged = io_started && stage.open(k_load_city_bytes, k_names) &&
                        stage.stream_zones(&types, k_load_allocator, k_load_cpu_bytes, k_load_gpu_bytes);
    if (!staged) {
        c.report(false, "the sample world kmz_city loads (not run: types, reader or object world not set up)");
    } else {
        level_settings request;
        level_settings_clear(&request);
        level_settings_set_world(&request, k_city_world);
        level_settings_publish(&request);
        const int32_t held = zone_neighbour_held();
        const uint32_t collision_before = count_static_collision();
        const bool loaded = load_on_city_thread() == CITY_LOAD_DONE && loaded_zones()->world_loaded;
        report_text(c, loaded && city_zone_count() > 1 && stage.world()->object_count() > 0,
                    "%s loads on the city-load thread: %u zones, %u objects created, %u static collision instances",
                    k_city_world, city_zone_count(), stage.world()->object_count(),
                    count_static_collision() - collision_before);
        // Along the grid's diagonal: the zones and quarters around the focus
        // come in, those two cells behind go.
        const bool corner = loaded && world_zone_focus_on_cell(0, 0) &&
                            zones_loaded({"0000", "0000h0", "0100", "0001"}) && !zones_loaded({"0202"});
        const uint32_t at_corner = city_zone_count();
        const bool middle = corner && world_zone_focus_on_cell(1, 1) && zones_loaded({"0101", "0101h3", "0000"});
        const bool far = middle && world_zone_focus_on_cell(2, 2) && zones_loaded({"0202", "0202h0"}) &&
                         !zones_loaded({"0000"}) && !zones_loaded({"0000h0"});
        report_text(c, far, "the streamer walks the grid from 0000 (%u zones) across 0101 to 0202 (%u zones)",
                    at_corner, city_zone_count());
        world_layout_unload();
        report_text(c,
                    loaded && city_zone_count() == 0 && zone_neighbour_held() == held &&
                        count_static_collision() == collision_before && water_volume_count() == 0,
                    "%s unloaded: %u zones left, every neighbour counter back (%d held), %u static collision "
                    "instances, %d water volumes",
                    k_city_world, city_zone_count(), zone_neighbour_held() - held,
                    count_static_collision() - collision_before, water_volume_count());
    }
    stage.close();
    level_settings_publish(&kept);
    world_loaded_name_set(kept_name);
    if (io_started) {
        io_system_stop();
    }
}

}  // namespace

// The world load's request: a level named with a folder and an extension
// gives its script name; a world name that would leave the content root is
// refused before anything is loaded. The request and the current world name
// are put back afterwards.
void check_world_request(check_counter& c)
{
    const level_settings kept = *level_settings_get();
    char kept_name[LEVEL_NAME_SIZE];
    std::snprintf(kept_name, sizeof(kept_name), "%s", world_loaded_name());
    level_settings request;
    level_settings_clear(&request);
    level_settings_set_world(&request, "levels/kmz_test.xtbl");
    report_text(c, std::strcmp(request.script_name, "levels/kmz_test") == 0,
                "a load request for levels/kmz_test.xtbl names the level script %s", request.script_name);
    level_settings_clear(&request);
    level_settings_set_world(&request, "../kmz_city");
    level_settings_publish(&request);
    const bool refused = !world_load();
    report_text(c, refused && !loaded_zones()->world_loaded, "the world load refuses the world name %s",
                request.world_name);
    level_settings_publish(&kept);
    world_loaded_name_set(kept_name);
}

void check_world(check_counter& c)
{
    check_world_request(c);
    check_layout(c);
    check_layout_build(c);
    check_texture_streaming(c);
    check_world_load(c);
    std::vector<uint8_t> storage;
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    if (!read_blob(storage, &bytes, &size)) {
        c.report(false, "blob3.fbow read from the program's folder");
        c.report(false, "the sample blob's objects made in a world (not run: no blob)");
        return;
    }
    world_blob_header* const blob = world_blob_fixup(bytes, 0, size, size);
    report_text(c, blob != nullptr && world_blob_record_count(blob) == 4, "blob3.fbow fixed up: %u records",
                blob != nullptr ? world_blob_record_count(blob) : 0);
    if (blob == nullptr) {
        c.report(false, "the sample blob's objects made in a world (not run: the blob was refused)");
        return;
    }
    const uint64_t world_bytes = world_memory_required(OBJECT_TYPE_COUNT, k_names);
    heap_block pool_block(world_bytes);
    heap_block temp_block(k_temp_bytes);
    if (object_types_registered() != OBJECT_TYPE_COUNT || pool_block.p == nullptr || temp_block.p == nullptr) {
        c.report(false, "a world of the game's object classes set up (no memory or classes missing)");
        return;
    }
    mempool pool;
    mempool temp;
    pool.init(pool_block.p, world_bytes, "objects", 4, 0);
    temp.init(temp_block.p, k_temp_bytes, "object temp", 8, 0);
    ebn_world* const previous = world_get_current();
    {
        ebn_world world;
        const bool set_up = world.init(&pool, &temp, OBJECT_TYPE_COUNT, k_names);
        report_text(c, set_up, "a world of the %u object classes set up in %llu bytes", OBJECT_TYPE_COUNT,
                    static_cast<unsigned long long>(world_bytes));
        if (set_up) {
            world.open("selfcheck");
            world_set_current(&world);
            check_objects(c, blob, world);
            world.close();
        }
        // The pools live in the world's block: torn down before it goes.
        object_types_teardown_pools();
    }
    world_set_current(previous);
}
