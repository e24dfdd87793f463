#include "game/interface/ui_frame.h"

#include <atomic>

os_critical_section ui_lock;

namespace {

std::atomic<bool> g_ui_input_mode{false};

}  // namespace

void ui_system_update() {}

void ui_update_frame() {}

void ui_render_frame() {}

void ui_input_mode_set(bool on)
{
    g_ui_input_mode.store(on, std::memory_order_relaxed);
}

bool ui_input_mode_get()
{
    return g_ui_input_mode.load(std::memory_order_relaxed);
}
