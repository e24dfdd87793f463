// The render settings store: one process-wide value per display and quality
// setting, set from display.ini and the options screens and read by the
// renderer and by game code. Setters store without checking; the consumers
// built here ignore values outside their tables.
//
// The main thread sets; the render thread reads without locks (single bytes
// and floats) and writes only the motion-blur-active flag and the shadow map
// size request.
#pragma once

#include <cstdint>

constexpr int32_t RENDER_VSYNC_CONTEXTS = 5;
// The vsync contexts the game switches between.
constexpr int32_t RENDER_VSYNC_GAMEPLAY = 0;
constexpr int32_t RENDER_VSYNC_CUTSCENE = 1;
constexpr int32_t RENDER_VSYNC_FRONT_END = 2;
constexpr int32_t RENDER_VSYNC_MENU = 3;
constexpr int32_t RENDER_VSYNC_VIDEO = 4;
constexpr int32_t RENDER_SCENE_LEVELS = 7;

void render_set_aa_level(uint8_t level);
uint8_t render_get_aa_level();
void render_set_aniso_level(uint8_t level);
uint8_t render_get_aniso_level();
/// Also raises the shadow-settings-changed flag.
void render_set_shadow_detail(uint8_t level);
uint8_t render_get_shadow_detail();
/// Raised by every shadow detail change, for the scene set-up.
bool render_shadow_settings_changed();
void render_set_sslr(bool on);
bool render_get_sslr();
void render_set_ssao_level(uint8_t level);
uint8_t render_get_ssao_level();
void render_set_volumetric_fog(uint8_t level);
uint8_t render_get_volumetric_fog();
void render_set_menu_display_flag(bool on);
bool render_get_menu_display_flag();
/// Levels 1-4 set the frame pipeline's depth-of-field quality 0-3; other
/// levels are stored only.
void render_set_dof_level(uint8_t level);
uint8_t render_get_dof_level();
void render_set_sharpen(float value);
float render_get_sharpen();
void render_set_film_grain(bool on);
bool render_get_film_grain();
void render_set_hdr_display_brightness(float value);
float render_get_hdr_display_brightness();
void render_set_hdr_ui_brightness(float value);
float render_get_hdr_ui_brightness();
void render_set_hdr_saturation(float value);
float render_get_hdr_saturation();
void render_set_hdr_vibrance(float value);
float render_get_hdr_vibrance();
void render_set_motion_blur(bool on);
bool render_get_motion_blur();
/// The active flag becomes `on` and so does the motion blur setting.
void render_request_motion_blur(bool on);
/// Active and enabled.
bool render_motion_blur_active();
/// The render thread, each frame: active = the setting.
void render_motion_blur_frame_reset();

/// Stores the seven sub-levels and applies 1 (multi-mesh distance), 2 (tree
/// distance) and 5 (light fade scales and undergrowth); a sub-level outside
/// 1-3 changes nothing.
void render_set_scene_detail(const uint8_t levels[RENDER_SCENE_LEVELS]);
void render_set_scene_detail_all(uint8_t level);
const uint8_t* render_get_scene_detail();

/// Contexts outside 0-4 are ignored (false on get).
void render_set_vsync(int32_t context, bool on);
bool render_get_vsync(int32_t context);
/// The previous context.
int32_t render_set_vsync_context(int32_t context);
int32_t render_get_vsync_context();

void render_set_aspect_ratio(float ratio);
float render_get_aspect_ratio();

/// The start-up push of a display settings record (after the window exists,
/// before the device): AA, anisotropy, the scene bytes, shadow, SSLR, SSAO,
/// depth of field 4, film grain, sharpen, motion blur, the record's depth of
/// field, fog, vsync of gameplay and of cutscenes.
struct display_settings;
void render_settings_push_startup(const display_settings& settings);
/// The first six of both pushes (this and the display.ini reader's): AA,
/// anisotropy, the scene bytes, shadow, SSLR and SSAO.
void render_settings_push_detail(const display_settings& settings);

/// Back to the values before any push (tests).
void render_settings_reset();
