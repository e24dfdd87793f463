#include "lib/render_lib/rl_cubemap.h"

#include <xmmintrin.h>

#include "lib/jolib/util/math/matrix.h"

namespace {

rl_cubemap* g_cubemaps[RL_CUBEMAPS] = {};
matrix44 g_cubemap_transforms[RL_CUBEMAPS];
int32_t g_cubemap_count = 0;
rl_cubemap* g_current_cubemap = nullptr;

__m128 scaled_row(const vector3& v, float s)
{
    return _mm_setr_ps(v.x * s, v.y * s, v.z * s, 0.0f);
}

}  // namespace

rl_cubemap* rl_cubemap_alloc()
{
    return rl_factory_create<rl_cubemap>(rl_cubemap::registration());
}

void rl_cubemap_box_matrix(const rl_cubemap* cubemap, const vector3& origin, matrix44* out)
{
    const float s = cubemap->scale > 0.0f ? cubemap->scale : 1.0f;
    const matrix33& r = cubemap->transform.orient;
    out->row[0] = scaled_row(r.rvec, cubemap->half_sizes.x * s);
    out->row[1] = scaled_row(r.uvec, cubemap->half_sizes.y * s);
    out->row[2] = scaled_row(r.fvec, cubemap->half_sizes.z * s);
    const vector3 p = cubemap->transform.pos - origin;
    out->row[3] = _mm_setr_ps(p.x, p.y, p.z, 1.0f);
}

int32_t rl_cubemap_register(rl_cubemap* cubemap)
{
    if (cubemap == nullptr || g_cubemap_count >= RL_CUBEMAPS) {
        return -1;
    }
    const int32_t index = g_cubemap_count++;
    g_cubemaps[index] = cubemap;
    rl_cubemap_box_matrix(cubemap, {0.0f, 0.0f, 0.0f}, &g_cubemap_transforms[index]);
    matrix44_invert(&g_cubemap_transforms[index]);
    return index;
}

void rl_cubemap_clear_registered()
{
    g_cubemap_count = 0;
}

int32_t rl_cubemap_registered_count()
{
    return g_cubemap_count;
}

rl_cubemap* rl_cubemap_registered(int32_t index)
{
    return index >= 0 && index < g_cubemap_count ? g_cubemaps[index] : nullptr;
}

const matrix44* rl_cubemap_stored_transform(int32_t index)
{
    return index >= 0 && index < g_cubemap_count ? &g_cubemap_transforms[index] : nullptr;
}

rl_cubemap* rl_get_cubemap()
{
    return g_current_cubemap;
}

void rl_cubemap_set_current(rl_cubemap* cubemap)
{
    g_current_cubemap = cubemap;
}
