// The output object of the backends: a display described by a name, its
// desktop and monitor rectangles and its modes, as the backend's platform
// lists it; and the factory and adapter calls that enumerate adapters and
// displays.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "lib/jolib/util/strings/string_util.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_object.h"

namespace gpu {

// Outputs have modes only in the 32-bit RGBA formats.
inline bool display_modes_listed(uint32_t format)
{
    return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
           format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
}

// Output number `index` (monitor index + 1) of a platform. Info holds the
// display's `name`, `desktop` rectangle and `modes`, copied at creation.
template <class Info>
class ListedOutput final : public RefCounted<Output> {
public:
    ListedOutput(Info info, uint32_t index) : info_(std::move(info)), index_(index) {}

    HRESULT GetDesc(OutputDesc* out) override
    {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        *out = {};
        safe_strncpy(out->device_name, info_.name.c_str(), sizeof(out->device_name));
        out->desktop_coordinates = info_.desktop;
        out->monitor = index_ + 1;
        return S_OK;
    }

    HRESULT GetDisplayModeList(uint32_t format, uint32_t, uint32_t* count, ModeDesc* modes) override
    {
        if (count == nullptr) {
            return E_INVALIDARG;
        }
        const uint32_t available = display_modes_listed(format) ? static_cast<uint32_t>(info_.modes.size()) : 0;
        if (modes == nullptr) {
            *count = available;
            return S_OK;
        }
        const uint32_t n = std::min(*count, available);
        for (uint32_t i = 0; i < n; ++i) {
            modes[i] = info_.modes[i];
            modes[i].format = format;
        }
        *count = n;
        return S_OK;
    }

private:
    Info info_;
    uint32_t index_;
};

// Factory::EnumAdapters of a platform with one adapter, which `make` creates
// for index 0; DXGI_ERROR_NOT_FOUND past it.
template <class Make>
HRESULT enum_single_adapter(uint32_t index, Adapter** out, Make make)
{
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    *out = nullptr;
    if (index != 0) {
        return DXGI_ERROR_NOT_FOUND;
    }
    *out = make();
    return S_OK;
}

// Adapter::EnumOutputs over a platform's list of displays.
template <class Info>
HRESULT enum_listed_output(const std::vector<Info>& outputs, uint32_t index, Output** out)
{
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    *out = nullptr;
    if (index >= outputs.size()) {
        return DXGI_ERROR_NOT_FOUND;
    }
    *out = new ListedOutput<Info>(outputs[index], index);
    return S_OK;
}

// Factory::GetMonitorInfo over the same list: monitor n is display n - 1.
template <class Info>
HRESULT listed_monitor_rect(const std::vector<Info>& outputs, HMONITOR monitor, Rect* full)
{
    if (full == nullptr || monitor == 0 || monitor > outputs.size()) {
        return E_INVALIDARG;
    }
    *full = outputs[monitor - 1].monitor;
    return S_OK;
}

}  // namespace gpu
