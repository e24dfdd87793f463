// The renderer section of the self-check.
#pragma once

#include "app/self_check.h"

/// Starts the renderer core on the null GPU device with a renderer
/// allocator of its own, prints the start-up phases that ran and the size of
/// the factory block, checks that a renderable object comes from its pool,
/// and shuts the renderer down again.
void check_renderer(check_counter& c);
