#include "platform/gpu/gpu.h"

namespace gpu {

HRESULT CreateDXGIFactory(Platform& platform, Factory** out)
{
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    *out = nullptr;
    return platform.CreateFactory(out);
}

HRESULT D3D11CreateDevice(Adapter* adapter, uint32_t flags, const uint32_t* levels, uint32_t level_count,
                          Device** device, uint32_t* achieved_level, DeviceContext** context)
{
    if (device != nullptr) {
        *device = nullptr;
    }
    if (context != nullptr) {
        *context = nullptr;
    }
    if (adapter == nullptr) {
        return E_INVALIDARG;
    }
    return adapter->CreateDevice(flags, levels, level_count, device, achieved_level, context);
}

}  // namespace gpu
