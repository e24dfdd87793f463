#include "lib/jolib/util/threads/exit_hooks.h"

#include <mutex>

#include "platform/os/os.h"

namespace {

struct exit_hook_list {
    std::mutex lock;
    os_exit_hook hooks[OS_EXIT_HOOK_MAX] = {};
    uint32_t count = 0;
    bool dispatcher_added = false;
};

constinit exit_hook_list g_exit_hooks;

// Registered once with the OS layer, which runs it from os_exit.
void run_exit_hooks()
{
    uint32_t count;
    {
        std::lock_guard<std::mutex> g(g_exit_hooks.lock);
        count = g_exit_hooks.count;
    }
    // Run outside the lock: a hook may register another (which then does
    // not run) or take locks of its own.
    for (uint32_t i = count; i > 0; --i) {
        g_exit_hooks.hooks[i - 1](i);
    }
}

}  // namespace

bool os_register_exit_hook(os_exit_hook hook)
{
    if (!hook) {
        return false;
    }
    std::lock_guard<std::mutex> g(g_exit_hooks.lock);
    if (g_exit_hooks.count >= OS_EXIT_HOOK_MAX) {
        return false;
    }
    if (!g_exit_hooks.dispatcher_added) {
        if (!os_add_exit_hook(run_exit_hooks)) {
            return false;
        }
        g_exit_hooks.dispatcher_added = true;
    }
    g_exit_hooks.hooks[g_exit_hooks.count++] = hook;
    return true;
}
