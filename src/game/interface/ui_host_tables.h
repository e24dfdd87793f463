// The game's side of the UI system's host interface: the tables through
// which the UI asks the game for texts, bitmaps, sounds and string memory.
// Entries the game cannot serve yet stay empty (the UI skips them): the
// drawing of documents, fonts, videos and symbol texts come with the UI
// documents. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

/// Installs every table; kael_init needs them. Installing again is harmless.
void ui_host_tables_install();

// ---- the entries ----

/// The localized text of a tag, or null.
const char16_t* ui_host_text_by_key(const char* key);
/// The localized text whose tag has that checksum, or null.
const char16_t* ui_host_text_by_hash(uint32_t hash);
/// The bitmap manager's handle of "<name>.tga", or -1 for an empty name or
/// a bitmap the game does not have.
int32_t ui_host_load_bitmap(const char* name);
/// The bitmap's size in pixels; 10 x 10 for -1 (and for a handle without a
/// bitmap). Always true.
bool ui_host_bitmap_size(int32_t* width, int32_t* height, int32_t bitmap);
/// Starts a UI sound through the audio library: true with its playing id,
/// false when it cannot play.
bool ui_host_play_sound(uint32_t sound, uint32_t* playing);
void ui_host_stop_sound(uint32_t playing);
bool ui_host_sound_playing(uint32_t playing);
/// Blocks of the script heap: resized (null: made) and freed.
void* ui_host_string_alloc(void* old_block, size_t size);
void ui_host_string_free(void* block);
