// The audio files the audio library reads that belong to banks, as constants
// and little-endian record layouts (offsets in bytes): the media file with
// its lookup entries, the per-line voice data that precedes a voice line's
// media (its lip-sync words and subtitle block) and the audio info file.
// The bank tool writes these files with it, the audio layer's table stream
// device imports media files with it and the library reads them with it.
// Nothing here is code: readers copy fields out by offset and check every
// count and offset against the size they hold.
#pragma once

#include <cstdint>

namespace audiolib_files {

constexpr uint32_t make_magic(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Sector size of media files: blocks, side blocks and the stream reads are
// counted in it.
constexpr uint32_t k_sector = 2048;

// ---- media file "NAME[_LANG]_media.bnk_pc" ----
//   0  24 bytes the library does not read: the tool writes "PMDF", u16
//      version 1 and zeros
//  24  u32 lookup count N (the library keeps its low 16 bits)
//  28  4 bytes not read (zero)
//  32  N lookup entries, sorted by file id
// then the blocks, each at a multiple of 2,048 bytes: [side block][data].
// The library reads 48 bytes at table load: a shorter file is an error.
constexpr uint32_t k_media_file_magic = make_magic('P', 'M', 'D', 'F');
constexpr uint16_t k_media_file_version = 1;
constexpr uint32_t k_media_file_count_offset = 24;
constexpr uint32_t k_media_file_entries_offset = 32;
constexpr uint32_t k_media_file_min_size = 48;
constexpr uint32_t k_media_file_max_entries = 65535;

// Lookup entry: file id; block offset (bytes, a multiple of 2,048); side
// block size (bytes, a multiple of 2,048, 0 for none); data size (bytes).
// A media's data begins at block offset + side size.
constexpr uint32_t k_lookup_entry_size = 16;
constexpr uint32_t k_lookup_file_id = 0;
constexpr uint32_t k_lookup_block_offset = 4;
constexpr uint32_t k_lookup_side_size = 8;
constexpr uint32_t k_lookup_data_size = 12;
// The stream manager fetches no larger side block.
constexpr uint32_t k_max_side_block = 16384;

// ---- voice data (a voice line's side block) ----
// 36-byte header of little-endian u32: magic, version, voice line id (0
// rejects), event id (0 rejects), count A, offset A, count B, offset B (the
// offsets count from the header's end, the counts are bytes), a value passed
// on (the line's duration in ms). Block A is the lip-sync stream, block B
// the subtitle block.
constexpr uint32_t k_voice_data_magic = 0x56414D44;  // "DMAV"
constexpr uint32_t k_voice_data_version = 1;
constexpr uint32_t k_voice_data_header_size = 36;
constexpr uint32_t k_voice_data_version_field = 4;
constexpr uint32_t k_voice_data_line_id = 8;
constexpr uint32_t k_voice_data_event_id = 12;
constexpr uint32_t k_voice_data_count_a = 16;
constexpr uint32_t k_voice_data_offset_a = 20;
constexpr uint32_t k_voice_data_count_b = 24;
constexpr uint32_t k_voice_data_offset_b = 28;
constexpr uint32_t k_voice_data_value = 32;

// Lip-sync stream, 16-bit words: word 0 at least 1 (the tool writes 1),
// word 1 the frame count, then frames of a header word (low byte: length in
// 30 ms units; high byte: n viseme words, at most 5) and n viseme words (top
// 4 bits: viseme 0-15; low 12 bits: weight 0-4,095). The human voice code
// keeps at most 5,120 bytes of it.
constexpr uint16_t k_lip_sync_word0 = 1;
constexpr uint32_t k_lip_sync_frame_ms = 30;
constexpr uint32_t k_lip_sync_max_visemes = 5;
constexpr uint32_t k_lip_sync_max_bytes = 5120;
constexpr uint32_t k_viseme_count = 16;
constexpr uint32_t k_viseme_max_weight = 4095;

// Subtitle block, version 2: u32 version; 14 entries {u32 length, u32
// offset} of the first variant, one per language index; 14 of the second
// variant (used when a local player is female); from byte 228 the texts as
// UTF-16LE. Length in 16-bit units without the terminator, offset in bytes
// counted from byte 228; each text is also NUL-terminated. Length 0: no
// subtitle in that language.
constexpr uint32_t k_subtitle_version = 2;
constexpr uint32_t k_subtitle_languages = 14;
constexpr uint32_t k_subtitle_entry_size = 8;
constexpr uint32_t k_subtitle_table_size = 4 + 2 * k_subtitle_languages * k_subtitle_entry_size;  // 228

// ---- audio info file "audio_info.vad_pc" ("dlc<k>_audio_info.vad_pc") ----
// 14 bytes the library does not read ("PVAD", u16 version 1, zeros); u16 n;
// n pairs {u32 play event id, u32 stop event id}. The library's table holds
// n + 50 entries in 16 bits.
constexpr uint32_t k_audio_info_magic = make_magic('P', 'V', 'A', 'D');
constexpr uint16_t k_audio_info_version = 1;
constexpr uint32_t k_audio_info_count_offset = 14;
constexpr uint32_t k_audio_info_header_size = 16;
constexpr uint32_t k_audio_info_pair_size = 8;
constexpr uint32_t k_audio_info_play_id = 0;
constexpr uint32_t k_audio_info_stop_id = 4;
constexpr uint32_t k_audio_info_max_pairs = 65485;

}  // namespace audiolib_files
