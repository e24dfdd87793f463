// The writer of a zone's files (game/level/zone_file_format.h): the fast and
// slow zone headers with their versioned file headers, the fast and slow
// zone data with their sections, and the size of the zone's "Buffer".
//
// It refuses what the zone load would refuse: counts past what the format
// holds, indices out of range, collision batches the reader would split
// differently, names that do not fit, and blocks the physics readers reject.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/jolib/util/math/math_types.h"
#include "physdata/physdata_write.h"
#include "worldpack/worldpack_write.h"

/// A level mesh placed in the zone.
struct worldpack_zone_placement {
    uint64_t key = 0;
    std::string name;
    std::string mesh;  // the level mesh's stem; its files are "<stem>~l1.clmesh_pc" and the like
    vector3 position{0.0f, 0.0f, 0.0f};
    quaternion orientation{0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t flags = 0;
    uint64_t link = ~uint64_t{0};       // an index in the zone's always-loaded companion
    uint32_t constraint = 0xFFFFFFFFu;  // the placement's list of the zone's constraint lists
    // Items of the extra block: written when flags carry C_OBJECT_FLAG_EXTRA_DATA.
    std::vector<std::vector<uint8_t>> extra_items;  // 20 bytes each
};

/// A box of water.
struct worldpack_zone_water {
    vector3 centre{0.0f, 0.0f, 0.0f};
    vector3 half_extents{1.0f, 1.0f, 1.0f};
    uint32_t surface_kind = 0;
};

/// A trigger volume of an interior: kind 8 (layer 1), 9 or 10 (layer 2).
struct worldpack_zone_trigger {
    uint32_t kind = 8;
    std::string name;
    vector3 box_min{0.0f, 0.0f, 0.0f};
    vector3 box_max{0.0f, 0.0f, 0.0f};
    std::vector<std::string> dependencies;  // at most 8
};

/// A parking box: a spot where a vehicle may stand.
struct worldpack_zone_parking {
    vector3 centre{0.0f, 0.0f, 0.0f};
    vector3 half_extents{1.0f, 1.0f, 2.0f};
};

struct worldpack_zone {
    std::string name;
    uint8_t type = 0;  // the headers' zone type byte
    std::vector<worldpack_zone_placement> placements;
    // Placement indices per collision batch: every batch but the last holds
    // exactly 1,022 (the reader splits by that count).
    std::vector<std::vector<uint32_t>> collision_batches;
    std::vector<uint32_t> links;  // placements linked to the trigger zones around them
    std::vector<worldpack_zone_water> water;
    std::vector<worldpack_zone_trigger> triggers;
    bool fading_grid = false;  // a grid of the placements with one sub-grid
    // The editor geometry's ground: a quad of four corners in order; empty
    // for none. It goes to the slow part.
    std::vector<vector3> ground;
    std::vector<worldpack_zone_parking> parking;
    // Mover constraints: templates, joints between placed objects, and per
    // object that has joints a list of them (a placement names its list).
    std::vector<physdata_constraint_template> constraint_templates;
    std::vector<physdata_constraint_instance> constraint_instances;
    std::vector<physdata_constraint_list> constraint_lists;
    worldpack_blob objects;  // written as "Objects" when it holds any
};

/// The files of one zone. A part without data is left empty (no header and
/// no data file).
struct worldpack_zone_data {
    std::vector<uint8_t> fast_header;
    std::vector<uint8_t> fast_data;
    std::vector<uint8_t> slow_header;
    std::vector<uint8_t> slow_data;
    uint64_t buffer_size = 0;  // 8 a placement
};

// A zone header file: the versioned file header of `names` with the zone
// header and one reference per name ending ".lmeshx" after it.
std::vector<uint8_t> worldpack_zone_header(uint8_t type, uint32_t version, const std::vector<std::string>& names);

// The plane tree of an axis-aligned box: six planes facing in, chained
// front to front (lib/jolib/util/math/plane.h's stored layout).
std::vector<uint8_t> worldpack_box_plane_tree(const vector3& box_min, const vector3& box_max);

// Writes the zone's files into `out`. False with a message naming the zone
// and what is wrong, and `out` unchanged, for anything the load refuses.
bool worldpack_write_zone(const worldpack_zone& zone, worldpack_zone_data& out, std::string& error);
