// Records of the zone files that the world streamer reads, for reader and
// writer alike. Offsets are those of the files; name offsets count from the
// start of the file data and are resolved on access.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

struct plane_tree;

constexpr uint32_t ZONE_TRIGGER_DEPENDENCIES_MAX = 8;
constexpr uint32_t ZONE_TRIGGER_NO_NAMES = 0xFFFFFFFFu;

/// A trigger volume of an interior zone (152 bytes): kind 8 (a layer-1
/// trigger), 9 or 10 (layer 2); its box, the plane tree that shapes it (null:
/// the box alone) and the zones it needs loaded with it.
struct zone_trigger_definition {
    uint32_t kind;
    uint32_t name_offset;
    uint32_t dependency_count;         // 0-8
    uint32_t dependency_names_offset;  // that many names in a row; ZONE_TRIGGER_NO_NAMES
    vector3 box_min;
    vector3 box_max;
    uint8_t zero_40[16];
    const plane_tree* tree;                                  // filled at load
    uint8_t dependencies[ZONE_TRIGGER_DEPENDENCIES_MAX][5];  // u16 zone id (0xFFFF in the file), 3 zero bytes
    uint8_t zero_104[48];
};
static_assert(sizeof(zone_trigger_definition) == 152);
static_assert(offsetof(zone_trigger_definition, name_offset) == 4);
static_assert(offsetof(zone_trigger_definition, dependency_count) == 8);
static_assert(offsetof(zone_trigger_definition, dependency_names_offset) == 12);
static_assert(offsetof(zone_trigger_definition, box_min) == 16);
static_assert(offsetof(zone_trigger_definition, box_max) == 28);
static_assert(offsetof(zone_trigger_definition, tree) == 56);
static_assert(offsetof(zone_trigger_definition, dependencies) == 64);

inline uint16_t zone_trigger_dependency(const zone_trigger_definition& d, uint32_t i)
{
    return static_cast<uint16_t>(d.dependencies[i][0] | (d.dependencies[i][1] << 8));
}
inline void zone_trigger_set_dependency(zone_trigger_definition* d, uint32_t i, uint16_t id)
{
    d->dependencies[i][0] = static_cast<uint8_t>(id & 0xFF);
    d->dependencies[i][1] = static_cast<uint8_t>(id >> 8);
}

/// A run of loaded definitions and the file data their names count from.
struct zone_trigger_records {
    const char* base;
    zone_trigger_definition* definitions;
    uint32_t count;
};
