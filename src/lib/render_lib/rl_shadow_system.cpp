#include "lib/render_lib/rl_shadow_system.h"

#include <atomic>

#include "lib/jolib/util/console/console.h"
#include "lib/jolib/util/debug/call_trace.h"

namespace {

constexpr int32_t k_plain_command = 0;

console_command g_drop_shadow_command;
console_command g_stabilize_command;

void drop_shadow_command()
{
    rl_shadow_system::m_drop_shadow_enabled = console_bool_arg(
        "Rl_drop_shadow_enabled", "rl_shadow_system::m_drop_shadow_enabled", rl_shadow_system::m_drop_shadow_enabled);
}

void stabilize_command()
{
    rl_shadow_system::m_shadow_map_uniform_stabilize =
        console_bool_arg("Rl_shadow_map_stabilize", "rl_shadow_system::m_shadow_map_uniform_stabilize",
                         rl_shadow_system::m_shadow_map_uniform_stabilize);
}

// The console's command table is constant-initialised, so the switches are
// registered at program start, before any console line runs. This file is
// linked into every program that starts the renderer (rl_startup calls
// rl_shadow_system_get).
struct register_switches {
    register_switches()
    {
        console_command_register(&g_drop_shadow_command, "Rl_drop_shadow_enabled",
                                 "Toggles rl_shadow_system::m_drop_shadow_enabled", k_plain_command,
                                 drop_shadow_command);
        console_command_register(&g_stabilize_command, "Rl_shadow_map_stabilize",
                                 "Toggles rl_shadow_system::m_shadow_map_uniform_stabilize", k_plain_command,
                                 stabilize_command);
    }
} g_register_switches;

}  // namespace

rl_shadow_system* rl_shadow_system_get()
{
    rl_shadow_system* system = rl_shadow_system::instance();
    if (system == nullptr) {
        call_trace_append("rl_shadow_system_get");
        system = rl_singleton_create<rl_shadow_system>(8);
    }
    return system;
}

void rl_shadow_system::initialise()
{
    call_trace_append("rl_shadow_system::initialise");
}

void rl_shadow_system_recreate_resources()
{
    if (rl_shadow_system* const system = rl_shadow_system_get()) {
        system->release_targets();
        call_trace_append("rl_shadow_system_recreate_resources");
    }
}

void rl_shadow_system_frame_step()
{
    if (rl_shadow_system_get() != nullptr) {
        call_trace_append("rl_shadow_system_frame_step");
    }
}

namespace {

std::atomic<uint8_t> g_shadow_generation{0};

}  // namespace

uint8_t rl_shadow_generation()
{
    return g_shadow_generation.load(std::memory_order_relaxed);
}

void rl_shadow_generation_advance()
{
    g_shadow_generation.fetch_add(1, std::memory_order_relaxed);
}
