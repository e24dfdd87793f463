// Media blob checks shared by the bank reader (blobs in memory) and the
// streams (a blob whose head was read from a file): every field, marker,
// seek entry and, for Opus in memory, every packet size is checked against
// the bytes that hold it.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lib/jolib/util/memory/bytes.h"
#include "platform/audio/audio_internal.h"

using namespace audio_bank;

namespace audio_internal {
namespace {

bool fail(char* error, size_t error_size, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool fail(char* error, size_t error_size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, error_size, format, args);
    va_end(args);
    return false;
}

}  // namespace

bool media_header_check(const uint8_t* b, size_t available, uint64_t blob_size, media_info* out, char* error,
                        size_t error_size)
{
    if (available < k_media_header_size || blob_size < k_media_header_size) {
        return fail(error, error_size, "blob shorter than its header");
    }
    media_info m{};
    m.codec = b[6];
    m.channels = b[7];
    m.rate = get_le32(b + 8);
    m.frames = get_le32(b + 12);
    m.loop_start = get_le32(b + 16);
    m.loop_end = get_le32(b + 20);
    m.marker_count = get_le16(b + 24);
    m.seek_count = get_le16(b + 26);
    m.pre_skip = get_le32(b + 28);
    m.data_offset = get_le32(b + 32);
    m.data_size = get_le32(b + 36);
    if (get_le32(b) != k_media_magic || get_le16(b + 4) != k_media_version ||
        (m.codec != k_codec_pcm16 && m.codec != k_codec_opus)) {
        return fail(error, error_size, "not a version 1 PCM16 or Opus blob");
    }
    if (m.channels < 1 || m.channels > 2) {
        return fail(error, error_size, "%u channels (1 or 2)", m.channels);
    }
    if (m.rate < k_min_rate || m.rate > k_max_rate) {
        return fail(error, error_size, "rate %u Hz outside 8000-48000", m.rate);
    }
    if (uint64_t{m.data_offset} + m.data_size > blob_size) {
        return fail(error, error_size, "data at %u (%u bytes) outside the blob's %llu bytes", m.data_offset,
                    m.data_size, static_cast<unsigned long long>(blob_size));
    }
    const uint64_t tables =
        k_media_header_size + uint64_t{m.marker_count} * k_marker_record + uint64_t{m.seek_count} * k_seek_record;
    if (m.marker_count > k_max_markers || tables > m.data_offset) {
        return fail(error, error_size, "%u markers and %u seek entries do not fit before the data", m.marker_count,
                    m.seek_count);
    }
    if (m.data_offset > available) {
        return fail(error, error_size, "the head of %u bytes was not read whole", m.data_offset);
    }
    if (m.codec == k_codec_pcm16) {
        if (uint64_t{m.frames} * m.channels * 2 != m.data_size) {
            return fail(error, error_size, "%u frames of %u channels do not make %u data bytes", m.frames, m.channels,
                        m.data_size);
        }
        if (m.seek_count != 0 || m.pre_skip != 0) {
            return fail(error, error_size, "a PCM16 blob has no seek table or pre-skip");
        }
    } else {
        if (m.rate != k_opus_rate) {
            return fail(error, error_size, "Opus at %u Hz (only 48000)", m.rate);
        }
        if (m.pre_skip >= k_opus_rate) {
            return fail(error, error_size, "pre-skip of %u samples (below one second)", m.pre_skip);
        }
        // Every packet is at least its 2-byte size: a lower bound on the data.
        const uint64_t packets = (uint64_t{m.frames} + m.pre_skip + k_opus_packet_frames - 1) / k_opus_packet_frames;
        if (packets * 2 > m.data_size) {
            return fail(error, error_size, "%u frames need %llu packets, more than %u data bytes hold", m.frames,
                        static_cast<unsigned long long>(packets), m.data_size);
        }
        const uint8_t* seek = b + k_media_header_size + m.marker_count * k_marker_record;
        for (uint32_t i = 0; i < m.seek_count; ++i) {
            const uint32_t sample = get_le32(seek + i * k_seek_record);
            const uint32_t offset = get_le32(seek + i * k_seek_record + 4);
            if (offset >= m.data_size || sample % k_opus_packet_frames != 0 ||
                (i > 0 && (sample <= get_le32(seek + (i - 1) * k_seek_record) ||
                           offset <= get_le32(seek + (i - 1) * k_seek_record + 4)))) {
                return fail(error, error_size, "seek entry %u (sample %u, byte %u) out of order or outside the data", i,
                            sample, offset);
            }
        }
        m.seek = seek;
    }
    if (m.loop_start == 0 && m.loop_end == 0) {
        m.loop_end = m.frames;
    } else if (m.loop_start >= m.loop_end || m.loop_end > m.frames) {
        return fail(error, error_size, "loop %u-%u outside its %u frames", m.loop_start, m.loop_end, m.frames);
    }
    for (uint32_t i = 0; i < m.marker_count; ++i) {
        const uint8_t* mk = b + k_media_header_size + i * k_marker_record;
        if (get_le32(mk) >= m.frames) {
            return fail(error, error_size, "marker %u at frame %u past its %u frames", i, get_le32(mk), m.frames);
        }
        if (std::memchr(mk + 4, 0, k_marker_label_size) == nullptr) {
            return fail(error, error_size, "marker %u has no terminator in its 64 bytes", i);
        }
    }
    *out = m;
    return true;
}

bool opus_packets_check(const uint8_t* data, uint32_t size, const media_info& m, char* error, size_t error_size)
{
    uint64_t at = 0;
    uint64_t packets = 0;
    while (at < size) {
        if (at + 2 > size) {
            return fail(error, error_size, "a packet size at byte %llu passes the data's end",
                        static_cast<unsigned long long>(at));
        }
        const uint32_t n = get_le16(data + at);
        if (n == 0 || n > k_opus_max_packet || at + 2 + n > size) {
            return fail(error, error_size,
                        "packet %llu of %u bytes at byte %llu is empty, too large or runs past the data",
                        static_cast<unsigned long long>(packets), n, static_cast<unsigned long long>(at));
        }
        at += 2 + n;
        ++packets;
    }
    if (packets * k_opus_packet_frames < uint64_t{m.frames} + m.pre_skip) {
        return fail(error, error_size, "%llu packets hold fewer than %u frames and the pre-skip",
                    static_cast<unsigned long long>(packets), m.frames);
    }
    return true;
}

void media_markers_read(const uint8_t* b, const media_info& m, bank_marker* out)
{
    // An insertion sort: at most 64 markers, stable, and nothing allocated
    // (streams read their markers on the mixer thread).
    for (uint32_t i = 0; i < m.marker_count; ++i) {
        const uint8_t* mk = b + k_media_header_size + i * k_marker_record;
        bank_marker x;
        x.frame = get_le32(mk);
        std::memcpy(x.label, mk + 4, k_marker_label_size);
        uint32_t at = i;
        while (at > 0 && out[at - 1].frame > x.frame) {
            out[at] = out[at - 1];
            --at;
        }
        out[at] = x;
    }
}

uint32_t opus_seek_entry(const media_info& m, uint32_t sample, uint32_t* entry_sample)
{
    uint32_t best_offset = 0;
    uint32_t best_sample = 0;
    for (uint32_t i = 0; i < m.seek_count; ++i) {
        const uint32_t s = get_le32(m.seek + i * k_seek_record);
        if (s > sample) {
            break;
        }
        best_sample = s;
        best_offset = get_le32(m.seek + i * k_seek_record + 4);
    }
    *entry_sample = best_sample;
    return best_offset;
}

}  // namespace audio_internal
