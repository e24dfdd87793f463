// The display outputs and their modes as device creation found them: at
// most 4 outputs in adapter order, their modes appended one output after
// the other to one table of 1,024 records (modes beyond it are not kept).
// The renderer's mode queries and its default-mode choice read them.
//
// Filled on the main thread at device creation, read by the options
// screens on the main thread.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_renderer.h"
#include "platform/gpu/gpu.h"

constexpr int32_t RL_MAX_OUTPUTS = 4;
constexpr int32_t RL_MAX_DISPLAY_MODES = 1024;
constexpr int32_t RL_OUTPUT_NAME_SIZE = 32;

struct rl_output {
    rl_output_rect desktop;
    int32_t mode_count;
    rl_display_mode* modes;  // into the shared table
    uint8_t hdr_capable;
    char device_name[RL_OUTPUT_NAME_SIZE];  // at most 31 characters
    gpu::HMONITOR monitor;
};

struct rl_output_table {
    int32_t count;
    rl_output outputs[RL_MAX_OUTPUTS];
    int32_t mode_total;
    rl_display_mode modes[RL_MAX_DISPLAY_MODES];
};

const rl_output_table& rl_get_outputs();
/// Forgets every output and mode.
void rl_outputs_clear();
/// Appends an output and as many of its modes as the table still holds;
/// false (nothing added) when 4 outputs are listed already.
bool rl_outputs_add(const char* device_name, const rl_output_rect& desktop, gpu::HMONITOR monitor, uint8_t hdr_capable,
                    const rl_display_mode* modes, int32_t mode_count);

/// The output of an index, or null out of range.
const rl_output* rl_output_get(int32_t output);

/// Whether the main swap chain is full screen (false without one).
bool rl_is_full_screen();
/// Switches the main swap chain to a window when there is one.
void rl_leave_full_screen();
/// The back buffer's size in pixels; false (outputs untouched) without one.
/// Any thread.
bool rl_back_buffer_size(int32_t* width, int32_t* height);
