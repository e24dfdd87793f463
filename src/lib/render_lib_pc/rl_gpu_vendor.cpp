#include "lib/render_lib_pc/rl_gpu_vendor.h"

#include <cstring>

#include "lib/jolib/util/strings/string_util.h"
#include "lib/jolib/util/strings/wide_string.h"
#include "lib/render_lib_pc/rl_display_settings.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"

namespace {

char g_description[RL_ADAPTER_DESCRIPTION_SIZE];
rl_vendor_api* g_selected = nullptr;

bool has(const char* name, const char* word)
{
    return stristr(name, word) != nullptr;
}

bool any_of(const char* name, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (has(name, word)) {
            return true;
        }
    }
    return false;
}

bool amd_name(const char* name)
{
    return any_of(name, {"AMD", "ATI", "Radeon", "HD"});
}

bool nvidia_name(const char* name)
{
    return any_of(name, {"NVidia", "GTX", "GTS", "Geforce", "Quadro"});
}

bool intel_name(const char* name)
{
    return any_of(name, {"Intel", "Sandy"});
}

// The largest value of a run of decimal digits (0 when there is none);
// runs too long for 32 bits count as the largest value.
uint32_t largest_number(const char* name)
{
    uint32_t best = 0;
    uint64_t run = 0;
    bool in_run = false;
    for (const char* c = name;; ++c) {
        if (*c >= '0' && *c <= '9') {
            run = run * 10 + uint32_t(*c - '0');
            run = run > UINT32_MAX ? UINT32_MAX : run;
            in_run = true;
            continue;
        }
        if (in_run && run > best) {
            best = static_cast<uint32_t>(run);
        }
        run = 0;
        in_run = false;
        if (*c == '\0') {
            return best;
        }
    }
}

uint8_t nvidia_tier(const char* name, uint32_t n)
{
    if (has(name, "Quadro")) {
        return n < 2000 ? 1 : n < 4001 ? 2 : n < 6000 ? 3 : 4;
    }
    if (n > 4000) {
        return 2;
    }
    const uint32_t hundreds = n / 100;
    const uint32_t tens = n / 10 - hundreds * 10;
    const float x = float(hundreds) + float(tens) * 0.25f;
    return x >= 6.0f ? 4 : x >= 4.0f ? 3 : x >= 3.0f ? 2 : 1;
}

// The interface of no vendor: opens, knows no HDR display.
class unknown_api final : public rl_vendor_api {
public:
    bool open() override { return true; }
    uint8_t display_supports_hdr(const char*) override { return 0; }
    bool set_display_hdr(const char*, bool) override { return true; }
    void close() override {}
};

// A vendor's kit: its displays (at most 4, as the kit lists them) with their
// HDR capability. The kits are not on this platform: open fails and the
// list stays empty.
class vendor_kit_api final : public rl_vendor_api {
public:
    bool open() override { return false; }
    uint8_t display_supports_hdr(const char* device_name) override
    {
        for (int32_t i = 0; i < display_count; ++i) {
            if (std::strcmp(displays[i].name, device_name) == 0) {
                return displays[i].hdr;
            }
        }
        return 0;
    }
    bool set_display_hdr(const char*, bool) override { return false; }
    void close() override { display_count = 0; }

    struct display {
        char name[64];
        uint8_t hdr;
    };
    display displays[4] = {};
    int32_t display_count = 0;
};

vendor_kit_api g_nv_api;
vendor_kit_api g_ags_api;
unknown_api g_unknown_api;

}  // namespace

int32_t rl_gpu_vendor_from_name(const char* name)
{
    if (name == nullptr) {
        return RL_GPU_VENDOR_UNKNOWN;
    }
    if (amd_name(name)) {
        return RL_GPU_VENDOR_AMD;
    }
    if (nvidia_name(name)) {
        return RL_GPU_VENDOR_NVIDIA;
    }
    if (intel_name(name)) {
        return RL_GPU_VENDOR_INTEL;
    }
    return RL_GPU_VENDOR_UNKNOWN;
}

int32_t rl_gpu_vendor()
{
    return rl_gpu_vendor_from_name(rl_adapter_description());
}

uint8_t rl_gpu_tier_from_name(const char* name)
{
    if (name == nullptr) {
        name = rl_adapter_description();
        if (name == nullptr) {
            return 2;
        }
    }
    const bool amd = amd_name(name);
    const bool nvidia = nvidia_name(name);
    const bool intel = intel_name(name);
    uint32_t n = largest_number(name);
    if (n < 100 && !intel) {
        return 2;
    }
    if (nvidia) {
        return nvidia_tier(name, n);
    }
    if (!amd) {
        return intel ? 1 : 2;
    }
    if (!has(name, "HD")) {
        n /= 10;
    }
    return n < 5000 ? 1 : n < 6001 ? 2 : n < 7001 ? 3 : 4;
}

const char* rl_adapter_description()
{
    gpu::Platform* const platform = rl_gpu_platform_get();
    if (platform == nullptr) {
        return nullptr;
    }
    gpu::Factory* factory = nullptr;
    if (gpu::FAILED(gpu::CreateDXGIFactory(*platform, &factory))) {
        return nullptr;
    }
    const char* result = nullptr;
    gpu::Adapter* adapter = nullptr;
    gpu::AdapterDesc desc{};
    if (gpu::SUCCEEDED(factory->EnumAdapters(0, &adapter)) && gpu::SUCCEEDED(adapter->GetDesc(&desc))) {
        result = rl_adapter_description_store(desc.description);
    }
    if (adapter != nullptr) {
        adapter->Release();
    }
    factory->Release();
    return result;
}

const char* rl_adapter_description_store(const char16_t* description)
{
    string_narrow(g_description, description, sizeof g_description);
    return g_description;
}

rl_vendor_api* rl_vendor_api_select()
{
    for (rl_vendor_api* api : {static_cast<rl_vendor_api*>(&g_nv_api), static_cast<rl_vendor_api*>(&g_ags_api),
                               static_cast<rl_vendor_api*>(&g_unknown_api)}) {
        if (api->open()) {
            g_selected = api;
            break;
        }
    }
    return g_selected;
}

rl_vendor_api* rl_vendor_api_get()
{
    return g_selected;
}

bool rl_output_supports_hdr(const char* device_name)
{
    return g_selected != nullptr && device_name != nullptr && g_selected->display_supports_hdr(device_name) != 0;
}

bool rl_hdr_output_wanted(bool full_screen, const char* device_name)
{
    return full_screen && rl_display_settings_get().hdr_enabled != 0 && rl_output_supports_hdr(device_name);
}
