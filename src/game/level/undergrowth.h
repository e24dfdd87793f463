// The level's undergrowth as the display settings reach it: its detail
// level. For now only stored; the undergrowth reads it when it arrives.
#pragma once

#include <cstdint>

void undergrowth_set_level(int32_t level);
int32_t undergrowth_get_level();
