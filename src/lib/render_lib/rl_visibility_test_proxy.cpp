#include "lib/render_lib/rl_visibility_test_proxy.h"

rl_visibility_test_proxy* rl_visibility_test_proxy_create()
{
    return rl_factory_create<rl_visibility_test_proxy>(rl_visibility_test_proxy::registration());
}

void rl_visibility_test_proxy_set_box(rl_visibility_test_proxy* proxy, const vector3& min, const vector3& max)
{
    const vector3 half = (max - min) * 0.5f;
    proxy->local_center = {0.0f, 0.0f, 0.0f};
    proxy->local_half_extents = half;
    proxy->local_radius = vector3_length(half);
    rl_scene_entity_set_transform(proxy, {matrix33_identity, min + half});
}

void rl_visibility_test_proxy_set_threshold(rl_visibility_test_proxy* proxy, int32_t samples)
{
    proxy->threshold = samples;
}
