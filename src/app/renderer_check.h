// The renderer section of the self-check.
#pragma once

#include "app/self_check.h"

/// Starts the renderer on the headless GL platform (the null GPU device
/// where there is no GL) with a renderer allocator of its own, prints the
/// start-up phases, the adapter, its vendor and tier, the outputs and the
/// mode chosen, clears and presents three frames, reads one pixel of the
/// back buffer back, loads the techniques of the shaders archive the content
/// check mounted and draws the default one, and shuts the renderer down
/// again.
void check_renderer(check_counter& c);
