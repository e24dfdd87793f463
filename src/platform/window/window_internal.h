// Shared between the files behind window.h. SDL is visible here.
#pragma once

#include <SDL.h>

#include "platform/window/window.h"

// Starts the SDL subsystems in `flags` once (video falls back to the
// off-screen driver when no display can be opened). False on failure.
bool window_sdl_init(uint32_t flags);
// The SDL window, null when none.
SDL_Window* window_sdl_main();
// Takes the single-instance lock of `name` (UTF-8); false when another
// running process holds it.
bool window_instance_lock(const char* name);
// Asks the instance holding the lock of `name` to bring its window to the
// front (nothing when it cannot be reached or runs as another user).
void window_instance_raise_other(const char* name);
// Takes the requests that arrived since the last call: the count of valid
// ones (the message, from the same user).
int32_t window_instance_poll();
