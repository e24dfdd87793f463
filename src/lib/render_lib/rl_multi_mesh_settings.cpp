#include "lib/render_lib/rl_multi_mesh_settings.h"

namespace {

multi_mesh_instance_settings g_multi_mesh_settings;

}  // namespace

multi_mesh_instance_settings& multi_mesh_instance_settings_get()
{
    return g_multi_mesh_settings;
}

void multi_mesh_instance_set_distance_scale(float scale)
{
    g_multi_mesh_settings.distance_scale_squared = scale * scale;
}
