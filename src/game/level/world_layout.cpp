#include "game/level/world_layout.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/gamewide/game_state.h"
#include "game/gamewide/packfile_table.h"
#include "game/level/world_streamer.h"
#include "lib/gamelib/world/texture_streamer.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/stream2/stream2_queue.h"
#include "lib/jolib/util/time/time_source.h"

namespace {

world_grid_settings g_grid;
vector3 g_focus{0.0f, 0.0f, 0.0f};
const char* g_zone_names[WORLD_ZONE_NAME_LIST_MAX];
uint32_t g_zone_name_count = 0;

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
        stream2_process_queue(true, false);
        time_source_sleep_ms(1);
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
