#include "content_write/vfh_write.h"

#include <cstring>

#include "lib/jolib/util/file_header/v_file_header.h"

std::vector<uint8_t> vfh_write(const std::vector<std::string>& names, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> block;
    for (const std::string& name : names) {
        block.insert(block.end(), name.begin(), name.end());
        block.push_back(0);
    }
    // The block size counts every name with its NUL; the final empty name's
    // NUL is the one byte the size leaves out.
    v_file_header header{};
    header.signature = V_FILE_HEADER_SIGNATURE;
    header.version = V_FILE_HEADER_VERSION;
    header.name_block_size = static_cast<uint32_t>(block.size());
    header.name_offset = V_FILE_HEADER_SIZE;
    header.name_count = static_cast<uint32_t>(names.size());

    std::vector<uint8_t> out(v_file_header_padded_size(header.name_block_size), 0);
    std::memcpy(out.data(), &header, sizeof header);
    if (!block.empty()) {
        std::memcpy(out.data() + V_FILE_HEADER_SIZE, block.data(), block.size());
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
