#include "game/level/world_zones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "game/gamewide/tunables.h"
#include "game/level/city_zone.h"
#include "game/level/world_layout.h"
#include "game/level/world_streamer.h"
#include "game/objects/interior_volume.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_queue.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "lib/jolib/util/strings/string_util.h"

namespace {

// Largest value a grid coordinate may reach before the conversion to an
// integer: far beyond any world, well inside the integer's range.
constexpr float GRID_COORDINATE_LIMIT = 1.0e9f;
// The ids of a layer hold 13 bits of index.
constexpr int64_t LAYER_INDEX_COUNT = 8192;
// Zones a layer lists at a point for the queries of layers 0-4.
constexpr uint32_t POINT_LIST_CAPACITY[5] = {1, 1, 7, 7, 4};
constexpr uint32_t TRIGGER_LIST_CAPACITY = 7;
// What the pause map's box adds around each grid zone.
constexpr float PAUSE_MAP_MARGIN_X = 160.0f;
constexpr float PAUSE_MAP_MARGIN_Z = 116.0f;
constexpr float FLOAT_MAX = 3.4028235e38f;

// The pause map's rectangle in world units; data/tables/tweak_table.xtbl
// sets it.
int32_t City_pause_map_min_x = 0;
int32_t City_pause_map_min_z = 0;
int32_t City_pause_map_max_x = 0;
int32_t City_pause_map_max_z = 0;
tweak_var g_pause_min_x_var;
tweak_var g_pause_min_z_var;
tweak_var g_pause_max_x_var;
tweak_var g_pause_max_z_var;
[[maybe_unused]] const bool g_tunables_registered =
    (tweak_register_int(&g_pause_min_x_var, "City_pause_map_min_x", &City_pause_map_min_x),
     tweak_register_int(&g_pause_min_z_var, "City_pause_map_min_z", &City_pause_map_min_z),
     tweak_register_int(&g_pause_max_x_var, "City_pause_map_max_x", &City_pause_map_max_x),
     tweak_register_int(&g_pause_max_z_var, "City_pause_map_max_z", &City_pause_map_max_z), true);

// Zone id -> the interior volume that defines it: 119 slots, 8-bit chains.
using trigger_table = data_hash_table<uint32_t, interior_volume*, uint_hash, WORLD_TRIGGER_ZONE_SLOTS, uint8_t>;

trigger_table& triggers()
{
    static trigger_table table;
    return table;
}

int32_t g_query_locks[WORLD_ZONE_LAYERS] = {};
int32_t g_stream_locks[WORLD_ZONE_LAYERS] = {};

bool world_zones_is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool four_digits(const char* name)
{
    return world_zones_is_digit(name[0]) && world_zones_is_digit(name[1]) && world_zones_is_digit(name[2]) &&
           world_zones_is_digit(name[3]);
}

int32_t two_digits(const char* at)
{
    return (at[0] - '0') * 10 + (at[1] - '0');
}

char world_zones_fold(char c)
{
    return static_cast<char>(hash_fold_byte(static_cast<uint8_t>(c)));
}

// The first occurrence of `part` in `text`, ignoring case; null when none.
const char* find_nocase(const char* text, const char* part)
{
    const size_t n = std::strlen(part);
    for (const char* p = text; *p != '\0'; ++p) {
        size_t i = 0;
        while (i < n && p[i] != '\0' && world_zones_fold(p[i]) == world_zones_fold(part[i])) {
            ++i;
        }
        if (i == n) {
            return p;
        }
    }
    return nullptr;
}

void copy_cut(char* out, uint32_t length, const char* from, size_t count)
{
    if (length == 0) {
        return;
    }
    const size_t n = count < length - 1 ? count : length - 1;
    std::memcpy(out, from, n);
    out[n] = '\0';
}

/// The grid values the id rules use, and whether the ids can name the grid
/// at all: cells of a finite size above 0, at least one column and row, no
/// more cells than a layer has indices.
struct grid_view {
    float w;
    float d;
    float half_width;
    float half_depth;
    int64_t columns;
    int64_t rows;
    int64_t hx;
    int64_t hz;

    explicit grid_view(const world_grid_settings& g)
        : w(g.zone_width),
          d(g.zone_height),
          half_width(g.half_width),
          half_depth(g.half_depth),
          columns(g.num_zones_x),
          rows(g.num_zones_z),
          hx(columns == 1 ? 0 : columns / 2 + 1),
          hz(rows == 1 ? 0 : rows / 2 + 1)
    {
    }
    bool cells_valid() const
    {
        return std::isfinite(w) && std::isfinite(d) && w > 0.0f && d > 0.0f && columns >= 1 && rows >= 1;
    }
    // Layer 3 names C x R cells, layer 4 four times as many.
    bool names_bricks() const { return cells_valid() && columns * rows <= LAYER_INDEX_COUNT; }
    bool names_quarters() const { return cells_valid() && 4 * columns * rows <= LAYER_INDEX_COUNT; }
};

// trunc(value) when it is a number of reasonable size.
bool truncate(float value, int64_t* out)
{
    if (!std::isfinite(value) || std::fabs(value) > GRID_COORDINATE_LIMIT) {
        return false;
    }
    *out = static_cast<int64_t>(value);
    return true;
}

world_cell_id grid_id(int64_t column, int64_t row, world_cell_id base, int64_t stride)
{
    return static_cast<world_cell_id>(base | ((column + stride * row) & WORLD_ZONE_INDEX_MASK));
}

stream_layer_base* layer_of(uint32_t layer)
{
    return world_streamer_layer(world_streamer_get(), layer);
}

// The first zone of trigger layer `layer` (its stream layer, null before a
// layout build) at the point whose volume holds it; only the first listed
// for layer 1.
world_cell_id trigger_zone_at(stream_layer_base* trigger_layer, uint32_t layer, const vector3& point)
{
    if (trigger_layer == nullptr) {
        return WORLD_ZONE_INVALID;
    }
    world_cell_id ids[TRIGGER_LIST_CAPACITY];
    const uint32_t listed = trigger_layer->gather(point, ids, TRIGGER_LIST_CAPACITY);
    const uint32_t n = listed < TRIGGER_LIST_CAPACITY ? listed : TRIGGER_LIST_CAPACITY;
    for (uint32_t i = 0; i < n && (layer != 1 || i == 0); ++i) {
        if (world_zone_layer(ids[i]) == layer &&
            interior_volume_contains_point(world_trigger_zone_volume(ids[i]), point)) {
            return ids[i];
        }
    }
    return WORLD_ZONE_INVALID;
}

bool entry_loaded(world_cell_id id)
{
    const stream2_container* const container =
        stream_entry_current_container(world_streamer_entry(world_streamer_get(), id));
    return container != nullptr && stream2_container_get_status(container) == STREAM2_STATUS_LOADED;
}

void change(int32_t* counters, uint32_t layer, bool on)
{
    if (layer < WORLD_ZONE_LAYERS) {
        counters[layer] += on ? 1 : -1;
    }
}

stream_id_list* requests_of(uint32_t layer)
{
    stream_layer_base* const l = layer_of(layer);
    return l != nullptr ? &l->requested : nullptr;
}

bool layer1_has_requests()
{
    const stream_id_list* const list = requests_of(1);
    return list != nullptr && list->count != 0;
}

void clear_requests(uint32_t layer)
{
    if (stream_id_list* const list = requests_of(layer)) {
        list->count = 0;
    }
}

// The id the streamer's name table holds for the name, or invalid.
world_cell_id table_id(const char* name)
{
    const world_cell_id* const id = world_streamer_get()->cell_ids.find_data(name);
    return id != nullptr ? *id : WORLD_ZONE_INVALID;
}

}  // namespace

// ---- name tests ----

bool is_grid_zone_name(const char* name)
{
    if (name == nullptr || std::strlen(name) < 4 || !four_digits(name)) {
        return false;
    }
    if (name[4] == '\0') {
        return true;
    }
    const char fifth = world_zones_fold(name[4]);
    return fifth == '!' || fifth == '$' || fifth == '^' || fifth == '`' || fifth == '~';
}

bool zone_name_is_al(const char* name)
{
    const char* const tilde = name != nullptr ? std::strchr(name, '~') : nullptr;
    return tilde != nullptr && string_equal_nocase(tilde, "~al");
}

bool zone_name_is_awld(const char* name)
{
    return name != nullptr && string_equal_nocase(name, "awld");
}

bool zone_name_is_dflt(const char* name)
{
    return name != nullptr && string_equal_nocase(name, "dflt");
}

bool world_zone_split_name(const char* name, char* out, uint32_t length)
{
    if (name == nullptr) {
        copy_cut(out, length, "", 0);
        return false;
    }
    const char* mark = std::strchr(name, '^');
    if (mark == nullptr) {
        mark = std::strchr(name, '~');
    }
    if (mark == nullptr) {
        copy_cut(out, length, name, std::strlen(name));
        return true;
    }
    copy_cut(out, length, name, static_cast<size_t>(mark - name) + 1);
    return false;
}

bool world_zone_strip_quarter_suffix(const char* name, char* out, uint32_t length)
{
    const char* const caret = name != nullptr ? std::strchr(name, '^') : nullptr;
    if (caret == nullptr) {
        copy_cut(out, length, "", 0);
        return false;
    }
    const char* const rest = caret + 1;
    size_t n = std::strlen(rest);
    if (n > 2 && rest[n - 2] == 'h' && rest[n - 1] >= '0' && rest[n - 1] <= '3') {
        n -= 2;
    }
    copy_cut(out, length, rest, n);
    return true;
}

// ---- ids of points and names ----

world_cell_id world_zone_from_point(vector3 point, bool grid_only)
{
    if (!grid_only) {
        const world_streamer* const streamer = world_streamer_get();
        for (const uint32_t layer : {1u, 2u}) {
            const world_cell_id trigger = trigger_zone_at(world_streamer_layer(streamer, layer), layer, point);
            if (trigger != WORLD_ZONE_INVALID) {
                return trigger;
            }
        }
    }
    const grid_view g(world_grid());
    if (!g.names_bricks()) {
        return WORLD_ZONE_INVALID;
    }
    float x = g.w * static_cast<float>(g.hx) + g.w / 2.0f + point.x;
    const float z = point.z - (g.d * static_cast<float>(g.hz) + g.d / 2.0f - static_cast<float>(g.rows) * g.d);
    int64_t row_steps = 0;
    if (!truncate(z / g.d, &row_steps)) {
        return WORLD_ZONE_INVALID;
    }
    const int64_t row = g.rows - row_steps - 1;
    if (row < 0 || row >= g.rows) {
        return WORLD_ZONE_INVALID;
    }
    // Rows alternate by half a cell, like courses of bricks.
    if (g.columns >= 2 && row % 2 == 0) {
        x -= g.half_width;
    }
    int64_t column = 0;
    if (!truncate(x / g.w, &column) || column < 0 || column >= g.columns) {
        return WORLD_ZONE_INVALID;
    }
    return grid_id(column, row, WORLD_ZONE_GRID_BASE, g.columns);
}

world_cell_id world_zone_id_from_name(const char* name)
{
    if (name == nullptr) {
        return WORLD_ZONE_INVALID;
    }
    if (zone_name_is_awld(name)) {
        return WORLD_ZONE_AWLD;
    }
    if (zone_name_is_dflt(name)) {
        return WORLD_ZONE_GRID_BASE;
    }
    const size_t length = std::strlen(name);
    const bool al = find_nocase(name, "~al") != nullptr;
    const grid_view g(world_grid());
    if (length > 3 && four_digits(name)) {
        const int64_t column = two_digits(name);
        const int64_t row = two_digits(name + 2);
        if (al) {
            return g.names_bricks() ? grid_id(column, row, 0, g.columns) : WORLD_ZONE_INVALID;
        }
        if (name[4] == 'h') {
            return g.names_quarters() ? grid_id(column, row, WORLD_ZONE_QUARTER_BASE, 2 * g.columns)
                                      : WORLD_ZONE_INVALID;
        }
        return g.names_bricks() ? grid_id(column, row, WORLD_ZONE_GRID_BASE, g.columns) : WORLD_ZONE_INVALID;
    }
    // The name less a trailing "~al".
    const bool cut = al && length >= 3 && string_equal_nocase(name + length - 3, "~al");
    const size_t key_length = cut ? length - 3 : length;
    if (key_length > WORLD_ZONE_NAME_MAX) {
        return WORLD_ZONE_INVALID;
    }
    char key[WORLD_ZONE_NAME_MAX + 1];
    std::memcpy(key, name, key_length);
    key[key_length] = '\0';
    if (al && zone_name_is_dflt(key)) {
        return 0;
    }
    const world_cell_id id = table_id(key);
    if (id == WORLD_ZONE_INVALID || !al) {
        return id;
    }
    // The always-loaded twin of a trigger zone: its index past the bricks'.
    const uint32_t squares = static_cast<uint32_t>(g.columns * g.columns);
    uint32_t offset = 0;
    switch (world_zone_layer(id)) {
        case 1:
            offset = squares;
            break;
        case 2:
            offset = 2 * squares;
            break;
        case 5:
            offset = 3 * squares;
            break;
        default:
            break;
    }
    return static_cast<world_cell_id>(((id & WORLD_ZONE_INDEX_MASK) + offset) & WORLD_ZONE_INDEX_MASK);
}

const char* world_zone_get_name(world_cell_id id)
{
    if (id == WORLD_ZONE_INVALID) {
        return nullptr;
    }
    if (id == WORLD_ZONE_AWLD) {
        return "awld";
    }
    if (world_zone_is_always_loaded(id)) {
        const city_zone* const zone = world_zone_find_by_id(id);
        return zone != nullptr ? zone->name : nullptr;
    }
    return stream_entry_name(world_streamer_entry(world_streamer_get(), id));
}

// ---- loaded state ----

bool world_zone_is_loaded(world_cell_id id)
{
    if (id == WORLD_ZONE_INVALID) {
        return false;
    }
    if (id == WORLD_ZONE_OUTSIDE) {
        return world_zone_find_by_id(id) != nullptr;
    }
    return zone_id_is_global(id) || entry_loaded(id);
}

bool world_streamed_zone_is_loaded(world_cell_id id)
{
    return !zone_id_is_global(id) && world_zone_is_loaded(id);
}

// ---- areas ----

bool world_zone_contains_point(vector3 point, world_cell_id id)
{
    const uint32_t layer = world_zone_layer(id);
    if (id == WORLD_ZONE_INVALID || id == WORLD_ZONE_OUTSIDE || layer == 0 || layer == 4) {
        return false;
    }
    if (layer == 1 || layer == 2) {
        return interior_volume_contains_point(world_trigger_zone_volume(id), point);
    }
    vector3 min{0.0f, 0.0f, 0.0f};
    vector3 max{0.0f, 0.0f, 0.0f};
    const stream_layer_base* const stream_layer = layer_of(layer);
    const stream_layer_entry* const entry = stream_layer != nullptr ? stream_layer->entry_of(id) : nullptr;
    if (entry != nullptr) {
        stream_layer->entry_bounds(&min, &max, entry);
    }
    return point.x >= min.x && point.x <= max.x && point.z >= min.z && point.z <= max.z && point.y >= min.y - 0.025f;
}

void world_zone_cell_bounds(int32_t column, int32_t row, vector3* min, vector3* max)
{
    const world_grid_settings& settings = world_grid();
    const grid_view g(settings);
    // The grid rule shifts even rows only when there are two columns or
    // more; its inverse does the same, so a one-cell world's box is centred.
    const bool shifted = g.columns >= 2 && row % 2 == 0;
    min->x = static_cast<float>(column) * g.w - static_cast<float>(g.hx) * g.w - g.half_width +
             (shifted ? g.half_width : 0.0f);
    max->x = min->x + g.w;
    max->z = static_cast<float>(g.hz) * g.d + g.half_depth - static_cast<float>(row) * g.d;
    min->z = max->z - g.d;
    min->y = -settings.max_city_y;
    max->y = settings.max_city_y;
}

bool world_zone_name_bounds(const char* name, vector3* min, vector3* max)
{
    if (name == nullptr || std::strlen(name) < 4 || !four_digits(name)) {
        const world_grid_settings& g = world_grid();
        *min = vector3{-g.max_city_x, -g.max_city_y, -g.max_city_z};
        *max = vector3{g.max_city_x, g.max_city_y, g.max_city_z};
        return false;
    }
    world_zone_cell_bounds(two_digits(name), two_digits(name + 2), min, max);
    return true;
}

void world_zone_grid_names_bounds(vector3* min, vector3* max)
{
    *min = vector3{FLOAT_MAX, FLOAT_MAX, FLOAT_MAX};
    *max = vector3{-FLOAT_MAX, -FLOAT_MAX, -FLOAT_MAX};
    const auto min_x = static_cast<float>(City_pause_map_min_x);
    const auto min_z = static_cast<float>(City_pause_map_min_z);
    const auto max_x = static_cast<float>(City_pause_map_max_x);
    const auto max_z = static_cast<float>(City_pause_map_max_z);
    for (uint32_t i = 0; i < world_zone_name_count(); ++i) {
        const char* const name = world_zone_name_at(i);
        if (!is_grid_zone_name(name)) {
            continue;
        }
        vector3 cell_min{};
        vector3 cell_max{};
        world_zone_name_bounds(name, &cell_min, &cell_max);
        if (cell_min.x > max_x || cell_min.z > max_z || min_x > cell_max.x || min_z > cell_max.z) {
            continue;  // wholly outside the pause map
        }
        min->x = std::fmin(min->x, cell_min.x - PAUSE_MAP_MARGIN_X);
        min->y = std::fmin(min->y, cell_min.y);
        min->z = std::fmin(min->z, cell_min.z - PAUSE_MAP_MARGIN_Z);
        max->x = std::fmax(max->x, cell_max.x + PAUSE_MAP_MARGIN_X);
        max->y = std::fmax(max->y, cell_max.y);
        max->z = std::fmax(max->z, cell_max.z + PAUSE_MAP_MARGIN_Z);
    }
}

bool world_zones_at_point(vector3 point, world_cell_id_list* list)
{
    for (uint32_t layer = 0; layer < std::size(POINT_LIST_CAPACITY); ++layer) {
        stream_layer_base* const stream_layer = layer_of(layer);
        if (stream_layer == nullptr) {
            continue;
        }
        world_cell_id ids[7];
        const uint32_t capacity = POINT_LIST_CAPACITY[layer];
        const uint32_t listed = stream_layer->gather(point, ids, capacity);
        for (uint32_t i = 0; i < listed && i < capacity; ++i) {
            if (list->count >= list->capacity) {
                return false;
            }
            list->ids[list->count++] = static_cast<world_cell_id>((layer << 13) | (ids[i] & WORLD_ZONE_INDEX_MASK));
        }
    }
    return true;
}

uint32_t world_active_trigger_zones_at_point(world_cell_id* out, vector3 point)
{
    uint32_t count = 0;
    for (const uint32_t layer : {1u, 2u}) {
        stream_layer_base* const trigger_layer = layer_of(layer);
        if (trigger_layer == nullptr) {
            continue;
        }
        world_cell_id ids[TRIGGER_LIST_CAPACITY];
        const uint32_t listed = trigger_layer->gather(point, ids, TRIGGER_LIST_CAPACITY);
        const uint32_t n = layer == 1 ? (listed != 0 ? 1 : 0) : std::min(listed, TRIGGER_LIST_CAPACITY);
        for (uint32_t i = 0; i < n && count < WORLD_ACTIVE_TRIGGER_ZONES_MAX; ++i) {
            if (world_zone_layer(ids[i]) == layer && interior_volume_is_active(world_trigger_zone_volume(ids[i]))) {
                out[count++] = ids[i];
            }
        }
    }
    return count;
}

// ---- trigger zones ----

void world_trigger_zone_register(interior_volume* volume)
{
    if (volume == nullptr || (volume->interior_flags & INTERIOR_VOLUME_IS_EXTENTS) == 0 ||
        !world_zone_is_trigger_zone(volume->interior_zone_id) || volume->interior_zone_id == WORLD_ZONE_INVALID) {
        return;
    }
    triggers().add_with_data(volume->interior_zone_id, volume);
}

void world_trigger_zone_unregister(interior_volume* volume)
{
    if (volume == nullptr) {
        return;
    }
    interior_volume* const* const held = triggers().find_data(volume->interior_zone_id);
    if (held != nullptr && *held == volume) {
        triggers().remove(volume->interior_zone_id);
    }
}

interior_volume* world_trigger_zone_volume(world_cell_id id)
{
    interior_volume* const* const volume = triggers().find_data(id);
    return volume != nullptr ? *volume : nullptr;
}

void world_trigger_zones_clear()
{
    triggers().clear();
}

// ---- requested zones ----

bool world_zone_request(const char* name)
{
    const char* const h = name != nullptr ? std::strrchr(name, 'h') : nullptr;
    stream_layer_base* const quarters = layer_of(4);
    if (h == nullptr || quarters == nullptr || static_cast<size_t>(h - name) > WORLD_ZONE_NAME_MAX) {
        return false;
    }
    char zone_name[WORLD_ZONE_NAME_MAX + 1];
    copy_cut(zone_name, sizeof(zone_name), name, static_cast<size_t>(h - name));
    const world_cell_id zone = table_id(zone_name);
    const stream_layer_base* const zone_layer = layer_of(world_zone_layer(zone));
    const stream_layer_entry* const entry = zone_layer != nullptr ? zone_layer->entry_of(zone) : nullptr;
    if (entry == nullptr) {
        return false;
    }
    vector3 min{};
    vector3 max{};
    zone_layer->entry_bounds(&min, &max, entry);
    const vector3 centre{(min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f, (min.z + max.z) / 2.0f};
    world_cell_id ids[4];
    const uint32_t listed = quarters->gather(centre, ids, 4);
    for (uint32_t i = 0; i < listed && i < 4; ++i) {
        const char* const container = stream_entry_name(quarters->entry_of(ids[i]));
        if (container != nullptr && string_has_prefix_nocase(container, name)) {
            quarters->requested.add(ids[i]);
            return true;
        }
    }
    return false;
}

bool world_zone_request_only(const char* name)
{
    const world_cell_id id = name != nullptr ? table_id(name) : WORLD_ZONE_INVALID;
    stream_id_list* const list = id != WORLD_ZONE_INVALID ? requests_of(world_zone_layer(id)) : nullptr;
    if (list == nullptr || (world_zone_is_layer1(id) && list->count != 0)) {
        return false;
    }
    list->add(id);
    return true;
}

bool world_zone_unrequest(const char* name)
{
    const world_cell_id id = name != nullptr ? table_id(name) : WORLD_ZONE_INVALID;
    if (id == WORLD_ZONE_INVALID) {
        return false;
    }
    if (stream_id_list* const list = requests_of(world_zone_layer(id))) {
        list->remove(id);
    }
    return true;
}

void world_zone_request_list(const world_cell_id* ids, uint32_t count)
{
    if (ids == nullptr || count < 1 || count > 8) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t layer = world_zone_layer(ids[i]);
        if (layer == 6 || layer == 7 || (layer == 1 && layer1_has_requests())) {
            return;
        }
        if (layer == 0 || layer == 4) {
            continue;
        }
        if (stream_id_list* const list = requests_of(layer)) {
            list->add(ids[i]);
        }
    }
}

void world_zone_clear_requests_layer1()
{
    clear_requests(1);
}

void world_zone_clear_requests_layer4()
{
    clear_requests(4);
}

void world_zone_clear_requests_layers23()
{
    clear_requests(2);
    clear_requests(3);
}

// ---- locks ----

void world_zone_set_query_lock(uint32_t layer, bool on, bool run_step)
{
    change(g_query_locks, layer, on);
    if (run_step) {
        world_zone_stream_step();
        stream2_process_queue(true, false);
    }
}

void world_zone_set_query_lock_all(bool on)
{
    for (uint32_t layer = 0; layer < WORLD_ZONE_LAYERS; ++layer) {
        change(g_query_locks, layer, on);
    }
}

void world_zone_set_stream_lock(uint32_t layer, bool on)
{
    change(g_stream_locks, layer, on);
}

void world_zone_set_stream_lock_all(bool on)
{
    for (uint32_t layer = 0; layer < WORLD_ZONE_LAYERS; ++layer) {
        change(g_stream_locks, layer, on);
    }
}

bool world_zone_query_locked(uint32_t layer)
{
    return layer < WORLD_ZONE_LAYERS && g_query_locks[layer] != 0;
}

bool world_zone_stream_locked(uint32_t layer)
{
    return layer < WORLD_ZONE_LAYERS && g_stream_locks[layer] != 0;
}

void world_zone_locks_reset()
{
    for (uint32_t layer = 0; layer < WORLD_ZONE_LAYERS; ++layer) {
        g_query_locks[layer] = 0;
        g_stream_locks[layer] = 0;
    }
}

// ---- records ----

void world_zone_set_shown(world_cell_id id, bool shown)
{
    if (id == WORLD_ZONE_OUTSIDE || id > 0x9FFF) {
        return;
    }
    world_streamer* const streamer = world_streamer_get();
    world_streamer_set_shown(streamer, world_streamer_entry(streamer, id), shown, 0, 0);
}

void* world_zone_collision_of(world_cell_id id)
{
    const city_zone* const zone = world_zone_find_by_id(id);
    return zone != nullptr ? zone->collision : nullptr;
}

void world_bounds_get(bbox* out)
{
    *out = bbox{{-3000.0f, 0.0f, -3000.0f}, {3000.0f, 0.0f, 2700.0f}};
}
