#include "game/effects/finalize_render_task.h"

#include "game/gamewide/game_render_tasks.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/post_effect_requests.h"
#include "game/gamewide/render_settings.h"
#include "game/gamewide/scene_post_process.h"
#include "lib/render_lib/rl_post_process_params.h"

namespace {

// The request groups' lengths are authored for a 720-line screen.
constexpr float FINALIZE_AUTHORED_HEIGHT = 720.0f;

void apply_post_effect_requests(const post_effect_requests& r, rl_post_process_params& p)
{
    const float scale = static_cast<float>(screen_get_height()) / FINALIZE_AUTHORED_HEIGHT;
    const post_effect_color_request& color = r.color;
    scene_set_color_scale(color.red * color.intensity, color.green * color.intensity, color.blue * color.intensity);
    render_set_hdr_saturation(color.saturation);
    p.color_flag = color.flag;
    p.color_value = color.value;

    p.b_flag = r.b.flag;
    p.b_amount = r.b.value * scale;

    p.group3_flag = r.group3.flag;
    p.group3_lengths[0] = r.group3.lengths[0] * scale;
    p.group3_lengths[1] = r.group3.lengths[1] * scale;
    for (int i = 0; i < 4; ++i) {
        p.group3_values[i] = r.group3.values[i];
    }

    p.group4_flag = r.group4.flag;
    p.group4_values[0] = r.group4.values[0] * scale;
    p.group4_values[1] = r.group4.values[1];
    p.group4_values[2] = r.group4.values[2];

    p.c_id = r.c.id;
    p.c_length = r.c.first * scale;
    for (int i = 0; i < 4; ++i) {
        p.c_values[i] = r.c.values[i];
    }
    p.c_last = r.c.last;

    // Group 6 is handed over nowhere.

    p.group7_flag = r.group7.flag;
    p.group7_length = r.group7.value * scale;

    p.group8_flag = r.group8.flag;
    p.group8_length = r.group8.length * scale;
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < 4; ++i) {
            p.group8_rows[row][i] = r.group8.values[row * 4 + i];
        }
    }

    p.a_flag = r.a.flag;
    p.a_value = r.a.value;

    p.group10_flag = r.group10.flag;
    p.group10_values[0] = r.group10.values[0];
    p.group10_values[1] = r.group10.values[1];
    p.group10_values[2] = r.group10.values[3];
}

class finalize_for_frame_game_render_task final : public game_render_task {
public:
    void post_handoff_update() override {}
    void render_prepare() override
    {
        apply_post_effect_requests(post_effect_requests_get(), *scene_get_post_process_params());
        post_effect_requests_reset();
    }
};

finalize_for_frame_game_render_task g_finalize_task;

}  // namespace

void frame_finalize_level_start()
{
    post_effect_requests_reset();
    if (g_finalize_task.next == nullptr) {
        game_render_task_register(&g_finalize_task);
    }
}

void frame_finalize_level_end()
{
    game_render_task_unregister(&g_finalize_task);
}

game_render_task* finalize_for_frame_game_render_task_get()
{
    return &g_finalize_task;
}
