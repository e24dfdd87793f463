// Level meshes (".clmesh_pc" files in the zone containers) as the zone load
// finds them, and the light clip and rain killer meshes of a zone. For now a
// mesh is found when its container lists a file of that name and has a unit
// box, no physics shape and no render records, until the mesh loaders read
// the files; the clip and killer sets are empty. Main thread.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

class hkpShape;
struct stream2_container;

/// A level mesh file.
struct level_mesh_file {
    vector3 box_min;
    vector3 box_max;
    hkpShape* physics_shape;        // null: collision uses a box of half the mesh box
    const void* render_records[2];  // the mesh's render record list
    int32_t low_detail_index;       // -1: no low-detail record
};

// The mesh of that file name in the container, or null.
const level_mesh_file* mesh_file_find(const char* name, const stream2_container* container);

// The light clip meshes of a zone's section payload, or null on failure; an
// empty set for now. Released with light_clip_meshes_release.
void* light_clip_meshes_create(uint16_t zone_id, const uint8_t* data, uint64_t size);
void light_clip_meshes_release(uint16_t zone_id, void* meshes);
// The rain killer meshes likewise.
void* rain_killer_meshes_create(uint16_t zone_id, const uint8_t* data, uint64_t size);
void rain_killer_meshes_release(uint16_t zone_id, void* meshes);
