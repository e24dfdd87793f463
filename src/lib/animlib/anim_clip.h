// Animation clips and their data. For now the library has no clip table:
// no name is known, so nothing can be linked to a clip.
#pragma once

#include <cstdint>

// The clip index of a name, -1 when none.
int32_t anim_clip_find(const char* name);
// Whether data is linked to the clip.
bool anim_clip_is_loaded(int32_t clip);
// Whether the clip belongs to a clip table (its data goes with the table).
bool anim_clip_is_tabled(int32_t clip);
// Links loaded data to the clip of that name; the clip index, or -1 when
// the clip does not exist.
int32_t anim_clip_set_data(const char* name, void* data, uint64_t size, bool hold);
// Forgets the clip's data and its name (when the data is not held).
void anim_clip_drop_data(int32_t clip);
// Unlinks the clip's data (when it is not held).
void anim_clip_detach_data(int32_t clip);
