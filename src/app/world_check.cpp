// The world section of the self-check: the sample blob is loaded the way a
// vehicle's or a zone's attachments are (world_create_child_objects), into a
// world of its own over a pool sized by world_memory_required.
#include "app/world_check.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/level/world_layout.h"
#include "game/objects/object_handle.h"
#include "game/objects/object_types.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/gamelib/world/world_blob.h"
#include "lib/gamelib/world/world_memory.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

constexpr const char* k_blob_file = "blob3.fbow";
constexpr const char* k_layout_file = "grid3.wlayoutx";
constexpr uint32_t k_names = 2999;
constexpr uint64_t k_temp_bytes = 2 * 1024 * 1024;
// The sample is a few hundred bytes; anything far larger is not it.
constexpr uint64_t k_world_max_file = 1u << 20;
// What data/world/blob3.xtbl holds.
constexpr object_handle k_car = 0x0000000100000001ull;
constexpr object_handle k_nav = 0x0000000100000002ull;
constexpr object_handle k_cover = 0x0000000100000003ull;
constexpr object_handle k_unknown = 0x0000000100000004ull;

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

}  // namespace

void check_world(check_counter& c)
{
    check_layout(c);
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
