#include "game/interface/interface_manager.h"

#include <atomic>

// No screens or overlay documents exist yet: nothing is ever shown.

void ui_close_all_screens() {}

void ui_request_overlay(int32_t) {}

int32_t ui_get_current_overlay()
{
    return -1;
}

namespace {

std::atomic<bool> g_ui_manager_ready{false};

}  // namespace

void ui_interface_manager_register_screens() {}

void ui_interface_manager_apply() {}

void ui_interface_manager_set_ready(bool ready)
{
    g_ui_manager_ready.store(ready, std::memory_order_relaxed);
}

bool ui_interface_manager_is_ready()
{
    return g_ui_manager_ready.load(std::memory_order_relaxed);
}
