// The display settings kept with display.ini: the settings record the file
// fills, the four quality presets and the preset in force, and the
// process-wide switches known by their keys. The file lies in the working
// directory and is read once at start-up, before the graphics device
// exists; the reader pushes the quality settings into the render settings.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t DISPLAY_SCENE_LEVELS = 7;
constexpr uint8_t DISPLAY_PRESET_CUSTOM = 5;
// Characters of one line the reader keeps; the rest is read as the next line.
constexpr size_t DISPLAY_INI_LINE_CHARS = 255;

/// What display.ini and the options screens hold. Byte fields keep what the
/// file gives, unchecked: every consumer ignores values outside its table.
struct display_settings {
    int32_t display_index = 0;
    int32_t mode_index = 0;  // the options screen's revert copy only
    int32_t width = -1;      // -1: not given
    int32_t height = -1;
    int32_t refresh_rate = -1;
    uint8_t loaded = 0;
    uint8_t full_screen = 1;
    uint8_t vsync = 0;           // the gameplay vsync context
    uint8_t cutscene_vsync = 1;  // never in the file
    uint8_t preset = 0;          // the revert copy only
    uint8_t aa_level = 0;
    uint8_t aniso_level = 0;
    uint8_t scene_detail[DISPLAY_SCENE_LEVELS] = {};
    uint8_t shadow_detail = 0;
    uint8_t sslr = 0;
    uint8_t ssao_level = 0;
    uint8_t film_grain = 0;
    float sharpen = 0.0f;
    uint8_t motion_blur = 0;
    uint8_t dof_level = 0;
    uint8_t volumetric_fog = 0;
    float hdr_display_brightness = 2200.0f;
    float hdr_ui_brightness = 250.0f;
    float hdr_saturation = 1.0f;
    float hdr_vibrance = 0.5f;
};

/// What the reader needs to know of the machine: the primary screen's size
/// (a width over height above 2.4 is ultra-wide) and the preset recommended
/// for the graphics adapter.
struct display_ini_machine {
    int32_t screen_width = 0;
    int32_t screen_height = 0;
    uint8_t recommended_preset = 2;
};

/// Fills `out` from the bytes of a display.ini (null or size 0: no file) and
/// sets the process-wide switches; returns the preset in force (1-5). Pushes
/// nothing.
uint8_t display_ini_parse(const char* text, size_t size, const display_ini_machine& machine, display_settings* out);
/// Reads "display.ini" of the working directory through the OS file layer
/// (a missing or unreadable file gives the defaults and the recommended
/// preset, silently), sets the preset in force and pushes the quality and
/// HDR settings into the render settings.
void display_ini_read(display_settings* out);
/// The machine as the window layer and the renderer see it now.
display_ini_machine display_ini_machine_now();
/// Pushes a record's quality and HDR settings in the reader's order.
void display_settings_push(const display_settings& settings);

/// The preset record of 1 (low), 3 (high) and 4 (ultra); medium for any other
/// number. Only the quality fields mean anything.
const display_settings& display_preset_get(uint8_t preset);
/// The preset in force (1-5); 0 before the file was read.
uint8_t display_preset_current();
void display_preset_set_current(uint8_t preset);

// The switches kept with the display settings.
bool display_settings_hdr_enabled();
bool display_settings_verify_resolution();
bool display_settings_letterbox_eyefinity();
bool display_settings_skip_intro_video();
void display_settings_set_skip_intro_video(bool on);
/// "InputDeviceAutoDetect": a pad plugged in while none is present is looked
/// for again. On by default.
uint8_t display_settings_input_auto_detect();
void display_settings_set_input_auto_detect(uint8_t on);
