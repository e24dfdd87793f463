#include "lib/render_lib/rl_platform.h"

#include <atomic>

namespace {

void rl_no_platform_step() {}
void rl_no_platform_pools(uint64_t, uint64_t) {}
void rl_no_platform_mode(int32_t) {}
void rl_no_platform_targets(int32_t, int32_t) {}

template <class T>
T* rl_no_platform_object()
{
    return nullptr;
}

bool rl_no_platform_programs()
{
    return false;
}

gpu::ShaderResourceView* rl_no_platform_view(int32_t)
{
    return nullptr;
}

constexpr rl_platform k_rl_no_platform = {
    rl_no_platform_step,
    rl_no_platform_step,
    rl_no_platform_step,
    rl_no_platform_step,
    rl_no_platform_object<rl_state_manager>,
    rl_no_platform_object<rl_scene_renderer>,
    rl_no_platform_object<rl_base_render_pass>,
    rl_no_platform_object<rl_render_texture_manager>,
    rl_no_platform_pools,
    rl_no_platform_step,
    rl_no_platform_programs,
    rl_no_platform_step,
    rl_no_platform_step,
    rl_no_platform_mode,
    rl_no_platform_step,
    rl_no_platform_step,
    rl_no_platform_step,
    rl_no_platform_step,
    rl_no_platform_view,
    rl_no_platform_targets,
};

// Constant-initialised, so that a registration made during static
// initialisation finds it whatever the order of the files.
constinit std::atomic<const rl_platform*> g_rl_platform{&k_rl_no_platform};

}  // namespace

void rl_platform_register(const rl_platform* platform)
{
    g_rl_platform.store(platform != nullptr ? platform : &k_rl_no_platform);
}

const rl_platform& rl_platform_get()
{
    return *g_rl_platform.load();
}
