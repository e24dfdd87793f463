// Media files into the audio layer's table stream device.
#include <cstdio>

#include "audiobank/audiobank_files.h"
#include "platform/audio/audio_table_io.h"

bool audiobank_import_media_file(audio_table_io& io, const std::vector<uint8_t>& file, std::string& error)
{
    std::vector<audiobank_media_file_view> entries;
    if (!audiobank_read_media_file(file.data(), file.size(), entries, error)) {
        return false;
    }
    for (const audiobank_media_file_view& e : entries) {
        const auto* data = file.data() + e.block_offset + e.side_size;
        io.add(e.file_id, std::vector<uint8_t>(data, data + e.data_size));
    }
    return true;
}
