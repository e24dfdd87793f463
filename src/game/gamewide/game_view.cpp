#include "game/gamewide/game_view.h"

#include "lib/jolib/util/math/vector.h"

namespace {

uint32_t g_box_tests = 0;
vector3 g_camera{0.0f, 0.0f, 0.0f};

}  // namespace

bool view_box_in_planes(const vector3&, const vector3&, bool)
{
    ++g_box_tests;
    return true;
}

bool view_box_visible_with_occluders(const vector3&, const vector3&, const view_plane_set*,
                                     const view_plane_set* const*, int32_t)
{
    ++g_box_tests;
    return true;
}

const view_plane_set* view_get_plane_set()
{
    return nullptr;
}

uint32_t view_box_test_count()
{
    return g_box_tests;
}

void camera_get_position(vector3* out)
{
    *out = g_camera;
}

float camera_distance(const vector3& point)
{
    return vector3_distance(g_camera, point);
}

float camera_distance_flat(const vector3& point)
{
    return vector3_distance_xz(g_camera, point);
}

void camera_set_position(const vector3& position)
{
    g_camera = position;
}
