// Built instead of the SDL platform where SDL2 is missing: no windowed platform.
#include "platform/gpu/gpu_gl.h"

namespace gpu {

std::unique_ptr<Platform> create_sdl_platform(const char*, uint32_t, uint32_t)
{
    return nullptr;
}

std::unique_ptr<Platform> create_window_platform()
{
    return nullptr;
}

HWND platform_window(Platform&)
{
    return nullptr;
}

}  // namespace gpu
