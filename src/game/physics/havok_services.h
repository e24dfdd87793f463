// Small physics services: tree code blocks and collision blobs, the ground
// under a point, a human's collision layer, shape-key paths and a vector
// normalisation. Main thread, except the block readers, which only read
// their buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "platform/physics/physics_data.h"

// The tree code of a block of `size` bytes, referenced in place (the block
// must outlive it); false for a bad tag, a version below 300, no code or a
// block shorter than its code.
bool havok_mopp_code_from_block(const void* block, size_t size, hkp_mopp_code* out);

// Reads the blob at *cursor of a buffer of `size` bytes (pads counted from
// the buffer's start) and moves the cursor past it; false, the cursor
// unchanged, for a blob that does not fit.
bool havok_collision_blob_read(hkp_collision_blob* out, size_t* cursor, const void* buffer, size_t size);

// The ground below the point: a closest ray from 0.05 above to 500 below on
// filter 89. A hit moves the point there and gives its zone id (0xFFFF for a
// body without one); no hit leaves the point and gives 0xFFFF.
void havok_find_ground(uint16_t* zone_id, vector3* point);

// The vector's length, the vector scaled to 1; below 1.1920929e-7 the
// vector becomes zero and 0 is returned.
float vector_normalize_length(vector4* v);

class human;
class hkpShape;

// Sets the filter word of the human's controller phantom (and re-runs the
// filter on it when the word changed). With `send` and a replicated human,
// the layer also goes to every connection of the session (human message,
// sub-message 19). Nothing for a null, pending or untyped human or one
// without a controller, and nothing for a layer whose low 16 bits are 128
// or more (outside the layer matrix).
void human_set_collision_layer(human* h, uint32_t layer, bool send);
// Re-runs the world's filter on the human's controller phantom.
void human_refresh_phantom_filter(human* h);

// One level of a resolved shape-key path: the shape, and the key that led to
// it (hk_invalid_shape_key at the root). A mesh key gives the mesh itself
// with the triangle's key: triangles are not shapes of their own.
struct havok_shape_path_entry {
    const hkpShape* shape;
    uint32_t key;
};

// Walks `keys` (root first, ending with hk_invalid_shape_key) from `root`:
// shapes[0] is the root, then one entry per key. False for a null root, a
// key whose shape is no container or names no child, more than `maximum`
// entries, or `maximum` keys without the end key. `scratch` is not used (the
// layer's children are shared shapes) and may be null.
bool havok_shape_key_path_resolve(int32_t* count, havok_shape_path_entry* shapes, void* scratch, const hkpShape* root,
                                  const uint32_t* keys, int32_t maximum);
