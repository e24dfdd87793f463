// A state data block: the per-draw render parameters that are not pipeline
// objects (viewport and scissor rectangles, depth range, tint and base
// colours, the parameter vectors behind several engine constants, and the
// texture or material of immediate-mode primitives). Each state manager
// holds one current block.
//
// One object, two vocabularies: the fields keep the block's own names; the
// state manager's setters keep theirs. The mapping:
//   set_value_f       parameter vector A (3 floats and a u32) and B (4 u32)
//   set_scale_a, _b   tint factor 1, tint factor 2
//   set_value_a       viewport depth offset (1/65536 units)
//   set_depth_range   viewport minimum and maximum depth
//   set_value_b       vector C           set_base_color   base colour
//   set_value_c, _d   colour D, colour E set_value_g      vector F
//   set_camera_offset vector G           set_value_h      vector H
//   set_value_e       scalar I           set_value_i, _j  scalar J, scalar K
//   set_texture, set_video_planes, set_material_id, set_draw_color:
//                     the primitive texture id, the three primitive texture
//                     ids, the primitive material id and the draw colour.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

class rl_state_data : public rl_base_object {
public:
    // A copy of this block (the platform block's clone); null when none can
    // be made.
    virtual rl_state_data* clone() const = 0;

    // Copies the fields that a clone carries: everything but parameter
    // vector B, vector H and scalars J and K.
    void copy_cloned_fields_to(rl_state_data* target) const;

    uint64_t reserved_a = 0;
    uint32_t reserved_b = 0;
    float parameter_a[3] = {};
    uint32_t parameter_a_w = 0;
    uint32_t parameter_b[4] = {};
    float tint_factor_1 = 1.0f;
    float tint_factor_2 = 1.0f;
    int32_t viewport_depth_offset = 0;
    float viewport_min_depth = 0.0f;
    float viewport_max_depth = 1.0f;
    int32_t scissor[4] = {};   // left, top, right, bottom
    int32_t viewport[4] = {};  // left, top, right, bottom
    float tint_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float vector_c[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    float base_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float color_d[4] = {};
    float color_e[4] = {};
    float vector_f[4] = {};
    float vector_g[3] = {};
    float vector_h[4] = {};
    float scalar_i = 0.0f;
    float scalar_j = 0.0f;
    float scalar_k = 0.0f;
    int32_t primitive_texture_id = -1;
    int32_t primitive_texture_ids[3] = {-1, -1, -1};
    uint32_t primitive_material_id = 0xFFFF;
    float draw_color[4] = {};
};
