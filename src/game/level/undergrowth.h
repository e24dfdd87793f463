// The level's undergrowth as the display settings reach it: its detail
// level. For now only stored; the undergrowth reads it when it arrives.
#pragma once

#include <cstdint>

void undergrowth_set_level(int32_t level);
int32_t undergrowth_get_level();

// A zone's "Undergrowth" section (kept where it lies for the undergrowth
// that reads it). For now it is only recorded; true.
bool undergrowth_section_load(uint16_t zone_id, const uint8_t* data, uint64_t size);
void undergrowth_section_release(uint16_t zone_id);
