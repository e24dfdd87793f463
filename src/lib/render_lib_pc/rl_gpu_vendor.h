// The GPU vendor and a coarse performance tier from the adapter's name, and
// the vendors' display interfaces that report and switch HDR output.
//
// The vendors' display kits do not exist on this platform: their interfaces
// keep the four operations and fail to open, so the selection ends on the
// interface that knows no display and HDR output is never chosen.
// Main thread, except the name tests, which have no shared state.
#pragma once

#include <cstdint>

enum rl_gpu_vendor_code : int32_t {
    RL_GPU_VENDOR_UNKNOWN = 0,
    RL_GPU_VENDOR_AMD = 1,
    RL_GPU_VENDOR_INTEL = 2,
    RL_GPU_VENDOR_NVIDIA = 3,
};

/// Case-insensitive tests in this order, the first hit deciding: "AMD",
/// "ATI", "Radeon", "HD" are AMD; "NVidia", "GTX", "GTS", "Geforce",
/// "Quadro" NVIDIA; "Intel", "Sandy" Intel. ("HD" before "Intel": an Intel
/// HD part counts as AMD.)
int32_t rl_gpu_vendor_from_name(const char* name);
/// The vendor of the first adapter.
int32_t rl_gpu_vendor();
/// Tier 1 (lowest) to 4 from the largest number in the name; a null name
/// means the first adapter's description (2 when it cannot be read).
uint8_t rl_gpu_tier_from_name(const char* name);

constexpr int32_t RL_ADAPTER_DESCRIPTION_SIZE = 128;
/// The first adapter's description in a process-wide buffer, rewritten on
/// each call; null when there is no GPU platform or a step fails.
const char* rl_adapter_description();
/// Stores a description (cut to 127 characters) in that buffer and answers
/// it.
const char* rl_adapter_description_store(const char16_t* description);

/// A vendor's display interface. Device names are the outputs' names.
class rl_vendor_api {
public:
    virtual bool open() = 0;
    virtual uint8_t display_supports_hdr(const char* device_name) = 0;
    virtual bool set_display_hdr(const char* device_name, bool on) = 0;
    virtual void close() = 0;

protected:
    ~rl_vendor_api() = default;
};

/// Opens the NVIDIA, then the AMD interface, then the one of no vendor; the
/// first that opens is selected and answered.
rl_vendor_api* rl_vendor_api_select();
/// The selected interface (null before the selection).
rl_vendor_api* rl_vendor_api_get();

/// Full screen, the display settings' HDR switch and a display that the
/// selected interface reports HDR-capable.
bool rl_hdr_output_wanted(bool full_screen, const char* device_name);
bool rl_output_supports_hdr(const char* device_name);
