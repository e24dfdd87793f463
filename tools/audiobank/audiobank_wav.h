// The WAV reader of the bank tool: RIFF/WAVE with PCM 16-bit (format 1) or
// 32-bit float (format 3), mono or stereo, 8,000-48,000 Hz. The chunks are
// walked inside the file's size (odd sizes padded); anything else, and a
// float sample that is not finite, is refused with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "audiobank/audiobank_write.h"

// Fills channels, rate and the samples (floats become round(x * 32768),
// clamped); false with `error` on a fault.
bool audiobank_read_wav(const uint8_t* bytes, size_t size, audiobank_pcm& out, std::string& error);
