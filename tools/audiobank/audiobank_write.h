// The sound bank writer: a bank described by its records, written into
// memory in the layout of platform/audio/audio_bank_format.h. It writes what
// it is given without judging it (the text reader checks sources), so tests
// can also write banks the reader must refuse. Byte-for-byte the same output
// for the same input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio_bank_format.h"

struct audiobank_bus {
    uint32_t id = 0;
    std::string name;
    uint32_t parent = 0;
    float volume_db = 0;
    bool aux = false;
    float room = 0.5f;
    float damping = 0.5f;
    float wet_db = -6;
};

struct audiobank_curve {
    uint32_t id = 0;
    std::string name;
    audio_bank::curve_kind kind = audio_bank::curve_kind::attenuation;
    std::vector<float> points;  // x0, y0, x1, y1, ...
};

struct audiobank_group {
    uint32_t id = 0;
    std::string name;
    audio_bank::group_kind kind = audio_bank::group_kind::switch_group;
    uint32_t default_state = 0;
    std::vector<uint32_t> states;
};

struct audiobank_parameter {
    uint32_t id = 0;
    std::string name;
    float default_value = 0;
    float min = 0;
    float max = 1;
};

struct audiobank_binding {
    uint32_t parameter = 0;
    uint32_t target = 0;
    audio_bank::bind_property property = audio_bank::bind_property::volume;
    uint32_t curve = 0;
};

struct audiobank_child {
    uint32_t id = 0;
    uint32_t value = 1;  // weight (random) or state id (switch)
};

struct audiobank_node {
    uint32_t id = 0;
    std::string name;
    audio_bank::node_kind kind = audio_bank::node_kind::sound;
    uint32_t parent = 0;
    uint32_t bus = 0;
    float volume_db = 0;
    float pitch_cents = 0;
    float lowpass = 0;
    uint32_t loop_count = 1;
    uint32_t flags = 0;
    uint32_t attenuation = 0;
    uint32_t priority = 50;
    uint32_t aux_bus = 0;
    float aux_level_db = 0;
    uint32_t media = 0;
    uint32_t group = 0;
    uint32_t default_child = 0;
    std::vector<audiobank_child> children;
};

struct audiobank_action {
    audio_bank::action_kind kind = audio_bank::action_kind::play;
    uint32_t target = 0;
    uint32_t value_id = 0;
    float value = 0;
    uint32_t delay_ms = 0;
    uint32_t fade_ms = 0;
};

struct audiobank_event {
    uint32_t id = 0;
    std::string name;
    std::vector<audiobank_action> actions;
};

struct audiobank_marker {
    uint32_t frame = 0;
    std::string label;  // written into 64 bytes; longer labels lose their terminator
};

// PCM16 media before it becomes a blob.
struct audiobank_pcm {
    uint8_t channels = 1;
    uint32_t rate = 48000;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    std::vector<audiobank_marker> markers;
    std::vector<int16_t> samples;  // interleaved; frames = size / channels
};

struct audiobank_media {
    uint32_t id = 0;
    std::string name;
    std::vector<uint8_t> blob;  // from audiobank_write_media or audiobank_write_opus
};

struct audiobank {
    uint32_t id = 0;
    std::string name;
    bool init = false;
    std::vector<audiobank_bus> buses;
    std::vector<audiobank_curve> curves;
    std::vector<audiobank_group> groups;
    std::vector<audiobank_parameter> parameters;
    std::vector<audiobank_binding> bindings;
    std::vector<audiobank_node> nodes;
    std::vector<audiobank_event> events;
    std::vector<audiobank_media> media;
    std::vector<uint32_t> streams;  // streamed media ids (file ids): the STRM chunk
};

// A PCM16 media blob ("PMED").
std::vector<uint8_t> audiobank_write_media(const audiobank_pcm& pcm);

// The same media encoded as Opus (codec 2): 48 kHz only (an empty vector
// for another rate), 20 ms packets at `kbps` (0: 96 stereo, 48 mono), a
// seek entry per second. The pre-skip is the encoder's lookahead and the
// 100 ms of the loop's tail coded before the first frame.
std::vector<uint8_t> audiobank_write_opus(const audiobank_pcm& pcm, uint32_t kbps);

// A RIFF/WAVE file of the samples: PCM 16-bit, or 32-bit float holding each
// sample / 32768 (which reads back to the same 16-bit samples).
std::vector<uint8_t> audiobank_write_wav(const audiobank_pcm& pcm, bool float32);

// The whole bank file. Chunks with no records are left out (the NAME chunk
// is always there).
std::vector<uint8_t> audiobank_write(const audiobank& bank);

// Where a chunk of a written bank lies, for tests that corrupt one: false
// when the bank has no chunk with that tag.
bool audiobank_find_chunk(const std::vector<uint8_t>& bytes, uint32_t tag, uint32_t* offset, uint32_t* size);
