#include "game/level/world_streamer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "game/gamewide/game_state.h"
#include "game/level/city_zone.h"
#include "game/level/stream_layers.h"
#include "game/level/zone_file_format.h"
#include "game/level/zone_files.h"
#include "game/vehicle_ai/heightmap.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_queue.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/time/time_source.h"

namespace {

void set_hidden(city_zone* zone, bool hidden)
{
    if (zone != nullptr) {
        zone->flags =
            static_cast<uint8_t>(hidden ? zone->flags | CITY_ZONE_FLAG_HIDDEN : zone->flags & ~CITY_ZONE_FLAG_HIDDEN);
    }
}

bool listed(const world_cell_id* ids, uint32_t count, world_cell_id id)
{
    return std::find(ids, ids + count, id) != ids + count;
}

// Removes entry i; the last id fills the hole.
void drop(world_cell_id* ids, uint32_t* count, uint32_t i)
{
    ids[i] = ids[--*count];
}

bool layer_covered(int32_t only_layer, uint32_t layer)
{
    return only_layer < 0 || static_cast<uint32_t>(only_layer) == layer;
}

// Grid ids layer 2's trigger zones depend on are streamed by layer 3.
void move_dependencies(world_stream_wanted* w)
{
    for (uint32_t i = w->count[2]; i-- > 0;) {
        const world_cell_id id = w->ids[2][i];
        if (id <= 0x5FFF) {
            continue;
        }
        if (!listed(w->ids[3], w->count[3], id) && w->count[3] < WORLD_STREAM_WANTED_CAPACITY[3]) {
            w->ids[3][w->count[3]++] = id;
        }
        drop(w->ids[2], &w->count[2], i);
    }
}

// The cells of `other` that the box of `entry` (of `layer`) overlaps, at
// most STREAM_LAYER_LIST_CAPACITY.
uint32_t overlapped_cells(const stream_layer_base* layer, const stream_layer_entry* entry,
                          const stream_layer_base* other, world_cell_id* out)
{
    vector3 min{};
    vector3 max{};
    layer->entry_bounds(&min, &max, entry);
    return other->cells_in_box(min, max, out, STREAM_LAYER_LIST_CAPACITY);
}

// A quarter is wanted only while its city zones are; the ids after a
// dropped one move down.
void gate_quarters(const stream_layer_base* quarters, const stream_layer_base* city, world_stream_wanted* w)
{
    for (uint32_t i = w->count[4]; i-- > 0;) {
        const stream_layer_entry* const entry = quarters->entry_of(w->ids[4][i]);
        if (entry == nullptr) {
            continue;
        }
        world_cell_id cells[STREAM_LAYER_LIST_CAPACITY];
        const uint32_t n = overlapped_cells(quarters, entry, city, cells);
        for (uint32_t c = 0; c < n; ++c) {
            if (!listed(w->ids[3], w->count[3], cells[c])) {
                std::copy(w->ids[4] + i + 1, w->ids[4] + w->count[4], w->ids[4] + i);
                --w->count[4];
                break;
            }
        }
    }
}

template <class layer_type, class... args>
layer_type* make_layer(v_allocator* allocator, args&&... a)
{
    void* const block = allocator->alloc(sizeof(layer_type), alignof(layer_type));
    return block != nullptr ? new (block) layer_type(static_cast<args&&>(a)...) : nullptr;
}

// Gives the layer `count` empty tables of the capacities.
bool make_tables(stream_layer_base* layer, v_allocator* allocator, const uint32_t* capacities, uint32_t count)
{
    auto* const tables = static_cast<stream_entry_table*>(
        allocator->alloc(sizeof(stream_entry_table) * count, alignof(stream_entry_table)));
    if (tables == nullptr) {
        return false;
    }
    for (uint32_t k = 0; k < count; ++k) {
        auto* const entries = static_cast<stream_layer_entry**>(
            allocator->alloc(sizeof(stream_layer_entry*) * capacities[k], alignof(stream_layer_entry*)));
        if (entries == nullptr) {
            return false;
        }
        std::fill(entries, entries + capacities[k], nullptr);
        tables[k] = stream_entry_table{entries, capacities[k], 0};
    }
    layer->set_tables(tables, count);
    return true;
}

// Variants bring their own always-loaded companions; they stay hidden until
// the variant is shown.
void hide_variant_companions(world_streamer* streamer)
{
    if (streamer->awld_textures != nullptr) {
        stream2_container_request(streamer->awld_textures);
    }
    for (uint32_t layer = 0; layer < 5; ++layer) {
        const stream_layer_base* const l = streamer->layers[layer];
        for (uint32_t t = 0; l != nullptr && t < l->table_count; ++t) {
            const stream_entry_table& table = l->tables[t];
            for (uint32_t e = 0; e < table.count; ++e) {
                const stream_layer_entry* const entry = table.entries[e];
                for (uint16_t slot = 1; entry != nullptr && entry->slots != nullptr && slot < entry->slot_count;
                     ++slot) {
                    const stream2_container* const c = entry->slots[slot];
                    if (c != nullptr && c->name != nullptr) {
                        char companion[CITY_ZONE_NAME_SIZE + 4];
                        std::snprintf(companion, sizeof(companion), "%s~al", c->name);
                        set_hidden(world_zone_find_by_name(companion), true);
                    }
                }
            }
        }
    }
    streamer->companions_hidden = true;
}

}  // namespace

bool world_streamer_create_layers(world_streamer* streamer, v_allocator* allocator, const world_grid_settings& settings,
                                  bool single_zone, bool with_tables)
{
    streamer->allocator = allocator;
    streamer->single_zone = single_zone;
    const auto cells = static_cast<uint32_t>(settings.num_zones_x) * static_cast<uint32_t>(settings.num_zones_z);
    for (uint16_t layer = 0; layer < WORLD_ZONE_LAYERS; ++layer) {
        const bool brick = layer == 0 || layer == 3 || layer == 4;
        stream_layer_base* const l = brick ? static_cast<stream_layer_base*>(make_layer<stream_layer_brick>(
                                                 allocator, layer, stream_brick_grid_for(layer, settings, single_zone)))
                                           : make_layer<stream_layer_trigger>(allocator, layer);
        if (l == nullptr) {
            return false;
        }
        streamer->layers[layer] = l;
        // Container slots of each new entry: layer 0's one entry per table
        // holds every always-loaded container.
        l->entry_capacity = layer == 0 ? 2 * cells : (layer == 5 ? 1 : 10);
        if (!with_tables) {
            continue;
        }
        const uint32_t one[STREAM_LAYER_TABLES_MAX] = {1, 1, 1, 1, 1, 1};
        const uint32_t grid[1] = {single_zone ? 1 : (layer == 3 ? cells : 4 * cells)};
        const bool made = layer == 0 ? make_tables(l, allocator, one, STREAM_LAYER_TABLES_MAX)
                          : brick    ? make_tables(l, allocator, grid, 1)
                                  : make_tables(l, allocator, STREAM_TRIGGER_TABLE_CAPACITIES, STREAM_LAYER_TABLES_MAX);
        if (!made) {
            return false;
        }
    }
    return true;
}

void world_streamer_wanted(const world_streamer* streamer, const vector3& point, int32_t only_layer,
                           world_stream_wanted* w)
{
    for (uint32_t& c : w->count) {
        c = 0;
    }
    for (uint32_t layer = 0; layer < 5; ++layer) {
        stream_layer_base* const l = streamer->layers[layer];
        if ((layer == 0 && only_layer > 0) || l == nullptr) {
            continue;
        }
        const uint32_t capacity = WORLD_STREAM_WANTED_CAPACITY[layer];
        world_cell_id* const list = w->ids[layer];
        if (l->requested.count > 0) {
            w->count[layer] = std::min(l->requested.count, capacity);
            std::copy(l->requested.ids, l->requested.ids + w->count[layer], list);
        } else if (!world_zone_query_locked(layer) && (layer == 4 || w->count[layer] == 0) &&
                   (layer != 3 || w->count[2] == 0)) {
            // The point-query lock holds the gather, not the requests.
            w->count[layer] = std::min(l->gather(point, list, capacity), capacity);
        }
        if (layer == 2) {
            move_dependencies(w);
        }
        if (layer == 4 && streamer->layers[3] != nullptr) {
            gate_quarters(l, streamer->layers[3], w);
        }
    }
}

void world_streamer_step(world_streamer* streamer, const vector3& point, int32_t only_layer)
{
    if (!streamer->companions_hidden && layer_covered(only_layer, 2)) {
        hide_variant_companions(streamer);
    }
    world_stream_wanted w;
    world_streamer_wanted(streamer, point, only_layer, &w);
    world_cell_id batch[WORLD_STREAM_BATCH];
    for (uint32_t layer = 5; layer-- > 0;) {
        stream_layer_base* const l = streamer->layers[layer];
        if (l == nullptr || !layer_covered(only_layer, layer) || world_zone_stream_locked(layer)) {
            continue;
        }
        uint32_t n = 0;
        for (uint32_t i = 0; i < l->loaded.count && n < WORLD_STREAM_BATCH; ++i) {
            const world_cell_id id = l->loaded.ids[i];
            const stream_layer_entry* const entry = l->entry_of(id);
            const bool variant_changed = entry != nullptr && entry->loaded_variant != entry->current_variant;
            if (!listed(w.ids[layer], w.count[layer], id) || variant_changed) {
                batch[n++] = id;
            }
        }
        l->unload(batch, n, layer == 0);
    }
    for (uint32_t layer = 0; layer < 5; ++layer) {
        stream_layer_base* const l = streamer->layers[layer];
        if (l == nullptr || !layer_covered(only_layer, layer) || world_zone_stream_locked(layer)) {
            continue;
        }
        uint32_t n = 0;
        for (uint32_t i = 0; i < w.count[layer] && n < WORLD_STREAM_BATCH; ++i) {
            if (!l->loaded.contains(w.ids[layer][i])) {
                batch[n++] = w.ids[layer][i];
            }
        }
        l->load(batch, n, layer == 0);
    }
}

bool world_streamer_settled(const world_streamer* streamer)
{
    for (const stream_layer_base* const l : streamer->layers) {
        for (uint32_t i = 0; l != nullptr && i < l->loaded.count; ++i) {
            const int32_t status =
                stream2_container_get_status(stream_entry_current_container(l->entry_of(l->loaded.ids[i])));
            if (status == STREAM2_STATUS_UNLOADING || status == STREAM2_STATUS_LOADING ||
                status == STREAM2_STATUS_ABORTING) {
                return false;
            }
        }
    }
    return true;
}

namespace {

// Trigger definition records layer 0's containers hand over at most.
constexpr uint32_t LOAD_ALWAYS_RECORDS = 64;

template <class fn>
void each_layer0_container(const stream_layer_base* l, fn&& f)
{
    for (uint32_t t = 0; t < l->table_count; ++t) {
        for (uint32_t e = 0; e < l->tables[t].count; ++e) {
            const stream_layer_entry* const entry = l->tables[t].entries[e];
            for (uint16_t s = 0; entry != nullptr && entry->slots != nullptr && s < entry->slot_count; ++s) {
                if (entry->slots[s] != nullptr) {
                    f(entry->slots[s]);
                }
            }
        }
    }
}

}  // namespace

void world_streamer_resolve_dependencies(const world_streamer* streamer, zone_trigger_records* records, uint32_t count)
{
    for (uint32_t r = 0; r < count; ++r) {
        for (uint32_t i = 0; i < records[r].count; ++i) {
            zone_trigger_definition& d = records[r].definitions[i];
            const uint32_t n = std::min(d.dependency_count, ZONE_TRIGGER_DEPENDENCIES_MAX);
            const char* name = d.dependency_names_offset != ZONE_TRIGGER_NO_NAMES
                                   ? records[r].base + d.dependency_names_offset
                                   : nullptr;
            for (uint32_t k = 0; k < n; ++k) {
                const world_cell_id* const id = name != nullptr ? streamer->cell_ids.find_data(name) : nullptr;
                zone_trigger_set_dependency(&d, k, id != nullptr ? *id : 0xFFFF);
                name = name != nullptr ? name + std::strlen(name) + 1 : nullptr;
            }
        }
    }
}

void world_streamer_pump_queue()
{
    stream2_process_queue(true, false);
    // A blind sleep here would cost a whole millisecond per container while
    // its reads take microseconds: wait for the reads themselves instead.
    if (stream2_reads_pending()) {
        time_source_wait_ms(1, [](uint32_t ms) { io_wait_any_finish(ms); });
    } else if (stream2_is_waiting_for_memory() || !stream2_is_main_thread()) {
        time_source_sleep_ms(1);
    }
}

bool world_streamer_load_always(world_streamer* streamer)
{
    stream_layer_base* const always = streamer->layers[0];
    if (always == nullptr) {
        return false;
    }
    for (uint32_t t = 0; t < always->table_count; ++t) {
        if (always->tables[t].count > 1) {
            return false;
        }
    }
    each_layer0_container(always, [](stream2_container* c) { stream2_container_set_hold(c, true); });
    world_streamer_step(streamer, vector3{0.0f, 0.0f, 0.0f}, 0);
    while (stream2_is_busy()) {
        if (game_quit_requested()) {
            return false;
        }
        world_streamer_pump_queue();
    }
    zone_trigger_records records[LOAD_ALWAYS_RECORDS];
    uint32_t count = 0;
    bool loaded = true;
    each_layer0_container(always, [&](stream2_container* c) {
        loaded = loaded && stream2_container_get_status(c) == STREAM2_STATUS_LOADED;
        count += zone_trigger_definitions_collect(c, records + count, LOAD_ALWAYS_RECORDS - count);
    });
    if (!loaded) {
        return false;
    }
    for (uint32_t layer = 0; layer < 5; ++layer) {
        stream_layer_base* const l = streamer->layers[layer];
        if (l != nullptr && !l->build_trigger_tree(records, count, streamer->allocator)) {
            return false;
        }
    }
    world_streamer_resolve_dependencies(streamer, records, count);
    each_layer0_container(always, [](stream2_container* c) {
        zone_container_load(c);
        stream2_container_set_hold(c, false);
    });
    return true;
}

world_streamer* world_streamer_get()
{
    static world_streamer streamer;
    return &streamer;
}

stream_layer_base* world_streamer_layer(const world_streamer* streamer, uint32_t layer)
{
    return streamer != nullptr && layer < WORLD_ZONE_LAYERS ? streamer->layers[layer] : nullptr;
}

stream_layer_entry* world_streamer_entry(const world_streamer* streamer, world_cell_id id)
{
    const stream_layer_base* const layer = world_streamer_layer(streamer, world_zone_layer(id));
    return layer != nullptr ? layer->entry_of(id) : nullptr;
}

void world_streamer_set_shown(world_streamer*, stream_layer_entry* entry, bool shown, int32_t mode, uint8_t bits)
{
    const stream2_container* const container = stream_entry_current_container(entry);
    if (container == nullptr || container->name == nullptr) {
        return;
    }
    const auto given = static_cast<uint8_t>(bits << 4);
    const uint8_t switched = mode == 0 ? CITY_ZONE_SHOW_SWITCHED : 0;
    if (mode == 0) {
        city_zone* const zone = world_zone_find_by_name(container->name);
        set_hidden(zone, !shown);
        if (zone != nullptr) {
            zone->show_flags |= given;
        }
    }
    char companion[CITY_ZONE_NAME_SIZE + 4];
    std::snprintf(companion, sizeof(companion), "%s~al", container->name);
    if (city_zone* const al = world_zone_find_by_name(companion); al != nullptr) {
        set_hidden(al, !shown);
        uint8_t f = static_cast<uint8_t>((al->show_flags & ~CITY_ZONE_SHOW_PLAIN_COMPANION) | given);
        // The companion of an always-loaded id is what the id table and the
        // vehicle AI see of the zone while it is shown.
        if (mode != 2 && zone_id_is_global(al->zone_id)) {
            if (shown) {
                city_zone_register_id(al);
                heightmap_register_zone(al);
            } else {
                city_zone_unregister_id(al);
                heightmap_unregister_zone(al->zone_id);
            }
        }
        f = static_cast<uint8_t>((f & ~CITY_ZONE_SHOW_SWITCHED) | switched);
        if (stream2_container_get_status(container) == STREAM2_STATUS_LOADED) {
            f |= CITY_ZONE_SHOW_LOADED;
        }
        al->show_flags = f;
    }
    // A variant's plain zone keeps its companion in step.
    if (entry->current_variant != 0 && entry->slots[0] != nullptr && entry->slots[0]->name != nullptr) {
        std::snprintf(companion, sizeof(companion), "%s~al", entry->slots[0]->name);
        if (city_zone* const plain = world_zone_find_by_name(companion); plain != nullptr) {
            set_hidden(plain, !shown);
            plain->show_flags = static_cast<uint8_t>(((plain->show_flags | given) & ~CITY_ZONE_SHOW_SWITCHED) |
                                                     switched | CITY_ZONE_SHOW_PLAIN_COMPANION);
        }
    }
}

checksum_stri stream_variant_key(const char* name)
{
    const char* const caret = name != nullptr ? std::strchr(name, '^') : nullptr;
    if (caret == nullptr) {
        return checksum_stri{};
    }
    const char* const part = caret + 1;
    size_t length = std::strlen(part);
    if (length >= 2 && (part[length - 2] == 'h' || part[length - 2] == 'H') && part[length - 1] >= '0' &&
        part[length - 1] <= '3') {
        length -= 2;
    }
    return checksum_stri(part, 0, static_cast<uint32_t>(length));
}

bool stream_entry_select_variant(world_streamer*, stream_layer_entry* entry, checksum_stri key)
{
    if (entry == nullptr) {
        return false;
    }
    if (key == checksum_stri{}) {
        entry->current_variant = 0;
        return true;
    }
    for (uint16_t slot = 0; entry->slots != nullptr && slot < entry->slot_count; ++slot) {
        const stream2_container* const c = entry->slots[slot];
        if (c != nullptr && stream_variant_key(c->name) == key) {
            entry->current_variant = slot;
            return true;
        }
    }
    return false;
}

void world_streamer_switch_variant(world_streamer* streamer, world_cell_id id, checksum_stri key)
{
    stream_layer_base* const layer = world_streamer_layer(streamer, world_zone_layer(id));
    stream_layer_entry* const entry = layer != nullptr ? layer->entry_of(id) : nullptr;
    if (entry == nullptr) {
        return;
    }
    world_streamer_set_shown(streamer, entry, false, 0, 0);
    stream_entry_select_variant(streamer, entry, key);
    stream_layer_base* const quarters = streamer->layers[4];
    if (layer->layer == 3 && quarters != nullptr) {
        world_cell_id cells[STREAM_LAYER_LIST_CAPACITY];
        const uint32_t n = overlapped_cells(layer, entry, quarters, cells);
        for (uint32_t i = 0; i < n; ++i) {
            stream_layer_entry* const quarter = quarters->entry_of(cells[i]);
            if (quarter != nullptr && !stream_entry_select_variant(streamer, quarter, key)) {
                quarter->current_variant = STREAM_VARIANT_NONE;
            }
        }
    }
    // A previous variant still on its way in is dropped now rather than
    // finishing a load nobody wants.
    const uint16_t old = entry->loaded_variant;
    if (old != entry->current_variant && old != STREAM_VARIANT_NONE && old < entry->slot_count &&
        stream2_container_get_status(entry->slots[old]) == STREAM2_STATUS_LOADING) {
        layer->unload(&id, 1, false);
    }
    world_streamer_set_shown(streamer, entry, true, 1, 0);
}

void world_streamer_variants_clear(world_streamer* streamer)
{
    std::fill(std::begin(streamer->variants.heads), std::end(streamer->variants.heads), STREAM_VARIANT_END);
    streamer->variants.count = 0;
}

stream_variant_record* world_streamer_variant_find(const world_streamer* streamer, uint32_t key)
{
    const stream_variant_table& table = streamer->variants;
    const auto bucket = static_cast<uint32_t>(hash_uint(key, STREAM_VARIANT_BUCKETS));
    for (uint16_t at = table.heads[bucket]; at != STREAM_VARIANT_END && at < table.count;
         at = table.records[at]->next) {
        if (table.records[at]->key == key) {
            return table.records[at];
        }
    }
    return nullptr;
}

stream_variant_record* world_streamer_variant_add(world_streamer* streamer, uint32_t key, const char* name)
{
    if (stream_variant_record* const found = world_streamer_variant_find(streamer, key); found != nullptr) {
        return found;
    }
    stream_variant_table& table = streamer->variants;
    if (table.count >= STREAM_VARIANT_RECORDS || streamer->allocator == nullptr) {
        return nullptr;
    }
    auto* const record = static_cast<stream_variant_record*>(
        streamer->allocator->alloc(sizeof(stream_variant_record), alignof(stream_variant_record)));
    if (record == nullptr) {
        return nullptr;
    }
    const auto bucket = static_cast<uint32_t>(hash_uint(key, STREAM_VARIANT_BUCKETS));
    *record = stream_variant_record{nullptr, 0, table.heads[bucket], key, name};
    table.records[table.count] = record;
    table.heads[bucket] = table.count++;
    return record;
}

void world_streamer_clear(world_streamer* streamer)
{
    streamer->cell_ids.clear();
    world_streamer_variants_clear(streamer);
    for (uint32_t layer = WORLD_ZONE_LAYERS; layer-- > 0;) {
        if (stream_layer_base* const l = streamer->layers[layer]; l != nullptr) {
            l->unload_all();
        }
        streamer->layers[layer] = nullptr;
    }
    if (streamer->awld_textures != nullptr) {
        // The first step over layer 2 requested it.
        if (streamer->companions_hidden) {
            stream2_container_release(streamer->awld_textures);
        }
        stream2_container_destroy(streamer->awld_textures);
    }
    streamer->awld_textures = nullptr;
    // The layers destroyed the compact containers they hold; one left
    // unplaced is still named (its record lives until the allocator goes).
    for (uint32_t at = streamer->compact_count; at-- > 0;) {
        stream2_container* const compact = streamer->compact[at];
        if (stream2_container_find(compact->name) == compact) {
            stream2_container_destroy(compact);
        }
        streamer->compact[at] = nullptr;
    }
    streamer->compact_count = 0;
    streamer->companions_hidden = false;
    streamer->allocator = nullptr;
    streamer->single_zone = false;
    streamer->world_name[0] = '\0';
    streamer->platform = 0;
    streamer->strings = nullptr;
}
