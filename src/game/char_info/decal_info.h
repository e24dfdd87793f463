// Decal records by name, as the surface materials look them up. For now no
// decal table is loaded: every name is unknown (-1).
#pragma once

#include <cstdint>

// The index of the decal record of that name; -1 when the name is unknown
// or null.
int32_t decal_info_find(const char* name);
