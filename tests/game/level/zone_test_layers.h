// Stream layers for the zone tests: entries over plain containers named as
// the test says (loaded or not), a box per entry, and a gather that lists
// what the test gives for a point. reset_zones() puts every zone table, the
// grid and the streamer back to their start-up state.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/level/city_zone.h"
#include "game/level/stream_layer.h"
#include "game/level/world_layout.h"
#include "game/level/world_load_setup.h"
#include "game/level/world_streamer.h"
#include "game/level/world_zones.h"
#include "lib/jolib/stream2/stream2_container.h"

namespace zone_test {

class test_layer : public stream_layer_base {
public:
    explicit test_layer(uint16_t layer_number, uint32_t tables_wanted = 1, uint32_t table_capacity = 256)
        : stream_layer_base(layer_number), m_entries(tables_wanted), m_tables(tables_wanted)
    {
        for (uint32_t t = 0; t < tables_wanted; ++t) {
            m_entries[t].assign(table_capacity, nullptr);
            m_tables[t] = stream_entry_table{m_entries[t].data(), table_capacity, 0};
        }
        set_tables(m_tables.data(), tables_wanted);
        attach();
    }
    // Makes this the streamer's layer of its number.
    void attach() { world_streamer_get()->layers[layer] = this; }
    ~test_layer() override
    {
        if (world_streamer_get()->layers[layer] == this) {
            world_streamer_get()->layers[layer] = nullptr;
        }
    }

    // A new entry at the end of a table with one container per name (slot
    // 0 first, the current variant `current`); its id in the table's form.
    world_cell_id add(const std::vector<std::string>& names, bool is_loaded, const bbox& box = {}, uint32_t table = 0,
                      uint16_t current = 0)
    {
        std::vector<stream2_container*>& slots = m_slots.emplace_back();
        for (const std::string& name : names) {
            stream2_container& c = m_containers.emplace_back();
            m_names.push_back(name);
            c.name = m_names.back().c_str();
            c.flags = is_loaded ? STREAM2_LOADED : 0;
            slots.push_back(&c);
        }
        stream_layer_entry& e = m_entry_records.emplace_back();
        e = stream_layer_entry{
            slots.data(), static_cast<uint16_t>(slots.size()), current, STREAM_VARIANT_NONE, layer, 0, 0};
        stream_entry_table& t = m_tables[table];
        const uint32_t index = t.count++;
        t.entries[index] = &e;
        m_boxes[&e] = box;
        const uint32_t id = table == 0 ? (uint32_t{layer} << 13) | index
                                       : (uint32_t{layer} << 13) | WORLD_ZONE_SUBTABLE | (table << 7) | index;
        return static_cast<world_cell_id>(id);
    }
    world_cell_id add(const char* name, bool is_loaded, const bbox& box = {})
    {
        return add(std::vector<std::string>{name}, is_loaded, box);
    }
    stream_layer_entry* last() { return &m_entry_records.back(); }

    uint32_t gather(const vector3& point, world_cell_id* out, uint32_t capacity) override
    {
        uint32_t n = 0;
        if (at) {
            for (const world_cell_id id : at(point)) {
                if (n < capacity) {
                    out[n++] = id;
                }
            }
        }
        return n;
    }
    void entry_bounds(vector3* min, vector3* max, const stream_layer_entry* entry) const override
    {
        const auto it = m_boxes.find(entry);
        *min = it != m_boxes.end() ? it->second.min : vector3{0.0f, 0.0f, 0.0f};
        *max = it != m_boxes.end() ? it->second.max : vector3{0.0f, 0.0f, 0.0f};
    }

    // The containers here are the test's own, not the streaming system's:
    // forgetting the layer only empties its lists.
    void unload_all() override
    {
        loaded.count = 0;
        requested.count = 0;
    }

    // What gather lists at a point (nothing when unset).
    std::function<std::vector<world_cell_id>(const vector3&)> at;

private:
    std::vector<std::vector<stream_layer_entry*>> m_entries;
    std::vector<stream_entry_table> m_tables;
    std::deque<stream_layer_entry> m_entry_records;
    std::deque<std::vector<stream2_container*>> m_slots;
    std::deque<stream2_container> m_containers;
    std::deque<std::string> m_names;
    std::map<const stream_layer_entry*, bbox> m_boxes;
};

inline void reset_zones()
{
    world_zones_reset();
}

}  // namespace zone_test
