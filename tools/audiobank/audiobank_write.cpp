// Writes sound banks and media blobs in the layout of audio_bank_format.h.
#include "audiobank/audiobank_write.h"

#include <opus.h>

#include <cstring>
#include <memory>

#include "lib/jolib/util/memory/bytes.h"

using namespace audio_bank;

namespace {

// A growing little-endian byte buffer.
struct out_bytes {
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v)
    {
        const size_t at = b.size();
        b.resize(at + 2);
        put_le16(&b[at], v);
    }
    void u32(uint32_t v)
    {
        const size_t at = b.size();
        b.resize(at + 4);
        put_le32(&b[at], v);
    }
    void f32(float v)
    {
        const size_t at = b.size();
        b.resize(at + 4);
        put_le_f32(&b[at], v);
    }
    void text(const std::string& s, size_t field)
    {
        const size_t at = b.size();
        b.resize(at + field, 0);
        std::memcpy(&b[at], s.data(), s.size() < field ? s.size() : field);
    }
    void pad_to(size_t align)
    {
        while (b.size() % align != 0) {
            b.push_back(0);
        }
    }
};

struct chunk {
    uint32_t tag;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> name_chunk(const audiobank& bank)
{
    out_bytes o;
    std::vector<std::pair<uint32_t, const std::string*>> names;
    names.emplace_back(bank.id, &bank.name);
    for (const audiobank_bus& x : bank.buses) {
        names.emplace_back(x.id, &x.name);
    }
    for (const audiobank_node& x : bank.nodes) {
        names.emplace_back(x.id, &x.name);
    }
    for (const audiobank_event& x : bank.events) {
        names.emplace_back(x.id, &x.name);
    }
    o.u32(static_cast<uint32_t>(names.size()));
    for (const auto& [id, name] : names) {
        o.u32(id);
        o.text(*name, k_name_length - 1);
        o.u8(0);
    }
    return o.b;
}

std::vector<uint8_t> bus_chunk(const audiobank& bank)
{
    out_bytes o;
    o.u32(static_cast<uint32_t>(bank.buses.size()));
    for (const audiobank_bus& x : bank.buses) {
        o.u32(x.id);
        o.u32(x.parent);
        o.f32(x.volume_db);
        o.u32(x.aux ? k_bus_flag_aux : 0);
        o.f32(x.room);
        o.f32(x.damping);
        o.f32(x.wet_db);
    }
    return o.b;
}

std::vector<uint8_t> curve_chunk(const audiobank& bank)
{
    out_bytes o;
    o.u32(static_cast<uint32_t>(bank.curves.size()));
    for (const audiobank_curve& x : bank.curves) {
        o.u32(x.id);
        o.u32(static_cast<uint32_t>(x.kind));
        o.u32(static_cast<uint32_t>(x.points.size() / 2));
        for (uint32_t i = 0; i < k_max_curve_points * 2; ++i) {
            o.f32(i < x.points.size() ? x.points[i] : 0.0f);
        }
    }
    return o.b;
}

std::vector<uint8_t> group_chunk(const audiobank& bank)
{
    out_bytes o;
    uint32_t states = 0;
    for (const audiobank_group& x : bank.groups) {
        states += static_cast<uint32_t>(x.states.size());
    }
    o.u32(static_cast<uint32_t>(bank.groups.size()));
    o.u32(states);
    uint32_t first = 0;
    for (const audiobank_group& x : bank.groups) {
        o.u32(x.id);
        o.u32(static_cast<uint32_t>(x.kind));
        o.u32(x.default_state);
        o.u32(first);
        o.u32(static_cast<uint32_t>(x.states.size()));
        first += static_cast<uint32_t>(x.states.size());
    }
    for (const audiobank_group& x : bank.groups) {
        for (const uint32_t s : x.states) {
            o.u32(s);
        }
    }
    return o.b;
}

std::vector<uint8_t> parameter_chunk(const audiobank& bank)
{
    out_bytes o;
    o.u32(static_cast<uint32_t>(bank.parameters.size()));
    for (const audiobank_parameter& x : bank.parameters) {
        o.u32(x.id);
        o.f32(x.default_value);
        o.f32(x.min);
        o.f32(x.max);
    }
    return o.b;
}

std::vector<uint8_t> binding_chunk(const audiobank& bank)
{
    out_bytes o;
    o.u32(static_cast<uint32_t>(bank.bindings.size()));
    for (const audiobank_binding& x : bank.bindings) {
        o.u32(x.parameter);
        o.u32(x.target);
        o.u32(static_cast<uint32_t>(x.property));
        o.u32(x.curve);
    }
    return o.b;
}

std::vector<uint8_t> node_chunk(const audiobank& bank)
{
    out_bytes o;
    uint32_t children = 0;
    for (const audiobank_node& x : bank.nodes) {
        children += static_cast<uint32_t>(x.children.size());
    }
    o.u32(static_cast<uint32_t>(bank.nodes.size()));
    o.u32(children);
    uint32_t first = 0;
    for (const audiobank_node& x : bank.nodes) {
        o.u32(x.id);
        o.u32(static_cast<uint32_t>(x.kind));
        o.u32(x.parent);
        o.u32(x.bus);
        o.f32(x.volume_db);
        o.f32(x.pitch_cents);
        o.f32(x.lowpass);
        o.u32(x.loop_count);
        o.u32(x.flags);
        o.u32(x.attenuation);
        o.u32(x.priority);
        o.u32(x.aux_bus);
        o.f32(x.aux_level_db);
        o.u32(x.media);
        o.u32(x.group);
        o.u32(x.default_child);
        o.u32(first);
        o.u32(static_cast<uint32_t>(x.children.size()));
        first += static_cast<uint32_t>(x.children.size());
    }
    for (const audiobank_node& x : bank.nodes) {
        for (const audiobank_child& c : x.children) {
            o.u32(c.id);
            o.u32(c.value);
        }
    }
    return o.b;
}

std::vector<uint8_t> event_chunk(const audiobank& bank)
{
    out_bytes o;
    uint32_t actions = 0;
    for (const audiobank_event& x : bank.events) {
        actions += static_cast<uint32_t>(x.actions.size());
    }
    o.u32(static_cast<uint32_t>(bank.events.size()));
    o.u32(actions);
    uint32_t first = 0;
    for (const audiobank_event& x : bank.events) {
        o.u32(x.id);
        o.u32(first);
        o.u32(static_cast<uint32_t>(x.actions.size()));
        first += static_cast<uint32_t>(x.actions.size());
    }
    for (const audiobank_event& x : bank.events) {
        for (const audiobank_action& a : x.actions) {
            o.u32(static_cast<uint32_t>(a.kind));
            o.u32(a.target);
            o.u32(a.value_id);
            o.f32(a.value);
            o.u32(a.delay_ms);
            o.u32(a.fade_ms);
        }
    }
    return o.b;
}

// The media chunk's blob offsets count from the file start, so the chunk is
// written once its own offset is known.
std::vector<uint8_t> media_chunk(const audiobank& bank, uint32_t chunk_offset)
{
    out_bytes o;
    o.u32(static_cast<uint32_t>(bank.media.size()));
    const size_t table_end = 4 + bank.media.size() * k_media_record;
    size_t at = table_end;
    std::vector<uint32_t> offsets;
    for (const audiobank_media& m : bank.media) {
        at = (at + 15) & ~size_t{15};
        offsets.push_back(static_cast<uint32_t>(at));
        at += m.blob.size();
    }
    for (size_t i = 0; i < bank.media.size(); ++i) {
        o.u32(bank.media[i].id);
        o.u32(chunk_offset + offsets[i]);
        o.u32(static_cast<uint32_t>(bank.media[i].blob.size()));
    }
    for (size_t i = 0; i < bank.media.size(); ++i) {
        o.b.resize(offsets[i], 0);
        o.b.insert(o.b.end(), bank.media[i].blob.begin(), bank.media[i].blob.end());
    }
    return o.b;
}

std::vector<uint8_t> stream_chunk(const audiobank& bank)
{
    out_bytes o;
    o.u32(static_cast<uint32_t>(bank.streams.size()));
    for (const uint32_t id : bank.streams) {
        o.u32(id);
    }
    return o.b;
}

// The blob's header, markers and seek table, padded to 16 bytes, for data
// of `data_size` bytes.
out_bytes media_head(const audiobank_pcm& pcm, uint8_t codec, uint32_t frames, uint32_t pre_skip,
                     const std::vector<std::pair<uint32_t, uint32_t>>& seek, uint32_t data_size)
{
    out_bytes o;
    const auto table_bytes = static_cast<uint32_t>(pcm.markers.size() * k_marker_record + seek.size() * k_seek_record);
    const uint32_t data_offset = (k_media_header_size + table_bytes + 15u) & ~15u;
    o.u32(k_media_magic);
    o.u16(k_media_version);
    o.u8(codec);
    o.u8(pcm.channels);
    o.u32(pcm.rate);
    o.u32(frames);
    o.u32(pcm.loop_start);
    o.u32(pcm.loop_end);
    o.u16(static_cast<uint16_t>(pcm.markers.size()));
    o.u16(static_cast<uint16_t>(seek.size()));
    o.u32(pre_skip);
    o.u32(data_offset);
    o.u32(data_size);
    for (const audiobank_marker& m : pcm.markers) {
        o.u32(m.frame);
        o.text(m.label, k_marker_label_size);
    }
    for (const auto& [sample, offset] : seek) {
        o.u32(sample);
        o.u32(offset);
    }
    o.pad_to(16);
    return o;
}

struct encoder_free {
    void operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
};

}  // namespace

std::vector<uint8_t> audiobank_write_media(const audiobank_pcm& pcm)
{
    const uint32_t channels = pcm.channels == 0 ? 1 : pcm.channels;
    const auto frames = static_cast<uint32_t>(pcm.samples.size() / channels);
    out_bytes o = media_head(pcm, k_codec_pcm16, frames, 0, {}, static_cast<uint32_t>(pcm.samples.size() * 2));
    for (const int16_t s : pcm.samples) {
        o.u16(static_cast<uint16_t>(s));
    }
    return o.b;
}

std::vector<uint8_t> audiobank_write_opus(const audiobank_pcm& pcm, uint32_t kbps)
{
    const int channels = pcm.channels == 2 ? 2 : 1;
    if (pcm.rate != k_opus_rate) {
        return {};
    }
    int err = 0;
    std::unique_ptr<OpusEncoder, encoder_free> enc(
        opus_encoder_create(static_cast<opus_int32>(k_opus_rate), channels, OPUS_APPLICATION_AUDIO, &err));
    if (err != OPUS_OK || !enc) {
        return {};
    }
    const uint32_t rate_kbps = kbps != 0 ? kbps : (channels == 2 ? 96 : 48);
    opus_encoder_ctl(enc.get(), OPUS_SET_BITRATE(static_cast<opus_int32>(rate_kbps * 1000)));
    opus_encoder_ctl(enc.get(), OPUS_SET_COMPLEXITY(10));
    // The transform codec keeps the decoded samples aligned with the input
    // (the speech codec's resampler shifts them by a few samples), which
    // loop seams and seeks rely on.
    opus_encoder_ctl(enc.get(), OPUS_SET_SIGNAL(OPUS_SIGNAL_MUSIC));
    opus_int32 lookahead = 0;
    opus_encoder_ctl(enc.get(), OPUS_GET_LOOKAHEAD(&lookahead));
    const auto frames = static_cast<uint32_t>(pcm.samples.size() / static_cast<size_t>(channels));
    if (frames == 0) {
        return {};
    }
    // The loop region's tail goes before the media and its head after the
    // loop end, so that a restart at the loop start (which decodes 80 ms
    // before it) and the frames before the loop end are coded with the
    // sound that surrounds them when the media loops. The tail is dropped
    // with the pre-skip; the head past the last frame is never played.
    const uint32_t loop_start = pcm.loop_end > pcm.loop_start ? pcm.loop_start : 0;
    const uint32_t loop_end = pcm.loop_end > pcm.loop_start ? pcm.loop_end : frames;
    const uint32_t loop_len = loop_end - loop_start;
    const uint32_t preroll_context = k_opus_preroll_frames + k_opus_packet_frames;
    const uint32_t pre_skip = static_cast<uint32_t>(lookahead) + preroll_context;
    const uint32_t packets = (frames + pre_skip + k_opus_packet_frames - 1) / k_opus_packet_frames;
    std::vector<int16_t> input(size_t{packets} * k_opus_packet_frames * static_cast<size_t>(channels), 0);
    const auto put = [&](size_t at, uint32_t frame) {
        for (int ch = 0; ch < channels; ++ch) {
            input[at * static_cast<size_t>(channels) + static_cast<size_t>(ch)] =
                pcm.samples[size_t{frame} * static_cast<size_t>(channels) + static_cast<size_t>(ch)];
        }
    };
    for (uint32_t i = 0; i < preroll_context; ++i) {
        put(i, loop_start + (loop_len - preroll_context % loop_len + i) % loop_len);
    }
    for (uint32_t i = 0; i < frames; ++i) {
        put(size_t{preroll_context} + i, i);
    }
    const size_t total = input.size() / static_cast<size_t>(channels);
    for (size_t at = size_t{preroll_context} + frames, i = 0; at < total && loop_end == frames; ++at, ++i) {
        put(at, loop_start + static_cast<uint32_t>(i % loop_len));
    }
    out_bytes data;
    std::vector<std::pair<uint32_t, uint32_t>> seek;
    uint8_t packet[k_opus_max_packet];
    for (uint32_t k = 0; k < packets; ++k) {
        if (k % 50 == 0) {
            seek.emplace_back(k * k_opus_packet_frames, static_cast<uint32_t>(data.b.size()));
        }
        const opus_int32 n =
            opus_encode(enc.get(), &input[size_t{k} * k_opus_packet_frames * static_cast<size_t>(channels)],
                        static_cast<int>(k_opus_packet_frames), packet, static_cast<opus_int32>(sizeof packet));
        if (n <= 0) {
            return {};
        }
        data.u16(static_cast<uint16_t>(n));
        data.b.insert(data.b.end(), packet, packet + n);
    }
    out_bytes o = media_head(pcm, k_codec_opus, frames, pre_skip, seek, static_cast<uint32_t>(data.b.size()));
    o.b.insert(o.b.end(), data.b.begin(), data.b.end());
    return o.b;
}

std::vector<uint8_t> audiobank_write_wav(const audiobank_pcm& pcm, bool float32)
{
    const uint32_t channels = pcm.channels == 2 ? 2 : 1;
    const uint32_t bytes_per = float32 ? 4 : 2;
    const auto data_size = static_cast<uint32_t>(pcm.samples.size() * bytes_per);
    out_bytes o;
    o.u32(make_tag('R', 'I', 'F', 'F'));
    o.u32(4 + 8 + 16 + 8 + data_size);
    o.u32(make_tag('W', 'A', 'V', 'E'));
    o.u32(make_tag('f', 'm', 't', ' '));
    o.u32(16);
    o.u16(float32 ? 3 : 1);
    o.u16(static_cast<uint16_t>(channels));
    o.u32(pcm.rate);
    o.u32(pcm.rate * channels * bytes_per);
    o.u16(static_cast<uint16_t>(channels * bytes_per));
    o.u16(static_cast<uint16_t>(bytes_per * 8));
    o.u32(make_tag('d', 'a', 't', 'a'));
    o.u32(data_size);
    for (const int16_t s : pcm.samples) {
        if (float32) {
            o.f32(static_cast<float>(s) / 32768.0f);
        } else {
            o.u16(static_cast<uint16_t>(s));
        }
    }
    return o.b;
}

std::vector<uint8_t> audiobank_write(const audiobank& bank)
{
    std::vector<chunk> chunks;
    chunks.push_back({k_tag_name, name_chunk(bank)});
    if (!bank.buses.empty()) {
        chunks.push_back({k_tag_buss, bus_chunk(bank)});
    }
    if (!bank.curves.empty()) {
        chunks.push_back({k_tag_curv, curve_chunk(bank)});
    }
    if (!bank.groups.empty()) {
        chunks.push_back({k_tag_grps, group_chunk(bank)});
    }
    if (!bank.parameters.empty()) {
        chunks.push_back({k_tag_parm, parameter_chunk(bank)});
    }
    if (!bank.bindings.empty()) {
        chunks.push_back({k_tag_bind, binding_chunk(bank)});
    }
    if (!bank.nodes.empty()) {
        chunks.push_back({k_tag_node, node_chunk(bank)});
    }
    if (!bank.events.empty()) {
        chunks.push_back({k_tag_evnt, event_chunk(bank)});
    }
    if (!bank.streams.empty()) {
        chunks.push_back({k_tag_strm, stream_chunk(bank)});
    }
    const bool has_media = !bank.media.empty();
    const auto count = static_cast<uint32_t>(chunks.size() + (has_media ? 1 : 0));
    const uint32_t directory_end = k_header_size + count * k_dir_entry_size;

    out_bytes body;
    body.b.resize(directory_end, 0);
    std::vector<std::pair<uint32_t, uint32_t>> places;
    for (const chunk& c : chunks) {
        body.pad_to(k_chunk_align);
        places.emplace_back(static_cast<uint32_t>(body.b.size()), static_cast<uint32_t>(c.bytes.size()));
        body.b.insert(body.b.end(), c.bytes.begin(), c.bytes.end());
    }
    if (has_media) {
        body.pad_to(k_chunk_align);
        const auto at = static_cast<uint32_t>(body.b.size());
        const std::vector<uint8_t> m = media_chunk(bank, at);
        chunks.push_back({k_tag_mdia, {}});
        places.emplace_back(at, static_cast<uint32_t>(m.size()));
        body.b.insert(body.b.end(), m.begin(), m.end());
    }
    body.pad_to(k_chunk_align);

    uint8_t* h = body.b.data();
    put_le32(h + 0, k_magic);
    put_le32(h + 4, k_version);
    put_le32(h + 8, bank.id);
    put_le32(h + 12, bank.init ? k_flag_init_bank : 0);
    put_le32(h + 16, count);
    put_le32(h + 20, static_cast<uint32_t>(body.b.size()));
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* d = h + k_header_size + i * k_dir_entry_size;
        put_le32(d + 0, chunks[i].tag);
        put_le32(d + 4, places[i].first);
        put_le32(d + 8, places[i].second);
    }
    return body.b;
}

bool audiobank_find_chunk(const std::vector<uint8_t>& bytes, uint32_t tag, uint32_t* offset, uint32_t* size)
{
    if (bytes.size() < k_header_size) {
        return false;
    }
    const uint32_t count = get_le32(&bytes[16]);
    for (uint32_t i = 0; i < count && k_header_size + (i + 1) * k_dir_entry_size <= bytes.size(); ++i) {
        const uint8_t* d = &bytes[k_header_size + i * k_dir_entry_size];
        if (get_le32(d) == tag) {
            *offset = get_le32(d + 4);
            *size = get_le32(d + 8);
            return true;
        }
    }
    return false;
}
