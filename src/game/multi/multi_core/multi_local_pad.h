// The local player's pad. For now one local player plays on pad 0.
#pragma once

#include <cstdint>

/// The pad index of the local player.
uint32_t multi_local_pad_index();
