#include "game/level/world_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/effects/cubemap_containers.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/packfile_table.h"
#include "game/level/city_zone.h"
#include "game/level/loaded_zones.h"
#include "game/level/world_streamer.h"
#include "game/level/world_zone_layout_build_shared.h"
#include "game/level/zone_files.h"
#include "lib/gamelib/world/texture_streamer.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_queue.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/allocator.h"

namespace {

world_grid_settings g_grid;
vector3 g_focus{0.0f, 0.0f, 0.0f};
const char* g_zone_names[WORLD_ZONE_NAME_LIST_MAX];
uint32_t g_zone_name_count = 0;
bool g_reduced_detail = false;

// The texture streamer's limits for a world.
constexpr uint32_t k_streamed_textures = 3000;
constexpr uint64_t k_texture_budget = 199229440;  // 190 MiB
// Asset classes of a zone's files.
constexpr uint8_t k_class_zone_fast = 29;
constexpr uint8_t k_class_zone_slow = 30;
constexpr uint8_t k_class_buffer = 39;

// Ids of a layer: 13 bits of table and entry.
constexpr int64_t k_layer_ids = 8192;

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Whether the table reader's integer syntax (xml_table.h) reads the text
// without wrapping into an int32.
bool int_text_fits(const char* text)
{
    if (text == nullptr) {
        return true;
    }
    const bool negative = *text == '-';
    const char* p = text + (negative ? 1 : 0);
    const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    uint64_t value = 0;
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    for (p += hex ? 2 : 0; hex ? hex_digit(*p) >= 0 : (*p >= '0' && *p <= '9'); ++p) {
        value = value * (hex ? 16u : 10u) + static_cast<uint64_t>(hex_digit(*p));
        if (value > limit) {
            return false;
        }
    }
    return true;
}

bool read_table(const xml_element* table, world_grid_settings* out)
{
    if (table == nullptr) {
        return false;
    }
    if (!int_text_fits(xml_table_get_text(table, WORLD_LAYOUT_KEYS[4])) ||
        !int_text_fits(xml_table_get_text(table, WORLD_LAYOUT_KEYS[5]))) {
        return false;
    }
    world_grid_settings s;
    float* const floats[] = {&s.zone_width, &s.zone_height, &s.trigger_grow_x, &s.trigger_grow_z, nullptr,
                             nullptr,       &s.max_city_x,  &s.max_city_y,     &s.max_city_z};
    for (int i = 0; i < 9; ++i) {
        if (floats[i] != nullptr) {
            xml_table_read_float(floats[i], table, WORLD_LAYOUT_KEYS[i]);
        }
    }
    xml_table_read_int(&s.num_zones_x, table, WORLD_LAYOUT_KEYS[4]);
    xml_table_read_int(&s.num_zones_z, table, WORLD_LAYOUT_KEYS[5]);
    world_grid_derive(&s);
    *out = s;
    return true;
}

// The world's name (64 characters with the terminator, as the streamer
// keeps it) is checked before any path is built from it.
constexpr size_t k_world_name_size = 64;

bool world_name_ok(const char* world)
{
    return world != nullptr && cfile_is_content_name(world) && std::strlen(world) < k_world_name_size;
}

bool single_zone_packfile_exists(const char* world)
{
    char name[k_world_name_size + 8];
    const int written = std::snprintf(name, sizeof(name), "%s~dflt", world);
    return written > 0 && static_cast<size_t>(written) < sizeof(name) && packfile_table_exists(name);
}

// Mounts the level's packfile from the cache folder, on the temporary stack
// that the unload pops; a missing one is reported and the load goes on.
void mount_level_packfile(const char* name, const char* container_list, v_allocator* allocator)
{
    if (!packfile_table_mount_named(name, nullptr, true, nullptr, nullptr)) {
        debug_warning(false, "always_on", "World layout: the packfile %s is missing\n", name);
        return;
    }
    if (container_list != nullptr && !cubemap_container_set_assemble(container_list, allocator)) {
        debug_warning(false, "always_on", "World layout: the container list %s is missing\n", container_list);
    }
}

// Reads the layout file when there is one; otherwise the defaults, one cell
// of the whole city for a single-zone world.
bool layout_settings(const char* world, world_grid_settings* out)
{
    char path[WORLD_LAYOUT_PATH_SIZE];
    const int written = std::snprintf(path, sizeof(path), "%s.wlayoutx", world);
    if (written <= 0 || static_cast<size_t>(written) >= sizeof(path)) {
        debug_error(false, "always_on", "World layout: the path of %s does not fit\n", world);
        return false;
    }
    world_grid_settings s;
    if (cfile_exists(path)) {
        const char* why = nullptr;
        if (!world_layout_read(path, &s)) {
            debug_error(false, "always_on", "World layout: %s is not a layout table\n", path);
            return false;
        }
        if (!world_layout_valid(s, &why)) {
            debug_error(false, "always_on", "World layout: %s cannot be streamed (%s)\n", path, why);
            return false;
        }
    } else if (single_zone_packfile_exists(world)) {
        s.zone_width = 2.0f * s.max_city_x;
        s.zone_height = 2.0f * s.max_city_z;
        s.num_zones_x = 1;
        s.num_zones_z = 1;
    }
    world_grid_derive(&s);
    *out = s;
    return true;
}

bool zone_list_container_type(uint8_t type)
{
    return type == 27 || type == 29 || type == 31 || type == 32 || type == 33 || type == 34;
}

// Copies the name into the allocator.
const char* keep_name(const char* name, v_allocator* allocator)
{
    const size_t length = std::strlen(name) + 1;
    auto* const copy = static_cast<char*>(allocator->alloc(length, 1));
    if (copy != nullptr) {
        std::memcpy(copy, name, length);
    }
    return copy;
}

bool size_ok(float v)
{
    return std::isfinite(v) && v > 0.0f;
}

}  // namespace

bool world_layout_read(const char* path, world_grid_settings* out)
{
    const bool ok = read_table(xml_table_parse(path, nullptr), out);
    xml_table_release(nullptr);
    return ok;
}

bool world_layout_read_from_memory(char* text, size_t length, world_grid_settings* out)
{
    const bool ok = read_table(xml_table_parse_from_memory(text, length, nullptr), out);
    xml_table_release(nullptr);
    return ok;
}

bool world_layout_valid(const world_grid_settings& s, const char** why)
{
    const char* refused = nullptr;
    const float sizes[] = {s.zone_width, s.zone_height, s.max_city_x, s.max_city_y, s.max_city_z};
    const int size_keys[] = {0, 1, 6, 7, 8};
    for (int i = 0; i < 5 && refused == nullptr; ++i) {
        if (!size_ok(sizes[i])) {
            refused = WORLD_LAYOUT_KEYS[size_keys[i]];
        }
    }
    if (refused == nullptr && s.num_zones_x < 1) {
        refused = WORLD_LAYOUT_KEYS[4];
    }
    if (refused == nullptr && s.num_zones_z < 1) {
        refused = WORLD_LAYOUT_KEYS[5];
    }
    // The quarter layer has four cells per zone; its ids must fit a layer.
    if (refused == nullptr && 4 * static_cast<int64_t>(s.num_zones_x) * s.num_zones_z > k_layer_ids) {
        refused = "num_zones_x * num_zones_z";
    }
    if (why != nullptr) {
        *why = refused;
    }
    return refused == nullptr;
}

const world_grid_settings& world_grid()
{
    return g_grid;
}

void world_grid_derive(world_grid_settings* s)
{
    s->half_width = s->zone_width / 2.0f;
    s->half_depth = s->zone_height / 2.0f;
    s->brick_width = s->half_width - 0.5f + s->zone_width;
    s->brick_depth = 2.0f * s->zone_height - 0.5f;
    s->brick_height = 2.0f * s->max_city_y;
}

void world_grid_set(const world_grid_settings& settings)
{
    g_grid = settings;
    world_grid_derive(&g_grid);
}

void world_grid_reset()
{
    world_grid_set(world_grid_settings{});
}

bool world_is_single_zone(const char* world)
{
    return world_name_ok(world) && single_zone_packfile_exists(world);
}

bool world_packfile_exists(const char* world)
{
    return world_name_ok(world) && (packfile_table_exists(world) || single_zone_packfile_exists(world));
}

void world_zone_set_focus(const vector3& focus)
{
    g_focus = focus;
}

vector3 world_zone_focus()
{
    return g_focus;
}

bool world_layout_load(const char* world, v_allocator* temp_allocator, v_allocator* global_allocator)
{
    if (!world_name_ok(world) || temp_allocator == nullptr || global_allocator == nullptr) {
        debug_error(false, "always_on", "World layout: refused the world name\n");
        return false;
    }
    world_grid_settings settings;
    if (!layout_settings(world, &settings)) {
        return false;
    }
    world_grid_set(settings);
    const bool high_detail = streaming_detail_is_high();
    g_reduced_detail = !high_detail;
    mount_level_packfile("high_mips_0", nullptr, global_allocator);
    if (high_detail) {
        mount_level_packfile("high_mips_1", nullptr, global_allocator);
    }
    mount_level_packfile("cubemaps_0", "cubemap_0_containers", global_allocator);
    if (high_detail) {
        mount_level_packfile("cubemaps_1", "cubemap_1_containers", global_allocator);
    }
    auto* const containers = static_cast<stream2_container**>(
        temp_allocator->alloc(sizeof(stream2_container*) * WORLD_LAYOUT_CONTAINERS_MAX, alignof(stream2_container*)));
    if (containers == nullptr) {
        debug_error(false, "always_on", "World layout: no room for the container list of %s\n", world);
        return false;
    }
    world_zone_locks_reset();
    uint32_t listed = 0;
    if (!zone_layout_build(world, temp_allocator, global_allocator, 0, containers, WORLD_LAYOUT_CONTAINERS_MAX, &listed,
                           true, "", high_detail)) {
        return false;
    }
    texture_streamer_init(k_streamed_textures, k_texture_budget, global_allocator);
    world_zone_names_collect(world, containers, std::min(listed, WORLD_LAYOUT_CONTAINERS_MAX), global_allocator);
    return true;
}

void world_layout_unload()
{
    loaded_zone_lists* const lists = loaded_zones();
    lists->world_tearing_down = true;
    texture_streamer_release_all();
    world_streamer_clear(world_streamer_get());
    stream2_allocator_reset_pool(stream2_allocator_from_index(WORLD_STREAM_ALLOCATOR));
    packfile_table_unmount_temporary();
    lists->world_loaded = false;
    lists->world_tearing_down = false;
}

bool world_layout_reduced_detail()
{
    return g_reduced_detail;
}

uint32_t world_zone_names_collect(const char* world, stream2_container* const* containers, uint32_t count,
                                  v_allocator* allocator)
{
    world_zone_names_clear();
    uint32_t dropped = 0;
    for (uint32_t i = 0; containers != nullptr && i < count; ++i) {
        const stream2_container* const c = containers[i];
        if (c == nullptr || c->type == nullptr || !zone_list_container_type(c->type->id) || c->prims == nullptr) {
            continue;
        }
        const char* zone_file = nullptr;
        for (int32_t p = 0; p < c->prim_count; ++p) {
            const stream2_prim* const prim = stream2_container_prim(c, p);
            if (prim == nullptr || prim->name == nullptr) {
                continue;
            }
            if (prim->prim_type == k_class_zone_fast || prim->prim_type == k_class_zone_slow) {
                zone_file = prim->name;
                continue;
            }
            char name[CITY_ZONE_NAME_SIZE];
            if (prim->prim_type != k_class_buffer ||
                !zone_file_name_to_zone_name(zone_file, name, sizeof(name), false)) {
                continue;
            }
            if (g_zone_name_count >= WORLD_ZONE_NAME_LIST_MAX) {
                ++dropped;
                continue;
            }
            const char* const kept = keep_name(name, allocator);
            if (kept != nullptr) {
                world_zone_names_add(kept);
            }
        }
    }
    if (dropped > 0) {
        debug_warning(false, "always_on", "World layout: %s has %u zones beyond the list of %u\n",
                      world != nullptr ? world : "", dropped, WORLD_ZONE_NAME_LIST_MAX);
    }
    return g_zone_name_count;
}

bool world_zone_stream_start()
{
    world_streamer* const streamer = world_streamer_get();
    if (!world_streamer_load_always(streamer)) {
        return false;
    }
    world_streamer_step(streamer, vector3{0.0f, 0.0f, 0.0f}, 1);
    world_streamer_step(streamer, vector3{0.0f, 0.0f, 0.0f}, 2);
    return true;
}

bool world_zone_container_request(stream2_container* container)
{
    return stream2_container_request(container);
}

void world_zone_container_release(stream2_container* container)
{
    stream2_container_release(container);
}

bool world_zone_stream_step()
{
    world_streamer_step(world_streamer_get(), g_focus, -1);
    texture_streamer_update();
    return !stream2_is_busy();
}

bool world_zone_stream_until_idle()
{
    for (;;) {
        if (world_zone_stream_step()) {
            return true;
        }
        if (game_quit_requested()) {
            return false;
        }
        world_streamer_pump_queue();
    }
}

bool world_zone_streaming_settled()
{
    return world_streamer_settled(world_streamer_get());
}

bool world_zone_names_add(const char* name)
{
    if (name == nullptr || g_zone_name_count >= WORLD_ZONE_NAME_LIST_MAX) {
        return false;
    }
    g_zone_names[g_zone_name_count++] = name;
    return true;
}

void world_zone_names_clear()
{
    g_zone_name_count = 0;
}

uint32_t world_zone_name_count()
{
    return g_zone_name_count;
}

const char* world_zone_name_at(uint32_t index)
{
    return index < g_zone_name_count ? g_zone_names[index] : nullptr;
}
