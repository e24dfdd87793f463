#include "audiobank/audiobank_wav.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/memory/bytes.h"

bool audiobank_read_wav(const uint8_t* bytes, size_t size, audiobank_pcm& out, std::string& error)
{
    using audio_bank::make_tag;
    if (bytes == nullptr || size < 12 || get_le32(bytes) != make_tag('R', 'I', 'F', 'F') ||
        get_le32(bytes + 8) != make_tag('W', 'A', 'V', 'E')) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    // The RIFF size bounds the walk, and the file bounds it too.
    const uint64_t end = std::min<uint64_t>(size, uint64_t{get_le32(bytes + 4)} + 8);
    uint64_t at = 12;
    uint32_t format = 0;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t bits = 0;
    const uint8_t* data = nullptr;
    uint32_t data_size = 0;
    while (at + 8 <= end) {
        const uint32_t tag = get_le32(bytes + at);
        const uint32_t length = get_le32(bytes + at + 4);
        if (at + 8 + length > end) {
            error = "a chunk runs past the end of the file";
            return false;
        }
        const uint8_t* body = bytes + at + 8;
        if (tag == make_tag('f', 'm', 't', ' ')) {
            if (length < 16) {
                error = "the format chunk is shorter than 16 bytes";
                return false;
            }
            format = get_le16(body);
            channels = get_le16(body + 2);
            rate = get_le32(body + 4);
            bits = get_le16(body + 14);
            if (format == 0xFFFE && length >= 40) {
                format = get_le16(body + 24);  // the sub-format's first two bytes
            }
        } else if (tag == make_tag('d', 'a', 't', 'a') && data == nullptr) {
            data = body;
            data_size = length;
        }
        at += 8 + uint64_t{length} + (length & 1);
    }
    if (format == 0) {
        error = "no format chunk";
        return false;
    }
    if (!((format == 1 && bits == 16) || (format == 3 && bits == 32))) {
        error = "format " + std::to_string(format) + " with " + std::to_string(bits) +
                " bits (PCM 16-bit or 32-bit float only)";
        return false;
    }
    if (channels != 1 && channels != 2) {
        error = std::to_string(channels) + " channels (mono or stereo only)";
        return false;
    }
    if (rate < audio_bank::k_min_rate || rate > audio_bank::k_max_rate) {
        error = "rate " + std::to_string(rate) + " Hz outside 8000-48000";
        return false;
    }
    if (data == nullptr) {
        error = "no data chunk";
        return false;
    }
    const uint32_t frame_bytes = channels * bits / 8;
    if (data_size == 0 || data_size % frame_bytes != 0) {
        error = "the data is not a whole number of frames";
        return false;
    }
    out.channels = static_cast<uint8_t>(channels);
    out.rate = rate;
    out.samples.clear();
    const uint32_t count = data_size / (bits / 8);
    out.samples.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (format == 1) {
            out.samples.push_back(static_cast<int16_t>(get_le16(data + 2 * size_t{i})));
            continue;
        }
        const float x = get_le_f32(data + 4 * size_t{i});
        if (!std::isfinite(x)) {
            error = "sample " + std::to_string(i) + " is not a finite number";
            return false;
        }
        const long v = std::lround(static_cast<double>(x) * 32768.0);
        out.samples.push_back(static_cast<int16_t>(std::max(-32768L, std::min(32767L, v))));
    }
    return true;
}
