#include "lib/audio/audiolib_conversation.h"

// No conversation player yet: nothing to reset, stop or cue.

void audiolib_conversation_reset(uint8_t) {}

void audiolib_conversation_stop(uint8_t) {}

void audiolib_conversation_cue_next(const audiolib_voice_data*) {}
