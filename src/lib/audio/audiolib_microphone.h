// Voice chat played through the kit's audio input source.
#pragma once

#include <cstdint>

struct audiolib_audio_format {
    uint32_t sample_rate;
    uint32_t channels;
    uint32_t bits_per_sample;
    uint32_t block_align;
    uint8_t integer_samples;
};

// The format of the input source: 11,025 Hz, mono, 16-bit integers.
void audiolib_microphone_format(uint32_t playing_id, audiolib_audio_format* format);
// Fills the input buffer: no talker yet, so no frame is valid.
uint32_t audiolib_microphone_execute(uint32_t playing_id, int16_t* buffer, uint32_t max_frames);
