#include "game/level/stream_layers.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/level/world_zones.h"
#include "game/level/zone_file_format.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/util/math/plane.h"
#include "lib/jolib/util/spatial/recursive_bbox.h"

namespace {

// Half of the grid's cells to the left of (and above) the origin; a single
// column or row is centred.
float half_count(int32_t count)
{
    return count == 1 ? 0.0f : static_cast<float>(count / 2 + 1);
}

bool stream_layers_finite(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// floor(value / size) as a row or column index clamped to [-1, count]: a far
// or huge coordinate never reaches an integer conversion out of range.
int32_t index_of(float value, float size, int32_t count)
{
    const float cells = std::floor(value / size);
    return static_cast<int32_t>(std::clamp(cells, -1.0f, static_cast<float>(count)));
}

float distance_squared(const vector3& p, const vector3& min, const vector3& max)
{
    const float dx = p.x < min.x ? min.x - p.x : (p.x > max.x ? p.x - max.x : 0.0f);
    const float dy = p.y < min.y ? min.y - p.y : (p.y > max.y ? p.y - max.y : 0.0f);
    const float dz = p.z < min.z ? min.z - p.z : (p.z > max.z ? p.z - max.z : 0.0f);
    return dx * dx + dy * dy + dz * dz;
}

// Four digits first: the column, then the row of a city zone.
bool is_grid_name(const char* name)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return name != nullptr && digit(name[0]) && digit(name[1]) && digit(name[2]) && digit(name[3]);
}

// Zone and container names are kept in 64 bytes.
constexpr size_t k_zone_name_size = 64;

}  // namespace

stream_brick_grid stream_brick_grid_for(uint32_t layer, const world_grid_settings& s, bool single_zone)
{
    stream_brick_grid g;
    const float height = 2.0f * s.max_city_y;
    if (layer == 0) {
        // One cell around everything: always loaded whatever the focus.
        g.columns = 1;
        g.rows = 1;
        g.cell = vector3{20000.0f, 20000.0f, 20000.0f};
        g.load_box = vector3{100000.0f, 100000.0f, 100000.0f};
        return g;
    }
    if (single_zone) {
        g.columns = 1;
        g.rows = 1;
        g.cell = vector3{2.0f * s.max_city_x, height, 2.0f * s.max_city_z};
        g.load_box = vector3{100000.0f, 100000.0f, 100000.0f};
        return g;
    }
    const float w = s.zone_width;
    const float d = s.zone_height;
    if (layer == 3) {
        g.columns = s.num_zones_x;
        g.rows = s.num_zones_z;
        g.cell = vector3{w, height, d};
        g.load_box = vector3{1.5f * w - 0.5f, height, 2.0f * d - 0.5f};
        g.shift = w / 2.0f;
        return g;
    }
    // Layer 4: the quarters, shifted with their city zone's row.
    g.columns = 2 * s.num_zones_x;
    g.rows = 2 * s.num_zones_z;
    g.cell = vector3{w / 2.0f, height, d / 2.0f};
    g.load_box = vector3{w / 2.0f - 0.5f, height, d / 2.0f - 0.5f};
    g.shift = w / 2.0f;
    g.period = 2;
    g.offset = vector3{-w / 4.0f, 0.0f, d / 4.0f};
    return g;
}

stream_layer_brick::stream_layer_brick(uint16_t layer_number, const stream_brick_grid& brick_grid)
    : stream_layer_base(layer_number), grid(brick_grid)
{
}

bool stream_layer_brick::has_cells() const
{
    return grid.columns >= 1 && grid.rows >= 1 && grid.period >= 1 && std::isfinite(grid.cell.x) &&
           std::isfinite(grid.cell.z) && grid.cell.x > 0.0f && grid.cell.z > 0.0f && std::isfinite(grid.shift);
}

void stream_layer_brick::cell_bounds(int32_t column, int32_t row, vector3* min, vector3* max) const
{
    const vector3& c = grid.cell;
    const bool shifted = (row / std::max(grid.period, 1)) % 2 == 0;
    const float x0 = -c.x * half_count(grid.columns) - c.x / 2.0f + (shifted ? grid.shift : 0.0f);
    min->x = x0 + static_cast<float>(column) * c.x + grid.offset.x;
    max->x = min->x + c.x;
    max->z = c.z * half_count(grid.rows) + c.z / 2.0f - static_cast<float>(row) * c.z + grid.offset.z;
    min->z = max->z - c.z;
    min->y = -c.y / 2.0f + grid.offset.y;
    max->y = c.y / 2.0f + grid.offset.y;
}

bool stream_layer_brick::add_zone_file(const char* zone_name, bool compact, v_allocator* allocator)
{
    if (zone_name == nullptr || !has_cells()) {
        return false;
    }
    const int32_t table = layer == 0 ? stream_zone_table_of(zone_name) : 0;
    if (table < 0 || static_cast<uint32_t>(table) >= table_count) {
        return false;
    }
    // A city zone's cell box, or the whole city.
    vector3 min{};
    vector3 max{};
    world_zone_name_bounds(zone_name, &min, &max);
    world_cell_id ids[STREAM_BRICK_GATHER_CELLS];
    const uint32_t found = cells_in_box(min, max, ids, STREAM_BRICK_GATHER_CELLS);
    uint32_t position = 0;
    for (uint32_t i = 0; i < found; ++i) {
        const uint32_t bits = ids[i] & WORLD_ZONE_INDEX_MASK;
        if (layer == 0 && (bits & WORLD_ZONE_SUBTABLE) != 0) {
            continue;  // the name chose the table
        }
        char container_name[k_zone_name_size];
        const int written =
            layer == 4 ? std::snprintf(container_name, sizeof(container_name), "%sh%u", zone_name, position)
            : layer == 0 && compact
                ? stream_compact_container_name(static_cast<uint32_t>(table), container_name, sizeof(container_name))
                : std::snprintf(container_name, sizeof(container_name), "%s", zone_name);
        ++position;
        if (written <= 0 || static_cast<size_t>(written) >= sizeof(container_name)) {
            return false;  // a name that does not fit is refused, not cut
        }
        stream2_container* const container = stream2_container_find(container_name);
        if (container == nullptr) {
            if (layer == 0 || layer == 4) {
                continue;
            }
            return false;
        }
        const auto columns = static_cast<uint32_t>(grid.columns);
        if (!place_zone_container(static_cast<uint32_t>(table), bits, static_cast<uint8_t>(bits % columns),
                                  static_cast<uint8_t>(bits / columns), container_name, container, allocator)) {
            return false;
        }
    }
    return true;
}

void stream_layer_brick::get_bounds(vector3* min, vector3* max) const
{
    cell_bounds(0, 0, min, max);
    min->z -= static_cast<float>(grid.rows - 1) * grid.cell.z;
    min->x -= grid.shift;
    max->x += static_cast<float>(grid.columns - 1) * grid.cell.x;
}

void stream_layer_brick::name_bounds(const char* name, vector3* min, vector3* max) const
{
    if (!is_grid_name(name)) {
        stream_layer_base::name_bounds(name, min, max);
        return;
    }
    cell_bounds((name[0] - '0') * 10 + (name[1] - '0'), (name[2] - '0') * 10 + (name[3] - '0'), min, max);
}

void stream_layer_brick::entry_bounds(vector3* min, vector3* max, const stream_layer_entry* entry) const
{
    cell_bounds(entry->column, entry->row, min, max);
}

uint32_t stream_layer_brick::cells_in_box(const vector3& bmin, const vector3& bmax, world_cell_id* out,
                                          uint32_t capacity) const
{
    if (!has_cells() || !stream_layers_finite(bmin) || !stream_layers_finite(bmax)) {
        return 0;
    }
    vector3 c0min{};
    vector3 c0max{};
    cell_bounds(0, 0, &c0min, &c0max);
    const float sx = grid.cell.x;
    const float sz = grid.cell.z;
    const float zlow = c0min.z - static_cast<float>(grid.rows - 1) * sz;
    // Rows counted from the bottom, then turned into rows from the top.
    const int32_t low = std::max(index_of(bmin.z + STREAM_BRICK_EPSILON - zlow, sz, grid.rows), 0);
    const int32_t high = std::min(index_of(bmax.z - STREAM_BRICK_EPSILON - zlow, sz, grid.rows), grid.rows - 1);
    const uint32_t per_cell = layer == 0 && table_count > 0 ? table_count : 1;
    uint32_t n = 0;
    for (int32_t v = high; v >= low; --v) {
        const int32_t row = grid.rows - 1 - v;
        const bool shifted = (row / grid.period) % 2 == 0;
        const float left = shifted ? c0min.x : c0min.x - grid.shift;
        const int32_t first = std::max(index_of(bmin.x + STREAM_BRICK_EPSILON - left, sx, grid.columns), 0);
        const int32_t last =
            std::min(index_of(bmax.x - STREAM_BRICK_EPSILON - left, sx, grid.columns), grid.columns - 1);
        for (int32_t column = first; column <= last; ++column) {
            const auto cell = static_cast<uint32_t>(grid.columns * row + column);
            for (uint32_t k = 0; k < per_cell; ++k) {
                if (n >= capacity) {
                    return n;
                }
                const uint32_t index = k == 0 ? cell : (WORLD_ZONE_SUBTABLE | (k << 7) | cell);
                out[n++] =
                    static_cast<world_cell_id>((static_cast<uint32_t>(layer) << 13) | (index & WORLD_ZONE_INDEX_MASK));
            }
        }
    }
    return n;
}

uint32_t stream_layer_brick::gather(const vector3& point, world_cell_id* out, uint32_t capacity)
{
    if (!stream_layers_finite(point)) {
        return 0;
    }
    const vector3 half{grid.load_box.x / 2.0f, grid.load_box.y / 2.0f, grid.load_box.z / 2.0f};
    world_cell_id cells[STREAM_BRICK_GATHER_CELLS];
    const uint32_t found =
        cells_in_box(vector3{point.x - half.x, point.y - half.y, point.z - half.z},
                     vector3{point.x + half.x, point.y + half.y, point.z + half.z}, cells, STREAM_BRICK_GATHER_CELLS);
    if (found > capacity) {
        // Nearest first; cells without an entry go last (they are skipped).
        float keys[STREAM_BRICK_GATHER_CELLS];
        uint16_t order[STREAM_BRICK_GATHER_CELLS];
        for (uint32_t i = 0; i < found; ++i) {
            const stream_layer_entry* const entry = entry_of(cells[i]);
            keys[i] = INFINITY;
            if (entry != nullptr) {
                vector3 min{};
                vector3 max{};
                entry_bounds(&min, &max, entry);
                keys[i] = distance_squared(point, min, max);
            }
            order[i] = static_cast<uint16_t>(i);
        }
        std::sort(order, order + found, [&](uint16_t a, uint16_t b) { return keys[a] < keys[b]; });
        world_cell_id sorted[STREAM_BRICK_GATHER_CELLS];
        for (uint32_t i = 0; i < found; ++i) {
            sorted[i] = cells[order[i]];
        }
        std::copy(sorted, sorted + found, cells);
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < found && n < capacity; ++i) {
        if (entry_of(cells[i]) != nullptr && std::find(out, out + n, cells[i]) == out + n) {
            out[n++] = cells[i];
        }
    }
    return n;
}

void stream_layer_brick::load(const world_cell_id* ids, uint32_t count, bool all_slots)
{
    world_cell_id sorted[STREAM_LAYER_LIST_CAPACITY];
    const uint32_t n = std::min<uint32_t>(count, STREAM_LAYER_LIST_CAPACITY);
    std::copy(ids, ids + n, sorted);
    if (!all_slots) {
        const auto place = [this](world_cell_id id) {
            const stream_layer_entry* const e = entry_of(id);
            return e != nullptr ? (e->row << 8) | e->column : 0x10000;
        };
        // Insertion sort: stable and, unlike std::stable_sort, without a
        // temporary buffer from the heap.
        for (uint32_t i = 1; i < n; ++i) {
            const world_cell_id id = sorted[i];
            uint32_t j = i;
            for (; j > 0 && place(sorted[j - 1]) > place(id); --j) {
                sorted[j] = sorted[j - 1];
            }
            sorted[j] = id;
        }
    }
    stream_layer_base::load(sorted, n, all_slots);
    for (uint32_t i = 0; i < n; ++i) {
        if (stream_layer_entry* const e = entry_of(sorted[i])) {
            e->loaded_variant = e->current_variant;
        }
    }
}

namespace {

// Containers each trigger layer streams, and so the definitions it takes.
bool takes_kind(uint16_t layer, uint32_t kind)
{
    if (layer == 1) {
        return kind == 8;
    }
    return layer != 2 || kind == 9 || kind == 10;
}

bool node_box(const void* item, vector3* min, vector3* max, void*)
{
    const auto* const node = static_cast<const stream_trigger_node*>(item);
    *min = node->definition->box_min;
    *max = node->definition->box_max;
    return true;
}

// The points of a gather: per entry the candidate volumes holding the point.
struct trigger_hits {
    const stream_layer_trigger* layer;
    vector3 point;
    stream_trigger_node nodes[STREAM_TRIGGER_CANDIDATES];
    uint32_t count;
};

constexpr float TRIGGER_TOLERANCE = 1.0e-4f;

bool in_volume(const zone_trigger_definition& d, const vector3& p)
{
    const float t = TRIGGER_TOLERANCE;
    if (p.x < d.box_min.x - t || p.y < d.box_min.y - t || p.z < d.box_min.z - t || p.x > d.box_max.x + t ||
        p.y > d.box_max.y + t || p.z > d.box_max.z + t) {
        return false;
    }
    return d.tree == nullptr || plane_tree_contains_point(*d.tree, p, t);
}

bool visit_node(const void* item, void* user, const void*)
{
    auto* const hits = static_cast<trigger_hits*>(user);
    const auto* const node = static_cast<const stream_trigger_node*>(item);
    const stream_layer_entry* const entry = hits->layer->entry_of(node->id);
    if (entry != nullptr && entry->current_variant == node->variant && in_volume(*node->definition, hits->point) &&
        hits->count < STREAM_TRIGGER_CANDIDATES) {
        hits->nodes[hits->count++] = *node;
    }
    return true;
}

float centre_distance(const zone_trigger_definition& d, const vector3& p)
{
    const float dx = (d.box_min.x + d.box_max.x) / 2.0f - p.x;
    const float dy = (d.box_min.y + d.box_max.y) / 2.0f - p.y;
    const float dz = (d.box_min.z + d.box_max.z) / 2.0f - p.z;
    return dx * dx + dy * dy + dz * dz;
}

bool add_id(world_cell_id id, world_cell_id* out, uint32_t* n, uint32_t capacity)
{
    if (id == 0xFFFF || *n >= capacity || std::find(out, out + *n, id) != out + *n) {
        return false;
    }
    out[(*n)++] = id;
    return true;
}

}  // namespace

void stream_layer_trigger::unload_all()
{
    unload_all_tables(false);
    tree = nullptr;
}

bool stream_layer_trigger::add_zone_file(const char* zone_name, bool, v_allocator* allocator)
{
    const int32_t table = zone_name != nullptr ? stream_zone_table_of(zone_name) : -1;
    if (table < 0 || static_cast<uint32_t>(table) >= table_count || tables == nullptr) {
        return false;
    }
    stream2_container* const container = stream2_container_find(zone_name);
    if (container == nullptr) {
        return false;
    }
    const size_t base_length = std::min<size_t>(std::strcspn(zone_name, "^~"), k_zone_name_size);
    stream_entry_table& t = tables[table];
    uint32_t index = 0;
    for (; index < t.count; ++index) {
        const stream_layer_entry* const entry = t.entries[index];
        if (entry == nullptr || entry->slots == nullptr || entry->slot_count == 0) {
            continue;
        }
        const stream2_container* const plain =
            entry->slots[0] != nullptr ? entry->slots[0] : (entry->slot_count > 1 ? entry->slots[1] : nullptr);
        const char* const name = plain != nullptr ? stream2_container_get_name(plain) : nullptr;
        if (name != nullptr && std::strcspn(name, "^~") == base_length &&
            strncasecmp(name, zone_name, base_length) == 0) {
            break;
        }
    }
    if (index >= t.capacity) {
        return false;  // the table is full
    }
    return place_zone_container(static_cast<uint32_t>(table), index, static_cast<uint8_t>(index % 255),
                                static_cast<uint8_t>(index / 255), zone_name, container, allocator);
}

bool stream_layer_trigger::build_trigger_tree(const zone_trigger_records* records, uint32_t count,
                                              v_allocator* allocator)
{
    if (tree != nullptr) {
        return false;
    }
    uint32_t items = 0;
    for (uint32_t r = 0; r < count; ++r) {
        items += records[r].count;
    }
    if (!recursive_bbox_begin(std::max(items, 1u), sizeof(stream_trigger_node))) {
        return false;
    }
    for (uint32_t r = 0; r < count; ++r) {
        for (uint32_t i = 0; i < records[r].count; ++i) {
            const zone_trigger_definition& d = records[r].definitions[i];
            if (!takes_kind(layer, d.kind)) {
                continue;
            }
            const char* const name = records[r].base + d.name_offset;
            stream_trigger_node node{};
            node.definition = &d;
            bool found = false;
            for (uint32_t t = 0; t < table_count && !found; ++t) {
                for (uint32_t e = 0; e < tables[t].count && !found; ++e) {
                    const stream_layer_entry* const entry = tables[t].entries[e];
                    for (uint16_t s = 0; entry != nullptr && entry->slots != nullptr && s < entry->slot_count; ++s) {
                        const stream2_container* const c = entry->slots[s];
                        if (c != nullptr && c->name != nullptr && strcasecmp(c->name, name) == 0) {
                            const uint32_t index = t == 0 ? e : (WORLD_ZONE_SUBTABLE | (t << 7) | e);
                            node.id = static_cast<world_cell_id>((static_cast<uint32_t>(layer) << 13) | index);
                            node.variant = s;
                            found = true;
                            break;
                        }
                    }
                }
            }
            if (found) {
                recursive_bbox_add(recursive_bbox_input{d.box_min, 0.0f, d.box_max, 0.0f, &node});
            }
        }
    }
    uint64_t size = 0;
    tree = recursive_bbox_build(&size, nullptr, allocator);
    return tree != nullptr;
}

uint32_t stream_layer_trigger::gather(const vector3& point, world_cell_id* out, uint32_t capacity)
{
    if (tree == nullptr || table_count == 0 || !stream_layers_finite(point)) {
        return 0;
    }
    trigger_hits hits{this, point, {}, 0};
    recursive_bbox_query_point(*tree, point, node_box, visit_node, &hits);
    uint32_t n = 0;
    for (uint32_t i = 0; i < hits.count; ++i) {
        // Of one entry's volumes the one whose centre is nearest counts.
        const stream_trigger_node* best = &hits.nodes[i];
        bool seen = false;
        for (uint32_t j = 0; j < hits.count; ++j) {
            if (hits.nodes[j].id != best->id) {
                continue;
            }
            seen = seen || j < i;
            if (centre_distance(*hits.nodes[j].definition, point) < centre_distance(*best->definition, point)) {
                best = &hits.nodes[j];
            }
        }
        if (seen || !add_id(best->id, out, &n, capacity)) {
            continue;
        }
        const zone_trigger_definition& d = *best->definition;
        for (uint32_t k = 0; k < std::min(d.dependency_count, ZONE_TRIGGER_DEPENDENCIES_MAX); ++k) {
            add_id(zone_trigger_dependency(d, k), out, &n, capacity);
        }
    }
    return n;
}
