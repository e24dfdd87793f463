// The base of the world streamer's stream layers: what the zone queries read
// of a layer. A layer holds tables of entries, one entry per streamed zone
// with the stream containers of its variants; it lists the zones at a point
// (gather), gives an entry's box, and keeps the zones it has loaded and the
// zones requested whatever the focus point.
//
// The brick and trigger layers derive from it (stream_layers.h). Main
// thread only (the city-load thread during a load); no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/level/world_zones.h"
#include "lib/jolib/util/math/math_types.h"

struct stream2_container;
struct zone_trigger_records;
class v_allocator;

constexpr uint16_t STREAM_VARIANT_NONE = 0xFFFF;
constexpr uint32_t STREAM_LAYER_TABLES_MAX = 6;
constexpr uint32_t STREAM_LAYER_LIST_CAPACITY = 25;
// Entry tables of a trigger layer.
constexpr uint32_t STREAM_TRIGGER_TABLE_CAPACITIES[STREAM_LAYER_TABLES_MAX] = {200, 20, 20, 20, 20, 20};

/// One streamed zone of a layer (24 bytes). Slot 0 holds the plain
/// container, further slots its variants.
struct stream_layer_entry {
    stream2_container** slots;
    uint16_t slot_count;
    uint16_t current_variant;  // the slot that should be loaded; STREAM_VARIANT_NONE
    uint16_t loaded_variant;   // the slot requested last
    uint16_t layer;            // must equal the layer of the id that finds it
    uint8_t column;            // brick column (trigger layers: slot index % 255)
    uint8_t row;               // brick row (trigger layers: slot index / 255)
};
static_assert(sizeof(stream_layer_entry) == 24);

/// One table of entries.
struct stream_entry_table {
    stream_layer_entry** entries;
    uint32_t capacity;
    uint32_t count;
};

/// A list of zone ids with its room inline (loaded and requested zones).
struct stream_id_list {
    world_cell_id ids[STREAM_LAYER_LIST_CAPACITY];
    uint32_t count;

    bool contains(world_cell_id id) const;
    // Appends when absent and there is room; true when the id is listed
    // afterwards.
    bool add(world_cell_id id);
    // Removes every occurrence.
    void remove(world_cell_id id);
};

class stream_layer_base {
public:
    explicit stream_layer_base(uint16_t layer_number);
    stream_layer_base(const stream_layer_base&) = delete;
    stream_layer_base& operator=(const stream_layer_base&) = delete;
    virtual ~stream_layer_base() = default;

    // Builds the layer's trigger tree from the loaded definitions; brick
    // layers have none and answer true.
    virtual bool build_trigger_tree(const zone_trigger_records* records, uint32_t count, v_allocator* allocator);
    // Gives back every request of the loaded list, destroys every container
    // of every entry (tables last to first; one still requested elsewhere
    // stays), and empties the tables and both lists. Trigger layers walk the
    // tables first to last and forget their tree.
    virtual void unload_all();
    // The zones of this layer at the point, at most `capacity`; their count.
    // The base lists none.
    virtual uint32_t gather(const vector3& point, world_cell_id* out, uint32_t capacity);
    // The ids of the layer's cells that overlap [min, max] (brick layers);
    // the base has no cells.
    virtual uint32_t cells_in_box(const vector3& min, const vector3& max, world_cell_id* out, uint32_t capacity) const;
    // Enters a zone file's container in the layer's entries (the zone layout
    // build's fill); the base takes none.
    virtual bool add_zone_file(const char* zone_name, bool compact, v_allocator* allocator);
    // The box of an entry; the base gives the origin for both corners.
    virtual void entry_bounds(vector3* min, vector3* max, const stream_layer_entry* entry) const;
    // Requests the containers of the ids: with `all_slots` every container
    // of the entry (an entry with none is skipped), else the current
    // variant's (none: skipped); a requested id joins the loaded list and its
    // loaded variant becomes the current one. Ids without an entry are
    // skipped.
    virtual void load(const world_cell_id* ids, uint32_t count, bool all_slots);
    // Releases the loaded variant's container of each id (or every
    // container), after its zones' objects are detached, and takes the id
    // off the loaded list.
    virtual void unload(const world_cell_id* ids, uint32_t count, bool all_slots);

    // The box of the whole layer; the base gives the origin for both corners.
    virtual void get_bounds(vector3* min, vector3* max) const;
    // The cell box of a four-digit grid name (column, then row); the base
    // gives the origin for both corners.
    virtual void name_bounds(const char* name, vector3* min, vector3* max) const;
    // The containers of every entry (empty slots left out), their number
    // and, at most `capacity`, the containers themselves.
    uint32_t container_count() const;
    uint32_t list_containers(stream2_container** out, uint32_t capacity) const;
    // The containers of the id's entry, at most `capacity`; 0 without one.
    uint32_t entry_containers(stream2_container** out, uint32_t capacity, world_cell_id id) const;

    // The entry an id names, or null: the id's layer must be this one (and
    // not 6 or 7); with bit 12 the table is bits 11-7 and the entry bits
    // 6-0, else table 0 and bits 12-0; the entry must carry this layer.
    stream_layer_entry* entry_of(world_cell_id id) const;
    // The tables the layer reads (the caller keeps them); at most 6.
    void set_tables(stream_entry_table* entry_tables, uint32_t count);

    uint16_t layer;
    stream_entry_table* tables = nullptr;
    uint32_t table_count = 0;
    uint32_t entry_capacity = 0;  // container slots given to each new entry
    stream_id_list loaded{};
    stream_id_list requested{};

protected:
    // unload_all with the tables walked in the order given.
    void unload_all_tables(bool last_first);
    // Puts the container into entry `index` of `table`, making the entry
    // (column, row, this layer, `entry_capacity` slots) when there is none:
    // a name with "^" or "~" takes the next slot (slot 0 stays for the plain
    // container), any other slot 0. False when the entry cannot be had or
    // has no slot left.
    bool place_zone_container(uint32_t table, uint32_t index, uint8_t column, uint8_t row, const char* name,
                              stream2_container* container, v_allocator* allocator);
};

// The entry table a zone name selects: "dlc" and digits that number, any
// other name table 0; -1 for a number beyond the tables.
int32_t stream_zone_table_of(const char* zone_name);
// The compact container of an always-loaded entry table: "awld_compact" for
// table 0, "dlc<table>_awld_compact" for the others. The snprintf result.
int stream_compact_container_name(uint32_t table, char* out, size_t size);

// The container of an entry's current variant, or null.
stream2_container* stream_entry_current_container(const stream_layer_entry* entry);
// The name of the entry's plain container (slot 0), or null.
const char* stream_entry_name(const stream_layer_entry* entry);
