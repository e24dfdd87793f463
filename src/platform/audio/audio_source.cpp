// Decoded sources: voices whose samples are made block by block into a
// window the mixer reads, rather than read in place from a bank. A stream
// opens its file id through the resolver, reads the blob's head at position
// 0, then keeps a ring of two granules filled ahead with reads aligned to
// the hook's block size; the reader runs across a loop end by reading from
// the loop start, so the decoder sees one continuous run of data. Opus
// media in memory use the same reader over the bank's bytes, without I/O.
// An input source pulls its samples from the input callbacks.
//
// Threads: everything here runs on the mixer thread under mixer_mutex,
// except the transfer completions, which only store a segment's status
// (and count the transfer done) from the hook's thread.
#include <opus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/bytes.h"
#include "platform/audio/audio_engine.h"

using namespace audio_bank;

namespace audio_internal::engine {

namespace {

constexpr uint32_t k_window = 4096 + 8;  // frames: a block at up to 16x speed, with the interpolation's edges
constexpr uint32_t k_head_max = 8192;    // the blob's header, markers and seek table
constexpr uint32_t k_segments = 2;
constexpr uint32_t k_max_refusals = 3;  // Read answering 2 in a row before the voice ends
constexpr uint32_t k_input_frames = 512;
constexpr uint32_t k_ring_bytes_default = 65536;
// Marker crossings decoded ahead of the voice: more than the window could
// hold of any media but a tiny loop full of markers, which then decodes
// only as far as the queue has room.
constexpr uint32_t k_max_due = 128;

enum seg_status : uint32_t { seg_free = 0, seg_reading = 1, seg_ready = 2, seg_failed = 3 };

struct segment {
    AkAsyncIOTransferInfo transfer;
    std::atomic<uint32_t> status;  // set by the completion while reading
    std::atomic<uint32_t>* in_flight;
    uint8_t* ring;        // this segment's granule
    const uint8_t* data;  // what was read (the ring, or the blob in memory)
    uint64_t position;    // file position of data[0]
    uint32_t begin;       // the bytes the decoder takes
    uint32_t end;
    uint32_t seq;
    bool restart;  // Opus: a loop restart begins at `begin`
    uint32_t restart_sample;
    bool stale;  // cancelled or before a seek: never decoded
};

enum class phase : uint8_t { head, data, failed, closing };

// A marker the decoder passed: the timeline frame where the voice reaches
// it, and the marker.
struct marker_due {
    int64_t at;
    uint32_t marker;
};

}  // namespace

struct decoded_source {
    bool used;
    bool input;
    bool memory;
    phase ph;
    AkPlayingID playing_id;
    AkFileDesc desc;
    bool open;
    uint32_t block;
    uint32_t granule;
    uint32_t priority;
    bank_media media;
    media_info info;
    uint32_t frame_bytes;  // PCM
    uint8_t* head;
    const uint8_t* blob;  // in memory
    segment seg[k_segments];
    uint32_t next_seq;
    uint32_t want_seq;
    // Reader.
    uint64_t cursor;
    bool reader_done;
    bool reader_infinite;
    uint32_t reader_loops;
    bool restart_pending;
    uint32_t restart_sample;
    uint32_t refusals;
    bool seek_pending;
    uint32_t seek_frame;
    // Decoder.
    bool infinite;
    uint32_t loops_left;
    uint32_t media_pos;
    bool ended;
    bool skip_to_restart;
    OpusDecoder* decoder;
    bool decoder_ready;  // initialised for this media
    uint8_t packet[2 + k_opus_max_packet];
    uint32_t packet_have;
    float* opus_out;  // 960 stereo frames
    uint32_t opus_pos;
    uint32_t opus_count;
    uint32_t discard;
    // Window of timeline frames [window_base, window_base + window_count).
    float* window;
    int64_t window_base;
    uint32_t window_count;
    int64_t produced;
    bool starving;
    uint32_t starvations;
    AkAudioFormat format;
    uint8_t* input_bytes;
    // Markers: the media's table (a stream's own copy, read with its head),
    // the next one at or after media_pos, and the crossings the voice has
    // not reached yet, oldest first.
    bank_marker stream_markers[k_max_markers];
    uint32_t next_marker;
    marker_due due[k_max_due];
    uint32_t due_head;
    uint32_t due_count;
};

namespace {

void on_complete(AkAsyncIOTransferInfo* transfer, AKRESULT result)
{
    auto* seg = static_cast<segment*>(transfer->cookie);
    std::atomic<uint32_t>* in_flight = seg->in_flight;
    seg->status.store(result == AK_Success ? seg_ready : seg_failed, std::memory_order_release);
    in_flight->fetch_sub(1, std::memory_order_acq_rel);
}

uint32_t reading(const decoded_source& d)
{
    uint32_t n = 0;
    for (const segment& g : d.seg) {
        n += g.status.load(std::memory_order_acquire) == seg_reading ? 1 : 0;
    }
    return n;
}

uint64_t data_start(const decoded_source& d)
{
    return d.info.data_offset;
}

// Where the reader's current run ends: the loop end (PCM, while it loops)
// or the data's end.
uint64_t reader_limit(const decoded_source& d)
{
    const bool loops = d.reader_infinite || d.reader_loops > 0;
    if (d.info.codec == k_codec_pcm16 && loops) {
        return data_start(d) + uint64_t{d.info.loop_end} * d.frame_bytes;
    }
    return data_start(d) + d.info.data_size;
}

// The byte offset (from the data start) Opus decoding starts from to reach
// media frame `frame`, and the decoded samples to drop there.
uint32_t opus_start(const decoded_source& d, uint32_t frame, uint32_t* entry_sample, uint32_t* discard)
{
    const uint32_t raw = frame + d.info.pre_skip;
    const uint32_t from = raw > k_opus_preroll_frames ? raw - k_opus_preroll_frames : 0;
    const uint32_t offset = opus_seek_entry(d.info, from, entry_sample);
    *discard = raw - *entry_sample;
    return offset;
}

// Gives `g` the bytes from the cursor to the run's end that it holds, and
// moves the cursor on (wrapping to the loop start at a loop end).
void reader_take(decoded_source& d, segment& g, uint32_t size)
{
    const uint64_t limit = reader_limit(d);
    g.begin = static_cast<uint32_t>(d.cursor - g.position);
    g.end = static_cast<uint32_t>(std::min<uint64_t>(g.position + size, limit) - g.position);
    g.restart = d.restart_pending;
    g.restart_sample = d.restart_sample;
    d.restart_pending = false;
    d.cursor = g.position + g.end;
    if (d.cursor < limit) {
        return;
    }
    if (!(d.reader_infinite || d.reader_loops > 0)) {
        d.reader_done = true;
        return;
    }
    if (!d.reader_infinite) {
        --d.reader_loops;
    }
    if (d.info.codec == k_codec_pcm16) {
        d.cursor = data_start(d) + uint64_t{d.info.loop_start} * d.frame_bytes;
    } else {
        uint32_t discard = 0;
        d.cursor = data_start(d) + opus_start(d, d.info.loop_start, &d.restart_sample, &discard);
        d.restart_pending = true;
    }
}

segment* free_segment(decoded_source& d)
{
    for (segment& g : d.seg) {
        if (g.status.load(std::memory_order_acquire) == seg_free) {
            return &g;
        }
    }
    return nullptr;
}

// Bytes buffered ahead of the decoder, as milliseconds of sound.
float buffered_ms(const decoded_source& d)
{
    uint64_t bytes = 0;
    for (const segment& g : d.seg) {
        if (g.status.load(std::memory_order_acquire) == seg_ready && !g.stale) {
            bytes += g.end - g.begin;
        }
    }
    const double per_frame =
        d.info.frames > 0 ? static_cast<double>(d.info.data_size) / d.info.frames : static_cast<double>(d.frame_bytes);
    const double frames = static_cast<double>(bytes) / std::max(per_frame, 0.001) + d.window_count;
    return static_cast<float>(frames * 1000.0 / std::max<uint32_t>(d.info.rate, 1));
}

void fail_source(decoded_source& d, const char* what)
{
    debug_error(false, "audio", "stream %08X: %s", d.media.id, what);
    d.ph = phase::failed;
}

// Starts reads into the free segments while the reader has data to plan.
void refill(state& s, decoded_source& d)
{
    IAkIOHookDeferred* hook = stream_hook();
    const uint32_t max_io = stream_max_concurrent();
    while (!d.reader_done && d.ph == phase::data) {
        segment* g = free_segment(d);
        if (g == nullptr) {
            return;
        }
        const uint64_t aligned = d.memory ? d.cursor : d.cursor - d.cursor % d.block;
        const uint64_t limit = reader_limit(d);
        uint64_t size = std::min<uint64_t>(d.granule, (limit - aligned + d.block - 1) / d.block * d.block);
        const uint64_t file_size = d.memory ? d.media.blob_size : static_cast<uint64_t>(d.desc.file_size);
        size = std::min<uint64_t>(size, file_size - aligned);
        // Undone when the hook refuses.
        const uint64_t cursor = d.cursor;
        const bool done = d.reader_done;
        const uint32_t loops = d.reader_loops;
        const bool restart = d.restart_pending;
        const uint32_t restart_sample = d.restart_sample;
        g->position = aligned;
        g->stale = false;
        g->seq = d.next_seq;
        reader_take(d, *g, static_cast<uint32_t>(size));
        if (d.memory) {
            g->data = d.blob + aligned;
            g->status.store(seg_ready, std::memory_order_release);
            ++d.next_seq;
            continue;
        }
        if (hook == nullptr || s.in_flight.load() >= max_io) {
            d.cursor = cursor;
            d.reader_done = done;
            d.reader_loops = loops;
            d.restart_pending = restart;
            d.restart_sample = restart_sample;
            return;  // the next block tries again
        }
        g->data = g->ring;
        g->transfer = AkAsyncIOTransferInfo{};
        g->transfer.buffer = g->ring;
        g->transfer.file_position = aligned;
        g->transfer.buffer_size = d.granule;
        g->transfer.requested_size = static_cast<uint32_t>(size);
        g->transfer.callback = on_complete;
        g->transfer.cookie = g;
        AkIoHeuristics heuristics;
        heuristics.priority = static_cast<int8_t>(d.priority);
        heuristics.deadline_ms = buffered_ms(d);
        g->status.store(seg_reading, std::memory_order_release);
        s.in_flight.fetch_add(1);
        if (hook->Read(d.desc, heuristics, g->transfer) != AK_Success) {
            s.in_flight.fetch_sub(1);
            g->status.store(seg_free, std::memory_order_release);
            d.cursor = cursor;
            d.reader_done = done;
            d.reader_loops = loops;
            d.restart_pending = restart;
            d.restart_sample = restart_sample;
            if (++d.refusals >= k_max_refusals) {
                fail_source(d, "reads were refused three times in a row");
            }
            return;
        }
        d.refusals = 0;
        ++d.next_seq;
    }
}

// The first marker at or after media frame `frame`.
uint32_t marker_from(const bank_media& m, uint32_t frame)
{
    uint32_t k = 0;
    while (k < m.marker_count && m.markers[k].frame < frame) {
        ++k;
    }
    return k;
}

void set_media(decoded_source& d, AkFileID id)
{
    d.media = bank_media{};
    d.media.id = id;
    d.media.channels = d.info.channels;
    d.media.rate = d.info.rate;
    d.media.frames = d.info.frames;
    d.media.loop_start = d.info.loop_start;
    d.media.loop_end = d.info.loop_end;
    d.media.info = d.info;
    d.frame_bytes = 2u * d.info.channels;
}

void reset_decoder(decoded_source& d)
{
    if (d.decoder_ready) {
        opus_decoder_ctl(d.decoder, OPUS_RESET_STATE);
    }
    d.packet_have = 0;
    d.opus_pos = 0;
    d.opus_count = 0;
}

// Puts the reader and the decoder at media frame `frame`; the timeline
// starts again at 0.
void start_at(state& s, decoded_source& d, uint32_t frame)
{
    IAkIOHookDeferred* hook = stream_hook();
    for (segment& g : d.seg) {
        if (g.status.load(std::memory_order_acquire) == seg_reading) {
            g.stale = true;
            bool all = false;
            if (hook != nullptr) {
                hook->Cancel(d.desc, g.transfer, all);
            }
        } else {
            g.status.store(seg_free, std::memory_order_release);
        }
    }
    (void)s;
    d.want_seq = d.next_seq;
    d.window_base = 0;
    d.window_count = 0;
    d.produced = 0;
    d.skip_to_restart = false;
    d.restart_pending = false;
    d.reader_infinite = d.infinite;
    d.reader_loops = d.loops_left;
    d.reader_done = false;
    reset_decoder(d);
    d.media_pos = frame;
    d.next_marker = marker_from(d.media, frame);
    d.due_head = 0;
    d.due_count = 0;
    d.ended = frame >= d.info.frames;
    if (d.info.codec == k_codec_pcm16) {
        d.cursor = data_start(d) + uint64_t{frame} * d.frame_bytes;
        d.discard = 0;
    } else {
        uint32_t entry = 0;
        d.cursor = data_start(d) + opus_start(d, frame, &entry, &d.discard);
    }
    if (d.ended) {
        d.reader_done = true;
    }
}

// The head arrived in segment 0: check it, then start the data (from the
// seek position when one is pending, else from the head's own bytes on).
void take_head(state& s, decoded_source& d)
{
    segment& g = d.seg[0];
    const uint32_t got = g.transfer.requested_size;
    char why[160];
    media_info info{};
    if (!media_header_check(g.ring, got, static_cast<uint64_t>(d.desc.file_size), &info, why, sizeof why)) {
        g.status.store(seg_free, std::memory_order_release);
        fail_source(d, why);
        return;
    }
    if (info.data_offset > k_head_max) {
        g.status.store(seg_free, std::memory_order_release);
        fail_source(d, "the blob's head is larger than 8 KiB");
        return;
    }
    std::memcpy(d.head, g.ring, info.data_offset);
    info.seek = info.seek != nullptr ? d.head + (info.seek - g.ring) : nullptr;
    d.info = info;
    set_media(d, d.media.id);
    media_markers_read(d.head, info, d.stream_markers);
    d.media.markers = d.stream_markers;
    d.media.marker_count = info.marker_count;
    if (info.codec == k_codec_opus) {
        if (opus_decoder_init(d.decoder, static_cast<opus_int32>(k_opus_rate), info.channels) != OPUS_OK) {
            fail_source(d, "the Opus decoder cannot start");
            return;
        }
        d.decoder_ready = true;
    }
    d.ph = phase::data;
    const uint32_t frame = d.seek_pending ? d.seek_frame : 0;
    d.seek_pending = false;
    if (frame != 0 || info.data_offset >= got) {
        g.status.store(seg_free, std::memory_order_release);
        start_at(s, d, frame);
        return;
    }
    // The data that came with the head is the first data segment.
    start_at(s, d, 0);
    g.position = 0;
    g.stale = false;
    g.seq = d.next_seq++;
    g.data = g.ring;
    reader_take(d, g, got);
    g.status.store(seg_ready, std::memory_order_release);
}

// The decoder's next segment, or null when it has not arrived.
segment* current_segment(decoded_source& d)
{
    for (segment& g : d.seg) {
        if (g.seq == d.want_seq && !g.stale && g.status.load(std::memory_order_acquire) == seg_ready) {
            return &g;
        }
    }
    return nullptr;
}

void finish_segment(decoded_source& d, segment& g)
{
    g.status.store(seg_free, std::memory_order_release);
    ++d.want_seq;
}

// Frames the decoder may still put into the window before the loop end or
// the media's end.
uint32_t until_boundary(const decoded_source& d)
{
    const bool loops = d.infinite || d.loops_left > 0;
    const uint32_t limit = loops ? d.info.loop_end : d.info.frames;
    return limit > d.media_pos ? limit - d.media_pos : 0;
}

// Frames the decoder may put into the window before a marker crossing
// would find the queue full (0: not one until the voice catches up).
uint32_t until_marker_room(const decoded_source& d)
{
    const uint32_t k = d.next_marker + (k_max_due - d.due_count);
    return k < d.media.marker_count ? d.media.markers[k].frame - d.media_pos : ~0u;
}

// `n` frames went into the window: count them, then wrap at the loop end
// or end at the media's end.
void emitted(decoded_source& d, uint32_t n)
{
    const bank_media& m = d.media;
    while (d.next_marker < m.marker_count && m.markers[d.next_marker].frame < d.media_pos + n) {
        // The decoder's room was cut so that every crossing fits.
        const uint32_t k = d.next_marker++;
        d.due[(d.due_head + d.due_count) % k_max_due] = {d.produced + (m.markers[k].frame - d.media_pos), k};
        ++d.due_count;
    }
    d.window_count += n;
    d.produced += n;
    d.media_pos += n;
    const bool loops = d.infinite || d.loops_left > 0;
    if (loops && d.media_pos >= d.info.loop_end) {
        if (!d.infinite) {
            --d.loops_left;
        }
        d.media_pos = d.info.loop_start;
        d.next_marker = marker_from(d.media, d.media_pos);
        if (d.info.codec == k_codec_opus) {
            d.skip_to_restart = true;
            d.opus_pos = d.opus_count;
            d.packet_have = 0;
        }
    } else if (d.media_pos >= d.info.frames) {
        d.ended = true;
    }
}

// Decodes PCM16 frames from the current segment; false when none is there.
bool decode_pcm(decoded_source& d, uint32_t room)
{
    segment* g = current_segment(d);
    if (g == nullptr) {
        return false;
    }
    const uint32_t fb = d.frame_bytes;
    const uint8_t* p = g->data + g->begin;
    const uint32_t n = std::min({(g->end - g->begin) / fb, room, until_boundary(d)});
    float* w = d.window + 2 * size_t{d.window_count};
    constexpr float k = 1.0f / 32768.0f;
    if (fb == 2) {
        for (uint32_t i = 0; i < n; ++i) {
            w[2 * i] = w[2 * i + 1] = static_cast<float>(static_cast<int16_t>(get_le16(p + 2 * i))) * k;
        }
    } else {
        for (uint32_t i = 0; i < 2 * n; ++i) {
            w[i] = static_cast<float>(static_cast<int16_t>(get_le16(p + 2 * i))) * k;
        }
    }
    emitted(d, n);
    g->begin += n * fb;
    if (g->end - g->begin < fb || d.ended) {
        finish_segment(d, *g);
    }
    return true;
}

// Takes up to `want` bytes of the current segment into `out`; how many
// (0 with `missing` set when the segment has not arrived).
uint32_t take_bytes(decoded_source& d, uint8_t* out, uint32_t want, bool* missing)
{
    segment* g = current_segment(d);
    if (g == nullptr) {
        *missing = true;
        return 0;
    }
    const uint32_t n = std::min(want, g->end - g->begin);
    std::memcpy(out, g->data + g->begin, n);
    g->begin += n;
    if (g->begin == g->end) {
        finish_segment(d, *g);
    }
    return n;
}

// One Opus packet decoded into opus_out; false when its bytes have not
// arrived (or the source failed).
bool decode_opus_packet(state& s, decoded_source& d)
{
    if (d.skip_to_restart) {
        // Drop what lies between the loop end and the restart.
        segment* g = current_segment(d);
        if (g == nullptr) {
            return false;
        }
        if (!g->restart) {
            finish_segment(d, *g);
            return true;
        }
        g->restart = false;
        reset_decoder(d);
        d.skip_to_restart = false;
        d.discard = d.info.loop_start + d.info.pre_skip - g->restart_sample;
        return true;
    }
    bool missing = false;
    while (d.packet_have < 2) {
        const uint32_t n = take_bytes(d, d.packet + d.packet_have, 2 - d.packet_have, &missing);
        if (missing) {
            return false;
        }
        d.packet_have += n;
    }
    const uint32_t size = get_le16(d.packet);
    if (size == 0 || size > k_opus_max_packet) {
        fail_source(d, "an Opus packet size is out of range");
        return false;
    }
    while (d.packet_have < 2 + size) {
        const uint32_t n = take_bytes(d, d.packet + d.packet_have, 2 + size - d.packet_have, &missing);
        if (missing) {
            return false;
        }
        d.packet_have += n;
    }
    int got = opus_decode_float(d.decoder, d.packet + 2, static_cast<opus_int32>(size), d.opus_out,
                                static_cast<int>(k_opus_packet_frames), 0);
    if (got < 0) {
        // Conceal the lost frame rather than leave a hole.
        s.concealed.fetch_add(1);
        got = opus_decode_float(d.decoder, nullptr, 0, d.opus_out, static_cast<int>(k_opus_packet_frames), 0);
    }
    d.packet_have = 0;
    d.opus_pos = 0;
    d.opus_count = got > 0 ? static_cast<uint32_t>(got) : 0;
    return true;
}

bool decode_opus(state& s, decoded_source& d, uint32_t room)
{
    if (d.opus_pos == d.opus_count && !decode_opus_packet(s, d)) {
        return false;
    }
    const uint32_t channels = d.info.channels;
    while (d.opus_pos < d.opus_count && room > 0 && !d.ended && !d.skip_to_restart) {
        if (d.discard > 0) {
            const uint32_t k = std::min(d.discard, d.opus_count - d.opus_pos);
            d.discard -= k;
            d.opus_pos += k;
            continue;
        }
        const uint32_t n = std::min({d.opus_count - d.opus_pos, room, until_boundary(d)});
        const float* f = d.opus_out + size_t{d.opus_pos} * channels;
        float* w = d.window + 2 * size_t{d.window_count};
        if (channels == 2) {
            std::memcpy(w, f, sizeof(float) * 2 * n);
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                w[2 * i] = w[2 * i + 1] = f[i];
            }
        }
        d.opus_pos += n;
        room -= n;
        emitted(d, n);
    }
    return true;
}

// Asks the input callbacks for samples; false when none came.
bool decode_input(state& s, decoded_source& d, uint32_t room)
{
    const AkAudioInputExecuteFunc execute = s.input_execute.load();
    if (execute == nullptr) {
        return false;
    }
    AkAudioBuffer buffer;
    buffer.data = d.input_bytes;
    buffer.max_frames = static_cast<uint16_t>(std::min(room, k_input_frames));
    execute(d.playing_id, &buffer);
    if (buffer.state != AK_DataReady || buffer.valid_frames == 0) {
        return false;
    }
    const uint32_t n = std::min<uint32_t>(buffer.valid_frames, buffer.max_frames);
    const uint32_t channels = d.format.channels;
    for (uint32_t i = 0; i < n; ++i) {
        float x[2] = {0.0f, 0.0f};
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const size_t k = size_t{i} * channels + ch;
            x[ch] = d.format.type == AK_FLOAT
                        ? get_le_f32(d.input_bytes + 4 * k)
                        : static_cast<float>(static_cast<int16_t>(get_le16(d.input_bytes + 2 * k))) * (1.0f / 32768.0f);
            if (!std::isfinite(x[ch])) {
                x[ch] = 0;
            }
        }
        float* w = d.window + 2 * size_t{d.window_count};
        w[0] = x[0];
        w[1] = channels == 2 ? x[1] : x[0];
        ++d.window_count;
        ++d.produced;
    }
    return true;
}

decoded_source* take_source(state& s)
{
    uint32_t in_use = 0;
    for (uint32_t i = 0; i < k_max_sources; ++i) {
        in_use += s.sources[i].used ? 1 : 0;
    }
    if (in_use >= s.source_limit) {
        return nullptr;
    }
    for (uint32_t i = 0; i < k_max_sources; ++i) {
        decoded_source& d = s.sources[i];
        if (!d.used) {
            return &d;
        }
    }
    return nullptr;
}

void clear_source(decoded_source& d)
{
    d.used = false;
    d.input = false;
    d.memory = false;
    d.open = false;
    d.ph = phase::failed;
    d.window_count = 0;
    d.window_base = 0;
    d.produced = 0;
    d.starving = false;
    d.starvations = 0;
    d.seek_pending = false;
    d.decoder_ready = false;
    d.refusals = 0;
    d.next_seq = 0;
    d.want_seq = 0;
    d.next_marker = 0;
    d.due_head = 0;
    d.due_count = 0;
    for (segment& g : d.seg) {
        g.status.store(seg_free);
        g.stale = false;
    }
}

uint32_t index_of(const state& s, const decoded_source& d)
{
    return static_cast<uint32_t>(&d - s.sources);
}

}  // namespace

bool sources_init(state& s)
{
    const uint32_t granule = stream_granularity() != 0 ? stream_granularity() : k_ring_bytes_default / 2;
    uint32_t io_memory = 10u << 20;
    if (stream_hook() != nullptr) {
        io_memory = stream_io_memory();
    }
    const uint32_t ring = granule * k_segments;
    s.source_limit = std::min<uint32_t>(k_max_sources, std::max<uint32_t>(1, io_memory / ring));
    void* raw = memory_alloc(sizeof(decoded_source) * k_max_sources);
    if (raw == nullptr) {
        return false;
    }
    s.sources = static_cast<decoded_source*>(raw);
    const auto decoder_bytes = static_cast<size_t>(opus_decoder_get_size(2));
    bool ok = true;
    for (uint32_t i = 0; i < k_max_sources; ++i) {
        decoded_source* d = new (&s.sources[i]) decoded_source{};
        d->granule = granule;
        d->head = static_cast<uint8_t*>(memory_alloc(k_head_max));
        d->window = static_cast<float*>(memory_alloc(sizeof(float) * 2 * k_window));
        d->opus_out = static_cast<float*>(memory_alloc(sizeof(float) * 2 * k_opus_packet_frames));
        d->decoder = static_cast<OpusDecoder*>(memory_alloc(decoder_bytes));
        d->input_bytes = static_cast<uint8_t*>(memory_alloc(k_input_frames * 2 * sizeof(float)));
        // Rings only for the streams the I/O memory holds.
        uint8_t* rings = i < s.source_limit ? static_cast<uint8_t*>(memory_alloc(ring)) : nullptr;
        ok &= d->head && d->window && d->opus_out && d->decoder && d->input_bytes && (i >= s.source_limit || rings);
        for (uint32_t k = 0; k < k_segments; ++k) {
            d->seg[k].ring = rings != nullptr ? rings + size_t{k} * granule : nullptr;
            d->seg[k].in_flight = &s.in_flight;
        }
        clear_source(*d);
    }
    return ok;
}

void sources_term(state& s)
{
    if (s.sources == nullptr) {
        return;
    }
    IAkIOHookDeferred* hook = stream_hook();
    for (uint32_t i = 0; i < k_max_sources; ++i) {
        decoded_source& d = s.sources[i];
        if (d.used && !d.input && !d.memory) {
            for (segment& g : d.seg) {
                bool all = false;
                if (hook != nullptr && g.status.load() == seg_reading) {
                    hook->Cancel(d.desc, g.transfer, all);
                }
            }
        }
    }
    // Completions still to come write into the rings: wait for them.
    for (int tries = 0; tries < 5000 && s.in_flight.load() > 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (uint32_t i = 0; i < k_max_sources; ++i) {
        decoded_source& d = s.sources[i];
        if (d.used && d.open && hook != nullptr && reading(d) == 0) {
            hook->Close(d.desc);
        }
        memory_free(d.head);
        memory_free(d.window);
        memory_free(d.opus_out);
        memory_free(d.decoder);
        memory_free(d.input_bytes);
        if (i < s.source_limit) {
            memory_free(d.seg[0].ring);
        }
        d.~decoded_source();
    }
    memory_free(s.sources);
    s.sources = nullptr;
}

uint32_t source_start_stream(state& s, AkFileID file, const bank_media* memory, uint32_t loop_count, uint32_t priority)
{
    decoded_source* d = take_source(s);
    if (d == nullptr) {
        debug_error(false, "audio", "media %08X: every stream ring is in use", memory ? memory->id : file);
        return k_no_source;
    }
    clear_source(*d);
    d->priority = priority;
    d->infinite = loop_count == 0;
    d->loops_left = loop_count > 0 ? loop_count - 1 : 0;
    d->media = bank_media{};
    d->media.id = memory != nullptr ? memory->id : file;
    d->media.rate = k_rate;
    d->media.channels = 1;
    if (memory != nullptr) {
        d->memory = true;
        d->block = 1;
        d->blob = memory->blob;
        d->info = memory->info;
        set_media(*d, memory->id);
        d->media.blob_size = memory->blob_size;
        d->media.markers = memory->markers;
        d->media.marker_count = memory->marker_count;
        if (opus_decoder_init(d->decoder, static_cast<opus_int32>(k_opus_rate), d->info.channels) != OPUS_OK) {
            return k_no_source;
        }
        d->decoder_ready = true;
        d->used = true;
        d->ph = phase::data;
        start_at(s, *d, 0);
        return index_of(s, *d);
    }
    IAkFileLocationResolver* resolver = AK::StreamMgr::GetFileLocationResolver();
    IAkIOHookDeferred* hook = stream_hook();
    if (resolver == nullptr || hook == nullptr || d->seg[0].ring == nullptr ||
        s.in_flight.load() >= stream_max_concurrent()) {
        debug_error(false, "audio", "stream %08X: no stream device, ring or transfer to start it", file);
        return k_no_source;
    }
    AkFileSystemFlags flags;
    flags.codec_id = 0;
    bool sync_open = true;
    if (resolver->Open(file, AK_OpenModeRead, &flags, sync_open, d->desc) != AK_Success) {
        debug_error(false, "audio", "stream %08X: the resolver cannot open it", file);
        return k_no_source;
    }
    d->open = true;
    d->used = true;
    d->block = std::max<uint32_t>(1, hook->GetBlockSize(d->desc));
    s.stream_count.fetch_add(1);
    if (d->desc.file_size < static_cast<int64_t>(k_media_header_size) || d->desc.file_size > (int64_t{1} << 31)) {
        fail_source(*d, "the file is too short or too long for a media blob");
        return index_of(s, *d);
    }
    // The head first, at position 0.
    d->ph = phase::head;
    segment& g = d->seg[0];
    const auto size = static_cast<uint32_t>(std::min<int64_t>(d->granule, d->desc.file_size));
    g.position = 0;
    g.seq = d->next_seq++;
    g.stale = false;
    g.transfer = AkAsyncIOTransferInfo{};
    g.transfer.buffer = g.ring;
    g.transfer.buffer_size = d->granule;
    g.transfer.requested_size = size;
    g.transfer.callback = on_complete;
    g.transfer.cookie = &g;
    AkIoHeuristics heuristics;
    heuristics.priority = static_cast<int8_t>(priority);
    heuristics.deadline_ms = 0;
    g.status.store(seg_reading, std::memory_order_release);
    s.in_flight.fetch_add(1);
    if (hook->Read(d->desc, heuristics, g.transfer) != AK_Success) {
        s.in_flight.fetch_sub(1);
        g.status.store(seg_free, std::memory_order_release);
        fail_source(*d, "the head's read was refused");
    }
    return index_of(s, *d);
}

uint32_t source_start_input(state& s, AkPlayingID playing_id)
{
    const AkAudioInputFormatFunc format = s.input_format.load();
    if (format == nullptr || s.input_execute.load() == nullptr) {
        return k_no_source;
    }
    decoded_source* d = nullptr;
    for (uint32_t i = 0; i < k_max_sources && d == nullptr; ++i) {
        d = s.sources[i].used ? nullptr : &s.sources[i];
    }
    if (d == nullptr) {
        return k_no_source;
    }
    clear_source(*d);
    AkAudioFormat f;
    format(playing_id, &f);
    const bool int16 = f.type == AK_INT && f.bits_per_sample == 16;
    const bool f32 = f.type == AK_FLOAT && f.bits_per_sample == 32;
    if (f.sample_rate < k_min_rate || f.sample_rate > k_max_rate || f.channels < 1 || f.channels > 2 ||
        !(int16 || f32) || !f.interleaved) {
        debug_error(false, "audio", "input source of post %u: unusable format (%u Hz, %u channels, %u bits, type %u)",
                    playing_id, f.sample_rate, f.channels, f.bits_per_sample, f.type);
        return k_no_source;
    }
    d->used = true;
    d->input = true;
    d->ph = phase::data;
    d->format = f;
    d->playing_id = playing_id;
    d->media = bank_media{};
    d->media.id = 0;
    d->media.rate = f.sample_rate;
    d->media.channels = f.channels;
    d->media.frames = ~0u;
    d->info.rate = f.sample_rate;
    d->info.channels = static_cast<uint8_t>(f.channels);
    return index_of(s, *d);
}

void source_release(state& s, uint32_t index)
{
    decoded_source& d = s.sources[index];
    if (d.input || d.memory) {
        clear_source(d);
        return;
    }
    IAkIOHookDeferred* hook = stream_hook();
    for (segment& g : d.seg) {
        if (g.status.load(std::memory_order_acquire) == seg_reading && hook != nullptr) {
            g.stale = true;
            bool all = false;
            hook->Cancel(d.desc, g.transfer, all);
        }
    }
    d.ph = phase::closing;
}

void sources_service(state& s)
{
    IAkIOHookDeferred* hook = stream_hook();
    for (uint32_t i = 0; i < k_max_sources; ++i) {
        decoded_source& d = s.sources[i];
        if (!d.used || d.input) {
            continue;
        }
        if (d.ph == phase::closing) {
            // Closed only once every transfer on it completed.
            if (reading(d) == 0) {
                if (d.open && hook != nullptr) {
                    hook->Close(d.desc);
                }
                s.stream_count.fetch_sub(1);
                clear_source(d);
            }
            continue;
        }
        for (segment& g : d.seg) {
            const uint32_t st = g.status.load(std::memory_order_acquire);
            if (g.stale && (st == seg_ready || st == seg_failed)) {
                g.status.store(seg_free, std::memory_order_release);  // cancelled: never decoded
            } else if (st == seg_failed && d.ph != phase::failed) {
                g.status.store(seg_free, std::memory_order_release);
                fail_source(d, "a read failed");
            }
        }
        if (d.ph == phase::head && d.seg[0].status.load(std::memory_order_acquire) == seg_ready) {
            take_head(s, d);
        }
        if (d.ph == phase::data) {
            refill(s, d);
        }
    }
}

const bank_media* source_media(const state& s, uint32_t index)
{
    return &s.sources[index].media;
}

bool source_failed(const state& s, uint32_t index)
{
    return s.sources[index].ph == phase::failed;
}

bool source_fill(state& s, uint32_t index, int64_t first, int64_t last)
{
    decoded_source& d = s.sources[index];
    if (d.ph != phase::data) {
        return false;
    }
    // Drop what lies before the first frame still needed.
    if (first > d.window_base) {
        const auto drop = static_cast<uint32_t>(std::min<int64_t>(first - d.window_base, d.window_count));
        std::memmove(d.window, d.window + 2 * size_t{drop}, sizeof(float) * 2 * (d.window_count - drop));
        d.window_count -= drop;
        d.window_base += drop;
    }
    while (d.window_base + d.window_count <= last && !d.ended) {
        // Only the frames this block reads: whatever is decoded beyond them
        // is moved down the window again at the next block.
        const int64_t need = last + 1 - d.window_base - d.window_count;
        const uint32_t room = std::min({k_window - d.window_count, until_marker_room(d),
                                        static_cast<uint32_t>(std::min<int64_t>(need, k_window))});
        if (room == 0) {
            // A speed the window cannot hold, or more marker crossings than
            // the queue holds: play what the window has.
            return true;
        }
        bool more = false;
        if (d.input) {
            more = decode_input(s, d, room);
        } else if (d.info.codec == k_codec_pcm16) {
            more = decode_pcm(d, room);
        } else {
            more = decode_opus(s, d, room);
        }
        if (!more) {
            // A stream whose data ran out before its frames did ends there.
            if (!d.input && d.reader_done && d.want_seq >= d.next_seq && d.ph == phase::data) {
                d.ended = true;
            }
            return d.ph != phase::data ? false : d.ended;
        }
        if (d.input) {
            // One pull a block: what the talker has is what plays.
            return d.window_base + d.window_count > last;
        }
    }
    return true;
}

const float* source_window(const state& s, uint32_t index, int64_t* base, uint32_t* count)
{
    const decoded_source& d = s.sources[index];
    *base = d.window_base;
    *count = d.window_count;
    return d.window;
}

bool source_done(const state& s, uint32_t index, double frame)
{
    const decoded_source& d = s.sources[index];
    return d.ended && frame >= static_cast<double>(d.produced);
}

void source_seek(state& s, uint32_t index, uint32_t frame)
{
    decoded_source& d = s.sources[index];
    if (d.input) {
        return;
    }
    if (d.ph == phase::head) {
        d.seek_pending = true;
        d.seek_frame = frame;
        return;
    }
    if (d.ph == phase::data) {
        start_at(s, d, std::min(frame, d.info.frames));
        if (d.memory) {
            refill(s, d);
        }
    }
}

void source_starved(state& s, uint32_t index, bool starved)
{
    decoded_source& d = s.sources[index];
    if (starved && !d.starving && !d.input) {
        ++d.starvations;
        s.starvations.fetch_add(1);
    }
    d.starving = starved;
}

uint32_t source_starvations(const state& s, uint32_t index)
{
    return s.sources[index].starvations;
}

const bank_marker* source_marker_reached(state& s, uint32_t index, double frame, bool inclusive)
{
    decoded_source& d = s.sources[index];
    if (d.due_count == 0) {
        return nullptr;
    }
    const marker_due& x = d.due[d.due_head];
    const auto at = static_cast<double>(x.at);
    if (inclusive ? at > frame : at >= frame) {
        return nullptr;
    }
    d.due_head = (d.due_head + 1) % k_max_due;
    --d.due_count;
    return &d.media.markers[x.marker];
}

}  // namespace audio_internal::engine
