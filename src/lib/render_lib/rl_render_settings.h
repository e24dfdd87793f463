// The render settings table: the scene renderer's tunable floats (lighting
// intensities, HDR and tone mapping, bloom and lens effects, depth of field,
// SSAO, volumetric light, subsurface scattering, reflections and cube maps,
// water, puddles and rain, sharpening, motion blur) and a table that finds
// each one by name, without regard to case.
//
// The list below is the record: its order is the layout, and the code and
// the tests both read it. Each row is (name, full default, member default,
// set by the member form): the member form (the scene renderer's own
// record) sets only 53 rows and leaves the others at 0.
//
// A record has no lock of its own: gameplay code sets values while it
// prepares frame data and the scene renderer reads them when it renders.
#pragma once

#include <cstdint>

#include "lib/jolib/util/hash/hash_table.h"

// clang-format off
#define RL_RENDER_SETTINGS(X) \
    X(directional_front_light_intensity, 0.4f, 0.0f, false) \
    X(directional_back_light_intensity, 0.01f, 0.0f, false) \
    X(ambient_light_intensity, 0.6f, 0.0f, false) \
    X(spot_light_intensity, 1.0f, 0.0f, false) \
    X(point_light_intensity, 3.0f, 0.0f, false) \
    X(sky_intensity_multiplier, 0.25f, 0.0f, false) \
    X(fog_intensity_multiplier, 0.25f, 0.0f, false) \
    X(particle_self_illumination_multiplier, 1.0f, 0.0f, false) \
    X(particle_light_multiplier, 1.0f, 0.0f, false) \
    X(local_ambient_intensity, 0.1f, 0.0f, false) \
    X(global_ambient_intensity, 0.1f, 0.0f, false) \
    X(particle_brightness, 0.5f, 0.0f, false) \
    X(emissive_intensity, 0.5f, 0.0f, false) \
    X(tube_light_intensity, 0.2f, 0.0f, false) \
    X(tube_light_fade_offset, 100.0f, 0.0f, false) \
    X(tube_light_fade_offset_max, 200.0f, 0.0f, false) \
    X(tube_light_fade_enabled, 0.0f, 0.0f, false) \
    X(corona_brightness, 2.0f, 0.0f, false) \
    X(dof_bokeh_threshold, 0.15f, 0.15f, true) \
    X(dof_bokeh_strength, 1.0f, 1.0f, true) \
    X(dof_bokeh_scale, 5.0f, 5.0f, true) \
    X(dof_override_focus, 0.0f, 0.0f, true) \
    X(dof_override_bokeh, 0.0f, 0.0f, true) \
    X(dof_multiply_aperture, 0.0f, 0.0f, true) \
    X(dof_focus_far, 0.0f, 1.0f, true) \
    X(dof_focus_near, 0.0f, 1.0f, true) \
    X(dof_aperture_bg, 2.0f, 1.0f, true) \
    X(dof_aperture_fg, 2.0f, 1.0f, true) \
    X(dof_override_enable, 0.0f, 0.0f, true) \
    X(dof_multiply_enable, 0.0f, 0.0f, true) \
    X(dof_expensive_fix, 0.0f, 0.0f, true) \
    X(dof_focus_start_a, 0.0f, 1.0f, true) \
    X(dof_focus_start_b, 5.0f, 1.0f, true) \
    X(dof_focus_end_a, 30.0f, 1.0f, true) \
    X(dof_focus_end_b, 50.0f, 1.0f, true) \
    X(dof_blur_radius_bg, 2.0f, 1.0f, true) \
    X(dof_blur_radius_fg, 2.0f, 1.0f, true) \
    X(hdr_adapt_time, 1.0f, 0.2f, true) \
    X(hdr_key_value, 0.18f, 0.18f, true) \
    X(hdr_bloom_amount, 0.1f, 0.1f, true) \
    X(hdr_EV_min, -12.0f, -12.0f, true) \
    X(hdr_EV_max, 2.0f, 2.0f, true) \
    X(hdr_adapt_EV_min, -6.0f, -6.0f, true) \
    X(hdr_adapt_EV_max, -2.0f, -2.0f, true) \
    X(hdr_tonemap_operator, 2.0f, 2.0f, true) \
    X(hdr_lock_adapt, 0.0f, 0.0f, true) \
    X(hdr_lock_adapt_EV, 2.0f, 2.0f, true) \
    X(hdr_scurve_toe, 0.55f, 0.55f, true) \
    X(hdr_scurve_shoulder, 0.61f, 0.61f, true) \
    X(hdr_scurve_steep, 0.4f, 0.4f, true) \
    X(hdr_scurve_bias, 0.0f, 0.0f, true) \
    X(hdr_bloom_sigma, 2.0f, 2.0f, true) \
    X(hdr_bloom_threshold, 0.0f, 0.0f, true) \
    X(hdr_bloom_boost, 0.0f, 0.0f, true) \
    X(hdr_dithering_amount, 0.01f, 0.01f, true) \
    X(hdr_distortion_amount, 0.05f, 0.05f, true) \
    X(hdr_barrel_factor, 0.03f, 0.03f, true) \
    X(hdr_vignette_amount, 0.5f, 0.5f, true) \
    X(hdr_chromatic_abberation, 0.0025f, 0.0025f, true) \
    X(hdr_noise_level, 10.0f, 10.0f, true) \
    X(obs_amount, 1.0f, 1.0f, true) \
    X(obs_normals, 1.0f, 1.0f, true) \
    X(obs_power, 1.0f, 1.0f, true) \
    X(ssao_me_noise_filter_tolerance, -3.0f, 0.0f, false) \
    X(ssao_me_blur_tolerance, -5.0f, 0.0f, false) \
    X(ssao_me_upsample_tolerance, -6.0f, 0.0f, false) \
    X(ssao_me_rejection_falloff, 2.0f, 0.0f, false) \
    X(ssao_me_accentuation, 0.025f, 0.0f, false) \
    X(ssao_me_hierarchy_depth, 3.0f, 0.0f, false) \
    X(sss_level, 2.0f, 0.0f, false) \
    X(sss_correction, 4000.0f, 0.0f, false) \
    X(sss_translucency_mode, 0.0f, 0.0f, false) \
    X(sss_translucency_light_angle_border, 0.5f, 0.0f, false) \
    X(sss_translucency_mask_intensity, 0.0f, 0.0f, false) \
    X(vl_enable, 1.0f, 0.0f, false) \
    X(vl_directional, 1.0f, 0.0f, false) \
    X(vl_ambient_fog, 1.0f, 0.0f, false) \
    X(vl_spot_lights, 0.0f, 0.0f, false) \
    X(vl_dir_light_scale, 0.3f, 0.0f, false) \
    X(vl_dir_cut_off_dist, 10000.0f, 0.0f, false) \
    X(vl_dir_num_samples, 32.0f, 0.0f, false) \
    X(vl_dir_mie_phase_function, 0.5f, 0.0f, false) \
    X(vl_dir_density, 1.0f, 0.0f, false) \
    X(vl_amb_density, 0.005f, 0.0f, false) \
    X(vl_amb_height_start, 10.0f, 0.0f, false) \
    X(vl_amb_height_end, 700.0f, 0.0f, false) \
    X(vl_amb_height_strength, 1.0f, 0.0f, false) \
    X(vl_amb_sun_strength, 0.05f, 0.0f, false) \
    X(vl_amb_fog_strength, 1.0f, 0.0f, false) \
    X(vl_amb_fog_and_sun_blending_power, 4.0f, 0.0f, false) \
    X(vl_amb_clear_dist, 35.0f, 0.0f, false) \
    X(vl_amb_height_lowering, 0.0005f, 0.0f, false) \
    X(planar_reflections_intensity, 3.0f, 0.0f, false) \
    X(planar_reflections_dry_amount, 0.15f, 0.0f, false) \
    X(cubemap_reflection_intensity, 1.0f, 0.0f, false) \
    X(cubemap_reflection_intensity_diffuse, 1.0f, 0.0f, false) \
    X(cubemap_saturation, 1.0f, 0.0f, false) \
    X(cubemap_scale, 1.0f, 0.0f, false) \
    X(cubemap_window_intensity, 1.0f, 0.0f, false) \
    X(cubemap_window_intensity_diffuse, 1.0f, 0.0f, false) \
    X(cubemap_vehicle_intensity, 1.0f, 0.0f, false) \
    X(cubemap_vehicle_intensity_diffuse, 1.0f, 0.0f, false) \
    X(cubemap_foliage_intensity, 1.0f, 0.0f, false) \
    X(cubemap_foliage_intensity_diffuse, 1.0f, 0.0f, false) \
    X(obscurance_intensity, 1.0f, 0.0f, false) \
    X(obscurance_intensity_diffuse, 1.0f, 0.0f, false) \
    X(cubemap_falloff_horizontal, 4.0f, 0.0f, false) \
    X(cubemap_falloff_vertical_top, 4.0f, 0.0f, false) \
    X(cubemap_falloff_vertical_bottom, 4.0f, 0.0f, false) \
    X(cubemap_glass_reflectivity, 0.5f, 0.0f, false) \
    X(cubemap_glass_reflectivity_side, 2.0f, 0.0f, false) \
    X(water_transparency, 0.5f, 0.5f, true) \
    X(water_shadow_intensity, 0.5f, 0.5f, true) \
    X(water_shadow_scale, 8.0f, 8.0f, true) \
    X(water_normal_map_amount_1, 0.4f, 0.4f, true) \
    X(water_normal_map_amount_2, 1.0f, 1.0f, true) \
    X(negative_lights_intensity, 1.0f, 1.0f, true) \
    X(ground_fix_exponent, 1.0f, 0.0f, false) \
    X(ground_fix_fade_depth, 1.0f, 0.0f, false) \
    X(ground_fix_fade_depth_falloff, 1.0f, 0.0f, false) \
    X(ground_fix_roughness_power, 1.0f, 0.0f, false) \
    X(ground_fix_non_roughness_power, 1.0f, 0.0f, false) \
    X(ground_fix_width_close, 1.0f, 0.0f, false) \
    X(ground_fix_width_far, 1.0f, 0.0f, false) \
    X(hdr_sky_map_rotation, 0.0f, 0.0f, false) \
    X(hdr_sky_map_intensity, 1.0f, 0.0f, false) \
    X(hdr_sky_map_to_gradient_lerp, 0.0f, 0.0f, false) \
    X(roughness_tweak, 1.0f, 0.0f, false) \
    X(specular_lerp_tweak, 1.0f, 0.0f, false) \
    X(shadow_fade_duration, 1.0f, 0.0f, false) \
    X(global_roughness_multiplier, 1.0f, 0.0f, false) \
    X(albedo_adjust_enabled, 0.0f, 0.0f, true) \
    X(albedo_adjust_metallness_threshold, 0.0f, 0.0f, true) \
    X(puddles_level, 1.0f, 0.0f, false) \
    X(i_puddles_level, 1.0f, 0.0f, false) \
    X(puddles_roughness, 0.4f, 0.0f, false) \
    X(puddles_metalness, 0.015f, 0.0f, false) \
    X(puddle_ripples_amount, 0.0f, 0.0f, false) \
    X(puddle_ripples_scale, 0.5f, 0.0f, false) \
    X(puddle_ripples_speed, 1.0f, 0.0f, false) \
    X(puddle_ripples_intensity, 0.35f, 0.0f, false) \
    X(rain_light_multiplier, 1.0f, 0.0f, false) \
    X(rain_distortion, 0.0f, 0.0f, false) \
    X(rao_strength, 0.8f, 0.0f, false) \
    X(rao_radius, 0.5f, 0.0f, false) \
    X(rao_box_shrink_y, 0.5f, 0.0f, false) \
    X(rao_box_shrink_x, 0.8f, 0.0f, false) \
    X(rao_box_shrink_z, 0.9f, 0.0f, false) \
    X(sharpen_enabled, 0.0f, 0.0f, false) \
    X(sharpen_strength, 0.0f, 0.0f, false) \
    X(sharpen_offset, 0.0f, 0.0f, false) \
    X(sharpen_clamp_value, 0.0f, 0.0f, false) \
    X(sharpen_use_mask, 0.0f, 0.0f, false) \
    X(sharpen_depth_mask, 0.0f, 0.0f, false) \
    X(sharpen_depth_mask_contrast, 0.0f, 0.0f, false) \
    X(sharpen_coefficient, 0.0f, 0.0f, false) \
    X(sharpen_preview, 0.0f, 0.0f, false) \
    X(motion_blur_amount_scale, 1.2f, 0.0f, false)
// clang-format on

constexpr int32_t RL_RENDER_SETTINGS_NAMED = 158;
constexpr int32_t RL_RENDER_SETTINGS_UNNAMED = 4;
constexpr uint32_t RL_RENDER_SETTINGS_NAME_ENTRIES = 192;

using rl_render_settings_names = str_data_hash_table_cached<float*, RL_RENDER_SETTINGS_NAME_ENTRIES, uint8_t>;

struct rl_render_settings {
    // Every value at its full default; the name table empty.
    rl_render_settings();
    // Copies the values only: the name table holds addresses of the
    // record's own floats and is built again on first use.
    rl_render_settings(const rl_render_settings& other);
    rl_render_settings& operator=(const rl_render_settings& other);

#define RL_RENDER_SETTING_FIELD(name, full, ...) float name;
    RL_RENDER_SETTINGS(RL_RENDER_SETTING_FIELD)
#undef RL_RENDER_SETTING_FIELD
    float unnamed[RL_RENDER_SETTINGS_UNNAMED];

    rl_render_settings_names names;
    bool names_built = false;
};

/// The scene renderer's own record: the 53 member values, the rest 0.
void rl_render_settings_init_member(rl_render_settings* settings);
/// Copies the value of a setting; false (and `out` untouched) when the name
/// is not a setting.
bool rl_render_settings_get_float(rl_render_settings* settings, const char* name, float* out);
/// Stores a value; a name that is not a setting is ignored.
void rl_render_settings_set_float(rl_render_settings* settings, const char* name, float value);

/// One row of the list: its name, its field and its defaults.
struct rl_render_setting_row {
    const char* name;
    float rl_render_settings::*field;
    float full_default;
    float member_default;
    bool in_member_form;
};
extern const rl_render_setting_row rl_render_setting_rows[RL_RENDER_SETTINGS_NAMED];
