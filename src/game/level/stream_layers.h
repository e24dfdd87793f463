// The brick stream layers: layers whose zones are the cells of a regular
// grid (layer 0, one cell around the whole world; layer 3, the city zones;
// layer 4, their quarters). A brick layer lists the cells its load box
// around the focus overlaps, nearest first. Main thread only (the city-load
// thread during a load); no lock, and nothing here allocates.
#pragma once

#include <cstdint>

#include "game/level/stream_layer.h"
#include "game/level/world_layout.h"

// Cells a brick gather considers at most before it cuts to its capacity.
constexpr uint32_t STREAM_BRICK_GATHER_CELLS = 256;
// Tolerance of the cell enumeration: boxes that only touch do not overlap.
constexpr float STREAM_BRICK_EPSILON = 0.005f;

/// The geometry of a brick layer. Rows run from high z down; rows whose
/// index / period is even are shifted by `shift` along x; `offset` moves
/// every cell.
struct stream_brick_grid {
    int32_t columns = 0;
    int32_t rows = 0;
    vector3 cell{0.0f, 0.0f, 0.0f};      // cell size
    vector3 load_box{0.0f, 0.0f, 0.0f};  // full size of the box around the focus
    float shift = 0.0f;
    int32_t period = 1;
    vector3 offset{0.0f, 0.0f, 0.0f};
};

// The grid of brick layer 0, 3 or 4 of a world with these settings; a
// single-zone world has one cell of the whole city in layers 3 and 4.
stream_brick_grid stream_brick_grid_for(uint32_t layer, const world_grid_settings& settings, bool single_zone);

class stream_layer_brick : public stream_layer_base {
public:
    stream_layer_brick(uint16_t layer_number, const stream_brick_grid& brick_grid);

    // The cells of entries the load box around the point overlaps, at most
    // `capacity`: when more overlap, those nearest the point (by squared
    // distance to their cell box). Nothing for a point that is not finite or
    // a grid without cells.
    uint32_t gather(const vector3& point, world_cell_id* out, uint32_t capacity) override;
    // The cell box of the entry's column and row.
    void entry_bounds(vector3* min, vector3* max, const stream_layer_entry* entry) const override;
    // Without `all_slots` the ids load row by row, then column by column;
    // every id with an entry takes its current variant as the loaded one,
    // also an id that was skipped.
    void load(const world_cell_id* ids, uint32_t count, bool all_slots) override;
    // Enters the zone's container in every cell its grid name's box overlaps
    // (a name that is not a grid name: the whole city); layer 4 takes the
    // quarter pieces <name>h<i>, a compacting layer 0 "awld_compact", and
    // layer 0 only the ids of the table the name selects. A missing
    // container fails layers other than 0 and 4.
    bool add_zone_file(const char* zone_name, bool compact, v_allocator* allocator) override;

    // The box of every cell, shifted rows included.
    void get_bounds(vector3* min, vector3* max) const override;
    // A name that is not four digits gives the origin for both corners.
    void name_bounds(const char* name, vector3* min, vector3* max) const override;

    void cell_bounds(int32_t column, int32_t row, vector3* min, vector3* max) const;
    // The ids of the cells that overlap [min, max] by more than the
    // tolerance, row by row from the top; layer 0 adds the cell's id in each
    // further entry table. At most `capacity`; their count.
    uint32_t cells_in_box(const vector3& min, const vector3& max, world_cell_id* out, uint32_t capacity) const override;
    // Whether the grid has cells: a finite size above 0, a column and a row.
    bool has_cells() const;

    stream_brick_grid grid;
};

struct recursive_bbox;
struct zone_trigger_definition;

/// A node of a trigger tree: the entry whose slots hold the container the
/// definition names, and that slot as the variant.
struct stream_trigger_node {
    world_cell_id id;
    uint16_t variant;
    uint32_t reserved;
    const zone_trigger_definition* definition;
    uint64_t reserved_1;
};
static_assert(sizeof(stream_trigger_node) == 24);

// Candidates weighed per entry at most when several volumes of one entry
// hold the point.
constexpr uint32_t STREAM_TRIGGER_CANDIDATES = 8;

// A layer whose zones are wanted while the focus lies inside their trigger
// volumes (layers 1, 2 and 5). Its entries sit in tables of 200, 20, 20, 20,
// 20 and 20.
class stream_layer_trigger : public stream_layer_base {
public:
    explicit stream_layer_trigger(uint16_t layer_number) : stream_layer_base(layer_number) {}

    // Builds the tree (a bounding-box tree from the allocator) of the
    // definitions this layer streams: layer 1 kind 8, layer 2 kinds 9 and
    // 10, others every kind; a definition whose name no entry holds is left
    // out. False when a tree exists or the build fails. Needs the core
    // library's default stack pool for the build.
    bool build_trigger_tree(const zone_trigger_records* records, uint32_t count, v_allocator* allocator) override;
    // Tables first to last; the tree is forgotten (its memory is the
    // allocator's).
    void unload_all() override;
    // The entries whose current variant's volume holds the point (the
    // volume whose box centre is nearest when several do), each followed by
    // its dependencies, at most `capacity`. Nothing without a tree or for a
    // point that is not finite.
    uint32_t gather(const vector3& point, world_cell_id* out, uint32_t capacity) override;
    // Enters the zone's container in the entry of the table the name
    // selects whose plain container has the same base name (the name up to
    // its first "^" or "~", case ignored), else in a new entry at the end.
    // False for a missing container or a full table.
    bool add_zone_file(const char* zone_name, bool compact, v_allocator* allocator) override;

    recursive_bbox* tree = nullptr;
};
