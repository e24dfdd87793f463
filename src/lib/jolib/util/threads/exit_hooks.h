// Functions the process runs when it ends through os_exit (platform/os/os.h).
#pragma once

#include <cstdint>

// A hook gets its position among the hooks, counted from 1 in order of
// registration.
using os_exit_hook = void (*)(uint32_t position);

constexpr uint32_t OS_EXIT_HOOK_MAX = 64;

// Appends a hook. os_exit runs them in reverse order, the last registered
// first (it gets the count of hooks), before the process ends. False when
// the hook is null or OS_EXIT_HOOK_MAX hooks are registered.
bool os_register_exit_hook(os_exit_hook hook);
