// Cameras: a transform, a field of view and clip distances turned into the
// camera-relative view, the projection (with temporal anti-aliasing jitter
// and tiled rendering), the previous frame's pair for motion vectors and two
// frusta, handed to the calling thread's state manager each frame.
//
// A camera is updated by one thread at a time.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_frustum.h"
#include "lib/render_lib/rl_scene_entity.h"

/// Renderer settings the cameras read.
struct rl_camera_settings {
    float cut_distance = 10.0f;  // a move this far resets the previous-frame pair
    float jitter_scale = 1.0f;
    int32_t jitter_pattern = 1;      // 1: two samples, 2: four, 3: eight, other: none
    int32_t pipeline_override = -1;  // the frame pipeline's; jitter only at -1
};
rl_camera_settings& rl_camera_get_settings();

class rl_camera : public rl_scene_entity {
public:
    rl_camera();
    // Runs the destructor and frees the memory.
    void release() override;

    matrix33 previous_orientation = matrix33_identity;
    vector3 previous_position = {0.0f, 0.0f, 0.0f};
    matrix44 projection;
    matrix44 previous_projection;  // jitter removed
    matrix44 view;                 // camera-relative
    matrix44 previous_view;
    float fov = 45.0f;     // vertical degrees; the half height when orthographic
    rl_frustum frustum;    // near to far
    rl_frustum frustum_b;  // near to far_b
    float near_distance = 0.01f;
    float far_distance = 10.0f;
    float far_b = 10.0f;
    float depth_offset = 0.0f;  // raised while the wireframe overlay draws
    uint8_t no_depth_offset = 0;
    uint8_t orthographic = 0;
    uint8_t divide_aspect = 1;  // divide the aspect ratio by the window context's following value
    uint8_t force_update = 0;   // rebuild the previous-frame pair every frame
    // Read by the frame pipeline.
    uint8_t pipeline_byte = 0;
    int32_t pipeline_mode = 3;
    float pipeline_value = 0.35f;
    int32_t pipeline_index = 0;
    float pipeline_pair[2] = {0.5f, 0.5f};
    int32_t frame_count = 0;  // selects the jitter sample
};

/// A camera from the renderer allocator (16-byte aligned); null without
/// room.
rl_camera* rl_camera_create();
/// The per-frame update: the camera becomes the thread state manager's
/// current camera, the matrices and frusta are rebuilt, and on a cut (a move
/// of the cut distance or more, or force_update) the previous-frame pair is
/// reset to the current one; the pairs go to the state manager.
void rl_camera_update_matrices(rl_camera* camera);
/// Raises frame_count and clears the state manager's current camera.
void rl_camera_end_frame(rl_camera* camera);
/// Copies the current orientation, position, projection (jitter removed)
/// and view into the previous fields.
void rl_camera_store_previous(rl_camera* camera);
/// Rebuilds view, projection, both frusta and (perspective) the previous
/// view, handing nothing to the state manager.
void rl_camera_update_current(rl_camera* camera);
void rl_camera_get_fov(const rl_camera* camera, float* horizontal, float* vertical);
/// 2 atan(tan(v/2) aspect) in degrees, with the aspect ratio of the thread's
/// window context (1.0 without one), divided by its following value when
/// `divide` is set.
float rl_horizontal_fov(float vertical_degrees, bool divide);
