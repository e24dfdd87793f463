// The scene's parameter block: the values the game hands the frame pipeline
// once per frame (grading layers, tint, light intensities, time values, the
// level-of-detail centre, the one-frame marks), and what the scene renderer
// was handed (camera, anti-aliasing mode, render mode, highlight, sky
// entity, options). For now a plain record the scene holds: the frame
// pipeline that reads it comes with its own subsystem, and the scene
// renderer's world draw and final pass are the stand-ins described at
// rl_scene_renderer_final_pass.
//
// Written by the main thread while the render thread is idle (between its
// frames), read by the render thread while it draws.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

class rl_camera;
class rl_scene_entity;

constexpr int32_t RL_GRADING_LAYERS = 4;
constexpr int32_t RL_SCENE_VECTOR_ROWS = 8;

struct scene_parameter_block {
    // Defaults of a new scene.
    float default_values[2] = {0.007f, 0.007f};
    vector4 default_vector = {0.1f, 0.1f, 0.1f, 1.0f};
    // Copied each scene update.
    float range_max = 0.6f;
    float range_min = 4.0f;
    uint8_t range_changed = 0;
    vector3 tint = {1.0f, 1.0f, 1.0f};
    vector4 tod_vectors[4] = {};
    float tod_values[6] = {};
    uint8_t tod_switches[3] = {};
    void* tod_object = nullptr;
    float tod_int_value = 0.0f;
    uint8_t cust_switch = 0;
    float value_b = 1.0f;
    float value_c = 0.0f;
    float value_d = 0.0f;
    uint8_t switch_c = 0;
    vector3 vector_a = {-10000.0f, -10000.0f, -10000.0f};
    vector4 color_scale = {1.0f, 1.0f, 1.0f, 1.0f};
    vector4 vector_table[RL_SCENE_VECTOR_ROWS] = {};
    // Grading layers handed over this frame (0 when the bottom one is
    // missing) with their composed weights.
    int32_t grading_count = 0;
    int32_t grading_ids[RL_GRADING_LAYERS] = {-1, -1, -1, -1};
    float grading_weights[RL_GRADING_LAYERS] = {};
    float light_intensities[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float video_value = 1.0f;
    int32_t video_ids[3] = {-1, -1, -1};
    float peak_value = 0.0f;
    int32_t motion_blur_quality = 3;
    uint8_t motion_blur_on = 0;
    float motion_blur_amount = 0.0f;
    int32_t anisotropy = 0;
    // Game clock seconds, their fraction and the seconds times pi.
    float time_values[3] = {};
    vector3 lod_centre = {0.0f, 0.0f, 0.0f};
    uint8_t lod_update = 0;
    int32_t highlight_technique = -1;
    float highlight_values[2] = {5.0f, 3.0f};
    uint8_t tod_lock = 0;
    uint8_t render_mode = 0;
    uint8_t cut_mark = 0;
    float renderer_pair[2] = {0.0f, 0.0f};
    rl_scene_entity* sky_entity = nullptr;
    int32_t option_value = 0;
    uint8_t settings_changed = 0;
    uint8_t ui_scene_switch = 0;
    rl_camera* camera = nullptr;
};
