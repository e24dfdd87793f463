#include "game/gamewide/render_settings.h"

#include <cstring>

#include "game/interface/display_settings.h"
#include "game/level/undergrowth.h"
#include "game/objects/trees.h"
#include "lib/render_lib/rl_light_fade.h"
#include "lib/render_lib/rl_multi_mesh_settings.h"
#include "lib/render_lib_pc/rl_frame_pipeline_settings.h"

namespace {

struct render_settings_store {
    uint8_t aa_level = 1;
    uint8_t aniso_level = 2;
    uint8_t scene_detail[RENDER_SCENE_LEVELS] = {};
    uint8_t shadow_detail = 0;
    bool shadow_settings_changed = false;
    bool sslr = false;
    uint8_t ssao_level = 0;
    uint8_t volumetric_fog = 0;
    bool menu_display_flag = false;
    uint8_t dof_level = 0;
    float sharpen = 0.0f;
    bool film_grain = true;
    float hdr_display_brightness = 1500.0f;
    float hdr_ui_brightness = 250.0f;
    float hdr_saturation = 1.0f;
    float hdr_vibrance = 1.0f;
    bool motion_blur = true;
    bool motion_blur_active = true;
    bool vsync[RENDER_VSYNC_CONTEXTS] = {true, true, true, true, true};
    int32_t vsync_context = RENDER_VSYNC_FRONT_END;
    float aspect_ratio = 16.0f / 9.0f;
};

render_settings_store g_render;

bool scene_level_valid(uint8_t level)
{
    return level >= 1 && level <= 3;
}

// Sub-levels 1, 2 and 5 reach the renderer and the world; the others are
// read where they are used.
void apply_scene_detail(const uint8_t levels[RENDER_SCENE_LEVELS])
{
    if (scene_level_valid(levels[1])) {
        constexpr float k_multi_mesh[3] = {1.0f, 1.5f, 2.0f};
        multi_mesh_instance_set_distance_scale(k_multi_mesh[levels[1] - 1]);
    }
    if (scene_level_valid(levels[2])) {
        constexpr float k_trees[3] = {0.7f, 1.0f, 1.3f};
        tree_distance_scale_set(k_trees[levels[2] - 1]);
    }
    if (scene_level_valid(levels[5])) {
        constexpr float k_near[3] = {0.25f, 0.6f, 1.0f};
        constexpr float k_far[3] = {0.3f, 0.6f, 1.0f};
        const float n = k_near[levels[5] - 1];
        const float f = k_far[levels[5] - 1];
        rl_light_fade_scales_set({{n, n}, {f, f, f}});
        undergrowth_set_level(1);
    }
}

}  // namespace

void render_set_aa_level(uint8_t level)
{
    g_render.aa_level = level;
}

uint8_t render_get_aa_level()
{
    return g_render.aa_level;
}

void render_set_aniso_level(uint8_t level)
{
    g_render.aniso_level = level;
}

uint8_t render_get_aniso_level()
{
    return g_render.aniso_level;
}

void render_set_shadow_detail(uint8_t level)
{
    g_render.shadow_detail = level;
    g_render.shadow_settings_changed = true;
}

uint8_t render_get_shadow_detail()
{
    return g_render.shadow_detail;
}

void render_set_sslr(bool on)
{
    g_render.sslr = on;
}

bool render_get_sslr()
{
    return g_render.sslr;
}

void render_set_ssao_level(uint8_t level)
{
    g_render.ssao_level = level;
}

uint8_t render_get_ssao_level()
{
    return g_render.ssao_level;
}

void render_set_volumetric_fog(uint8_t level)
{
    g_render.volumetric_fog = level;
}

uint8_t render_get_volumetric_fog()
{
    return g_render.volumetric_fog;
}

void render_set_menu_display_flag(bool on)
{
    g_render.menu_display_flag = on;
}

bool render_get_menu_display_flag()
{
    return g_render.menu_display_flag;
}

void render_set_dof_level(uint8_t level)
{
    g_render.dof_level = level;
    if (level >= 1 && level <= 4) {
        frame_pipeline_settings_get().dof_quality = int32_t(level) - 1;
    }
}

uint8_t render_get_dof_level()
{
    return g_render.dof_level;
}

void render_set_sharpen(float value)
{
    g_render.sharpen = value;
}

float render_get_sharpen()
{
    return g_render.sharpen;
}

void render_set_film_grain(bool on)
{
    g_render.film_grain = on;
}

bool render_get_film_grain()
{
    return g_render.film_grain;
}

void render_set_hdr_display_brightness(float value)
{
    g_render.hdr_display_brightness = value;
}

float render_get_hdr_display_brightness()
{
    return g_render.hdr_display_brightness;
}

void render_set_hdr_ui_brightness(float value)
{
    g_render.hdr_ui_brightness = value;
}

float render_get_hdr_ui_brightness()
{
    return g_render.hdr_ui_brightness;
}

void render_set_hdr_saturation(float value)
{
    g_render.hdr_saturation = value;
}

float render_get_hdr_saturation()
{
    return g_render.hdr_saturation;
}

void render_set_hdr_vibrance(float value)
{
    g_render.hdr_vibrance = value;
}

float render_get_hdr_vibrance()
{
    return g_render.hdr_vibrance;
}

void render_set_motion_blur(bool on)
{
    g_render.motion_blur = on;
}

bool render_get_motion_blur()
{
    return g_render.motion_blur;
}

void render_request_motion_blur(bool on)
{
    g_render.motion_blur_active = on;
    g_render.motion_blur = on;
}

bool render_motion_blur_active()
{
    return g_render.motion_blur_active && g_render.motion_blur;
}

void render_motion_blur_frame_reset()
{
    g_render.motion_blur_active = g_render.motion_blur;
}

void render_set_scene_detail(const uint8_t levels[RENDER_SCENE_LEVELS])
{
    std::memcpy(g_render.scene_detail, levels, RENDER_SCENE_LEVELS);
    apply_scene_detail(g_render.scene_detail);
}

void render_set_scene_detail_all(uint8_t level)
{
    std::memset(g_render.scene_detail, level, RENDER_SCENE_LEVELS);
    apply_scene_detail(g_render.scene_detail);
}

const uint8_t* render_get_scene_detail()
{
    return g_render.scene_detail;
}

void render_set_vsync(int32_t context, bool on)
{
    if (context >= 0 && context < RENDER_VSYNC_CONTEXTS) {
        g_render.vsync[context] = on;
    }
}

bool render_get_vsync(int32_t context)
{
    return context >= 0 && context < RENDER_VSYNC_CONTEXTS && g_render.vsync[context];
}

int32_t render_set_vsync_context(int32_t context)
{
    const int32_t previous = g_render.vsync_context;
    g_render.vsync_context = context;
    return previous;
}

int32_t render_get_vsync_context()
{
    return g_render.vsync_context;
}

void render_set_aspect_ratio(float ratio)
{
    g_render.aspect_ratio = ratio;
}

float render_get_aspect_ratio()
{
    return g_render.aspect_ratio;
}

bool render_shadow_settings_changed()
{
    return g_render.shadow_settings_changed;
}

void render_settings_push_detail(const display_settings& s)
{
    render_set_aa_level(s.aa_level);
    render_set_aniso_level(s.aniso_level);
    render_set_scene_detail(s.scene_detail);
    render_set_shadow_detail(s.shadow_detail);
    render_set_sslr(s.sslr != 0);
    render_set_ssao_level(s.ssao_level);
}

void render_settings_push_startup(const display_settings& s)
{
    render_settings_push_detail(s);
    render_set_dof_level(4);
    render_set_film_grain(s.film_grain != 0);
    render_set_sharpen(s.sharpen);
    render_set_motion_blur(s.motion_blur != 0);
    render_set_dof_level(s.dof_level);
    render_set_volumetric_fog(s.volumetric_fog);
    render_set_vsync(RENDER_VSYNC_GAMEPLAY, s.vsync != 0);
    render_set_vsync(RENDER_VSYNC_CUTSCENE, s.cutscene_vsync != 0);
}

void render_settings_reset()
{
    g_render = render_settings_store{};
}
