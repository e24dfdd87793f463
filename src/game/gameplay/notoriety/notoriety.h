// The wanted level, as gameplay asks for it. For now nobody is wanted unless
// a test sets a level.
#pragma once

#include <cstdint>

// The highest notoriety level over the four notoriety slots (0 when not
// wanted).
int32_t notoriety_get_max_level();
void notoriety_set_max_level(int32_t level);
