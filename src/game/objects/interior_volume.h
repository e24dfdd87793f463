// interior_volume: a placed box, optionally cut down by a tree of planes,
// that outlines an interior. A volume with the zone-defining flag and a zone
// id of trigger layer 1 or 2 defines that trigger zone: the zone lookup asks
// it whether a point lies inside (world_zones.h).
//
// For now it holds what the zone queries read: the box, the plane tree, the
// zone it defines and its flag word. Loading, activation, settings and swaps
// come with the placed objects. Main thread only.
#pragma once

#include <cstdint>

#include "game/level/world_zones.h"
#include "game/objects/object_placeholders.h"
#include "lib/jolib/util/math/math_types.h"

struct plane_tree;

// interior_volume::interior_flags: settings flags and state bits share the
// word.
constexpr uint32_t INTERIOR_VOLUME_IS_EXTENTS = 0x400000;  // outlines (defines) an interior zone
constexpr uint32_t INTERIOR_VOLUME_INCLUDED = 0x800000;
constexpr uint32_t INTERIOR_VOLUME_ACTIVE = 0x1000000;

// The tolerance of the point test, in metres.
constexpr float INTERIOR_VOLUME_TOLERANCE = 0.0001f;

class interior_volume : public listed_object<base_object, 21> {
public:
    bbox box{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    const plane_tree* tree = nullptr;  // fixed up; null: the box alone
    world_cell_id interior_zone_id = WORLD_ZONE_INVALID;
    uint32_t interior_flags = 0;
};

// False for null; true when the point lies in the box and, when there is
// one, in the plane tree, both within 0.0001.
bool interior_volume_contains_point(const interior_volume* volume, const vector3& point);
bool interior_volume_is_active(const interior_volume* volume);
