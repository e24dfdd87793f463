// The item preload: the weapons' and items' resources that stay loaded, swapped
// out and back in by the preload swap. For now loading them is not written:
// the set only reports its state, after the polls `item_preload_set_polls`
// gives.
#pragma once

#include <cstdint>

void item_preload_load();
bool item_preload_is_loaded();
void item_preload_unload();
bool item_preload_is_unloaded();
// Polls a load or an unload takes from now on (tests).
void item_preload_set_polls(uint32_t polls);
