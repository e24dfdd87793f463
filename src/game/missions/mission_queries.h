// What gameplay asks of the missions: which one runs and which are complete.
// For now no mission runs and none is complete unless a test says so.
#pragma once

#include <cstdint>

constexpr int32_t MISSION_NONE = -1;

// The running mission, MISSION_NONE when none.
int32_t mission_get_current_id();
// True when the named mission is complete; false for an unknown name.
bool mission_is_completed_by_name(const char* name);

// ---- for tests ----
void mission_set_current_id(int32_t id);
// Marks a mission complete (at most 16 names are kept); null clears them all.
void mission_set_completed(const char* name);
