// Conversations: lines played in turn on sound objects.
#pragma once

#include <cstdint>

struct audiolib_voice_data;

// For now no conversation exists: these do nothing.
void audiolib_conversation_reset(uint8_t channel);
void audiolib_conversation_stop(uint8_t channel);
void audiolib_conversation_cue_next(const audiolib_voice_data* data);
