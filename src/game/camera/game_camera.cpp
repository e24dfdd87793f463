#include "game/camera/game_camera.h"

namespace {

game_camera_view g_game_camera{matrix33_identity, {0.0f, 0.0f, 0.0f}, 45.0f};

}  // namespace

const game_camera_view& game_camera_view_get()
{
    return g_game_camera;
}

void game_camera_view_set(const matrix33& orientation, const vector3& position, float fov)
{
    g_game_camera = game_camera_view{orientation, position, fov};
}
