// The property keys of the root classes and the calls that fill creation
// property lists with them. Data properties are taken only at exactly their
// size (12 bytes for a position, 36 for an orientation, 1 for a flag byte);
// anything else is ignored as absent.
//
// Keys that carry raw pointers ("object_dcmo") are only ever filled by code
// in the same process: they are read through object_props_get_pointer,
// which answers nothing for a list that does not own its buffer (one that
// points into loaded level data). No tool writes them.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/object_prop_list.h"
#include "lib/jolib/util/math/math_types.h"

class base_object;
struct dc_master_object;

inline constexpr object_prop_key object_position_key{"object_position"};
inline constexpr object_prop_key object_orientation_key{"object_orientation"};
inline constexpr object_prop_key object_smart_transform_key{"object_smart_transform"};
inline constexpr object_prop_key object_is_cutscene_key{"object_is_cutscene"};
inline constexpr object_prop_key object_ignore_zone_activation_key{"object_ignore_zone_activation"};
inline constexpr object_prop_key object_dcmo_key{"object_dcmo"};
inline constexpr object_prop_key human_variant_checksum_key{"human_variant_checksum"};

// The keys whose entries carry raw pointers. Only code in this process fills
// them; the content tools refuse to write them and lists over stored bytes
// never answer them.
inline constexpr const object_prop_key* object_prop_pointer_keys[] = {&object_dcmo_key};

// Empties a fresh list (every field zeroed: a list that owned a buffer is
// cleared first by its user).
void object_props_init(object_prop_list* list);
// Empties it and adds the transform.
void object_props_init_transform(object_prop_list* list, const vector3& position, const matrix33& orientation);
// "object_position" (12 bytes) and "object_orientation" (36 bytes, rvec
// first).
void object_props_set_transform(object_prop_list* list, const vector3& position, const matrix33& orientation);
void object_props_set_transform_of(object_prop_list* list, const base_object* object);
// "object_is_cutscene" and "object_ignore_zone_activation": one byte 1.
void object_props_set_cutscene(object_prop_list* list);
void object_props_set_ignore_zone_activation(object_prop_list* list);
// "object_dcmo": the replication entry the new object binds to; nothing for
// null.
void object_props_set_dcmo(object_prop_list* list, dc_master_object* record);
// "human_variant_checksum": 4 bytes.
void props_set_human_variant_checksum(object_prop_list* list, uint32_t value);

// The pointer stored under a pointer-valued key (a data entry of exactly 8
// bytes) of a list built in this process; null for anything else, and always
// for a list that does not own its buffer.
void* object_props_get_pointer(object_prop_list* list, const object_prop_key& key);
// A data entry of exactly `size` bytes copied to `out`: true; false, `out`
// unchanged, for anything else.
bool object_props_read_exact(object_prop_list* list, const object_prop_key& key, void* out, uint32_t size);
