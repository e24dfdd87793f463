// The bank files the audio library reads beside the banks, written into
// memory in the layouts of lib/audio/audiolib_file_formats.h: media files
// (lookup entries and 2,048-aligned blocks of [side block][media blob]), a
// voice line's voice data (its lip sync and subtitles), the audio info file
// and the bank table. Like the bank writer it writes what it is given; the
// text reader checks sources. The media file reader checks everything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audiobank/audiobank_write.h"

struct audiobank_media_file_entry {
    uint32_t file_id = 0;
    std::vector<uint8_t> side;  // voice data, or empty
    std::vector<uint8_t> blob;  // the media blob
};

// Sorted by file id; side blocks padded to 2,048 bytes, blocks 2,048-aligned.
std::vector<uint8_t> audiobank_write_media_file(std::vector<audiobank_media_file_entry> entries);

// One entry of a media file, as read back and checked.
struct audiobank_media_file_view {
    uint32_t file_id = 0;
    uint32_t block_offset = 0;
    uint32_t side_size = 0;
    uint32_t data_size = 0;
};

// Reads the lookup entries: the header at least 48 bytes, N at most 65,535
// and inside the file, each block 2,048-aligned with its side block (at most
// 16 KiB, a multiple of 2,048) and data inside the file, no file id twice.
// False with the reason in `error`.
bool audiobank_read_media_file(const uint8_t* bytes, size_t size, std::vector<audiobank_media_file_view>& out,
                               std::string& error);

// Checks a media file and adds each media blob to the audio layer's table
// stream device under its file id (the side blocks are the library's).
// Links the audio layer. False with `error` when the file is malformed.
class audio_table_io;
bool audiobank_import_media_file(audio_table_io& io, const std::vector<uint8_t>& file, std::string& error);

struct audiobank_subtitle {
    uint32_t language = 0;  // 0-13
    uint32_t variant = 1;   // 1 or 2
    std::u16string text;
};

// Lip-sync words derived from the samples' envelope: 30 ms frames; a quiet
// frame has no visemes; a loud one up to three visemes whose numbers and
// weights come from its energy in three bands. Runs of quiet frames merge.
std::vector<uint16_t> audiobank_lip_sync(const audiobank_pcm& pcm);

// The subtitle block, version 2.
std::vector<uint8_t> audiobank_subtitle_block(const std::vector<audiobank_subtitle>& subtitles);

// The "DMAV" voice data: header, lip-sync words (block A), subtitle block
// (block B); padded to a multiple of 2,048 bytes for the media file.
std::vector<uint8_t> audiobank_voice_data(uint32_t line_id, uint32_t event_id, uint32_t duration_ms,
                                          const std::vector<uint16_t>& lip_sync, const std::vector<uint8_t>& subtitles);

// "audio_info.vad_pc": the pairs {play event, stop event} in order.
std::vector<uint8_t> audiobank_audio_info(const std::vector<std::pair<uint32_t, uint32_t>>& pairs);

// One row of "audio_banks.xtbl".
struct audiobank_table_row {
    std::string name;
    uint32_t id = 0;
    bool streaming = false;  // the bank has a media file
    bool boot = false;
    bool ram = false;
    bool cacheable = false;
    uint32_t ram_size = 0;
    bool voice = false;
};

std::string audiobank_bank_table(const std::vector<audiobank_table_row>& rows);
