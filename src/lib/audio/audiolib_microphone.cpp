#include "lib/audio/audiolib_microphone.h"

void audiolib_microphone_format(uint32_t, audiolib_audio_format* format)
{
    *format = {11025, 1, 16, 2, 1};
}

uint32_t audiolib_microphone_execute(uint32_t, int16_t*, uint32_t)
{
    return 0;
}
