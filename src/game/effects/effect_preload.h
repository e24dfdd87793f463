// The effect preload: the effects' resources that stay loaded, swapped out
// and back in by the preload swap. For now loading them is not written: the
// set only reports its state, after the polls `effect_preload_set_polls`
// gives.
#pragma once

#include <cstdint>

void effect_preload_load();
bool effect_preload_is_loaded();
void effect_preload_unload();
bool effect_preload_is_unloaded();
// Polls a load or an unload takes from now on (tests).
void effect_preload_set_polls(uint32_t polls);
// Finishes the effect preload's streaming allocator once the boot is over
// (its two finishing operations). For now the allocator is set up whole with
// the other streaming allocators at start-up: nothing is left to finish.
void effect_preload_allocator_finish();
