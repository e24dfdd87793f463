// The sound bank format (".bnk_pc"), shared by the audio layer's reader and
// the bank tool's writer. Little-endian; every offset counts from the file
// start; chunks are 16-byte aligned.
//
//   header      32 bytes: "PBNK", version, bank id, flags, chunk count,
//               file size (equals the buffer size), 8 zero bytes
//   directory   chunk count x {tag, offset, size}; a tag at most once,
//               unknown tags are skipped
//   chunks      each a table: a small count header, then fixed-size
//               records, then (for some) an item array the records index
//
// A media blob (inside the MDIA chunk, or a streamed file of its own) is
// "PMED", its header, its markers, its seek table and its PCM16 or Opus data. The sizes below are the on-file sizes;
// readers copy fields out by offset, never by casting the bytes.
#pragma once

#include <cstdint>

namespace audio_bank {

constexpr uint32_t make_tag(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

constexpr uint32_t k_magic = make_tag('P', 'B', 'N', 'K');
constexpr uint32_t k_version = 1;
constexpr uint32_t k_header_size = 32;
constexpr uint32_t k_dir_entry_size = 12;
constexpr uint32_t k_max_chunks = 16;
constexpr uint32_t k_chunk_align = 16;
constexpr uint32_t k_flag_init_bank = 1u << 0;

constexpr uint32_t k_tag_name = make_tag('N', 'A', 'M', 'E');
constexpr uint32_t k_tag_buss = make_tag('B', 'U', 'S', 'S');
constexpr uint32_t k_tag_curv = make_tag('C', 'U', 'R', 'V');
constexpr uint32_t k_tag_grps = make_tag('G', 'R', 'P', 'S');
constexpr uint32_t k_tag_parm = make_tag('P', 'A', 'R', 'M');
constexpr uint32_t k_tag_bind = make_tag('B', 'I', 'N', 'D');
constexpr uint32_t k_tag_node = make_tag('N', 'O', 'D', 'E');
constexpr uint32_t k_tag_evnt = make_tag('E', 'V', 'N', 'T');
constexpr uint32_t k_tag_mdia = make_tag('M', 'D', 'I', 'A');
constexpr uint32_t k_tag_strm = make_tag('S', 'T', 'R', 'M');

// NAME: u32 count, then {u32 id, char name[128] NUL-terminated}. The bank's
// own name has the bank id. For messages only.
constexpr uint32_t k_name_length = 128;
constexpr uint32_t k_name_record = 4 + k_name_length;

// BUSS: u32 count, then {id, parent id (0: the master), f32 volume dB,
// flags, f32 reverb room 0..1, f32 damping 0..1, f32 wet dB}.
constexpr uint32_t k_bus_record = 28;
constexpr uint32_t k_bus_flag_aux = 1u << 0;

// CURV: u32 count, then {id, kind, point count (2..32), 32 x {f32 x, f32 y}}.
constexpr uint32_t k_max_curve_points = 32;
constexpr uint32_t k_curve_record = 12 + k_max_curve_points * 8;
enum class curve_kind : uint32_t { attenuation = 0, obstruction_volume = 1, obstruction_lowpass = 2, parameter = 3 };
constexpr uint32_t k_curve_kind_count = 4;

// GRPS: u32 group count, u32 state count, then groups {id, kind, default
// state, first state, state count}, then states {u32 state id}.
constexpr uint32_t k_group_record = 20;
constexpr uint32_t k_group_state_record = 4;
enum class group_kind : uint32_t { switch_group = 0, state_group = 1 };

// PARM: u32 count, then {id, f32 default, f32 min, f32 max}.
constexpr uint32_t k_parameter_record = 16;

// BIND: u32 count, then {parameter id, target node or bus id, property,
// curve id}.
constexpr uint32_t k_binding_record = 16;
enum class bind_property : uint32_t { volume = 0, pitch = 1, lowpass = 2, send = 3, bus_volume = 4 };
constexpr uint32_t k_bind_property_count = 5;

// NODE: u32 node count, u32 child count, then nodes (72 bytes), then
// children {u32 id, u32 weight (random) or state id (switch)}.
//   0 id            4 kind          8 parent (0 none)  12 bus (0 parent's)
//  16 f32 volume dB 20 f32 pitch cents   24 f32 low-pass 0..100
//  28 loop count (0 infinite, 1 once)    32 flags       36 attenuation curve
//  40 priority 0..100   44 aux bus (0 none)   48 f32 aux level dB
//  52 media id (sound; an external source: its cookie id)
//  56 group id (switch) 60 default child id
//  64 first child       68 child count
// An external source plays the file id its post gives for its cookie; an
// input source plays what the input callbacks deliver.
constexpr uint32_t k_node_record = 72;
constexpr uint32_t k_child_record = 8;
enum class node_kind : uint32_t {
    sound = 0,
    random = 1,
    sequence = 2,
    switch_container = 3,
    external_source = 4,
    input_source = 5,
};
constexpr uint32_t k_node_kind_count = 6;
constexpr uint32_t k_node_flag_3d = 1u << 0;
constexpr uint32_t k_node_flag_avoid_repeat = 1u << 1;
constexpr uint32_t k_max_node_depth = 16;

// EVNT: u32 event count, u32 action count, then events {id, first action,
// action count}, then actions {kind, target, value id, f32 value, delay ms,
// fade ms}. Targets: a node (play, stop, pause, resume), an event (stop
// event), a group with the state in the value id (set state, set switch),
// a parameter with the float value (set parameter).
constexpr uint32_t k_event_record = 12;
constexpr uint32_t k_action_record = 24;
enum class action_kind : uint32_t {
    play = 0,
    stop = 1,
    stop_event = 2,
    pause = 3,
    resume = 4,
    set_state = 5,
    set_switch = 6,
    set_parameter = 7,
};
constexpr uint32_t k_action_kind_count = 8;

// MDIA: u32 count, then {id, offset, size} of each media blob; the blobs lie
// inside the chunk.
constexpr uint32_t k_media_record = 12;

// STRM: u32 count, then the u32 ids of the streamed media the bank's sounds
// play. A streamed media id is a file id: the blob is opened through the
// file location resolver when a voice starts, never at bank load.
constexpr uint32_t k_stream_record = 4;

// A media blob.
//   0 "PMED"   4 u16 version   6 u8 codec   7 u8 channels   8 rate
//  12 frames  16 loop start   20 loop end (0 and 0: the whole media)
//  24 u16 marker count  26 u16 seek-table count  28 pre-skip
//  32 data offset (from the blob start)  36 data size
// then markers {u32 frame, char label[64] NUL-terminated}, then the seek
// table {u32 sample, u32 packet byte offset from the data start} (Opus), then
// the data. Frames, loop points and markers count playable frames.
//
// Opus (codec 2): always 48 kHz, 20 ms packets of 960 samples; the data is
// a run of {u16 packet size, packet}; the first `pre-skip` decoded samples
// are dropped, and again after each seek. Seek entries (one per second)
// count decoded samples from the first packet, pre-skip included, and
// increase. A seek or a loop restart decodes from the entry at or before
// the target less 80 ms and drops what lies before the target.
constexpr uint32_t k_media_magic = make_tag('P', 'M', 'E', 'D');
constexpr uint16_t k_media_version = 1;
constexpr uint32_t k_media_header_size = 40;
constexpr uint8_t k_codec_pcm16 = 1;
constexpr uint8_t k_codec_opus = 2;
constexpr uint32_t k_seek_record = 8;
constexpr uint32_t k_opus_rate = 48000;
constexpr uint32_t k_opus_packet_frames = 960;
constexpr uint32_t k_opus_max_packet = 1275;
constexpr uint32_t k_opus_preroll_frames = 4 * k_opus_packet_frames;  // 80 ms
constexpr uint32_t k_max_markers = 64;
constexpr uint32_t k_marker_label_size = 64;
constexpr uint32_t k_marker_record = 4 + k_marker_label_size;
constexpr uint32_t k_min_rate = 8000;
constexpr uint32_t k_max_rate = 48000;

}  // namespace audio_bank
