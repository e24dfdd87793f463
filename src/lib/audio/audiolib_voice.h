// Voice lines: the situation and voice-control tables, the cooldowns and the
// voice-bank allocators.
#pragma once

#include <cstdint>

enum AkCallbackType : uint32_t;
struct AkCallbackInfo;

// Start-up of the voice-line code; true (nothing to read yet).
bool audiolib_voice_init();
// Clears every voice-line cooldown (none are kept yet).
void audiolib_voice_cooldowns_reset();
// Steps one voice-bank allocator (none is registered yet).
void voice_bank_allocator_step(void* allocator);
// The DLC voice tables: true (nothing to read yet); their emptying.
bool voc_sb_line_sit_load(int8_t package);
bool voice_control_load_dlc(int8_t package);
void audiolib_voice_unload_dlc();
// The external source of a voice line's event: false, no line is known yet.
bool audiolib_voice_external_source(uint32_t voice_line_id, uint32_t event_id, uint32_t* play_event, uint32_t* file_id);
// The kit callback of external-source posts.
void audiolib_voice_line_event_callback(AkCallbackType type, AkCallbackInfo* info);
