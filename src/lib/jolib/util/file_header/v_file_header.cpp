#include "lib/jolib/util/file_header/v_file_header.h"

#include <cstring>

#include "lib/jolib/util/debug/content_refuse.h"

namespace {

const char* name_block(const v_file_header* header)
{
    return reinterpret_cast<const char*>(header) + V_FILE_HEADER_SIZE;
}

}  // namespace

const char* v_file_header_refusal(const v_file_header& header, uint64_t room)
{
    if (header.signature != V_FILE_HEADER_SIGNATURE) {
        return "no versioned file header (bad signature)";
    }
    if (header.version != V_FILE_HEADER_VERSION) {
        return "file header version is not 4";
    }
    if (v_file_header_padded_size(header.name_block_size) > room) {
        return "name block runs past the end of the file";
    }
    return nullptr;
}

v_file_header* v_file_header_parse(void* buffer, uint64_t* offset, bool, uint64_t buffer_size, const char* source)
{
    const char* const name = source != nullptr ? source : "file header";
    if (buffer == nullptr || offset == nullptr || *offset > buffer_size || buffer_size - *offset < V_FILE_HEADER_SIZE) {
        content_refuse(name, "shorter than a file header");
        return nullptr;
    }
    uint8_t* const at = static_cast<uint8_t*>(buffer) + *offset;
    // The buffer may sit at any address: read the fields by copying.
    v_file_header copy;
    std::memcpy(&copy, at, sizeof copy);
    if (const char* reason = v_file_header_refusal(copy, buffer_size - *offset)) {
        // A header of another version is stepped over; the others stay put.
        if (copy.signature == V_FILE_HEADER_SIGNATURE && copy.version != V_FILE_HEADER_VERSION) {
            *offset += V_FILE_HEADER_SIZE;
        }
        content_refuse(name, "%s", reason);
        return nullptr;
    }
    if (at[V_FILE_HEADER_SIZE + copy.name_block_size] != 0) {
        content_refuse(name, "name block does not end with NUL");
        return nullptr;
    }
    copy.name_offset = V_FILE_HEADER_SIZE;
    std::memcpy(at, &copy, sizeof copy);
    *offset += v_file_header_padded_size(copy.name_block_size);
    return reinterpret_cast<v_file_header*>(at);
}

const char* v_file_header_first_name(const v_file_header* header)
{
    if (header == nullptr || header->name_count == 0 || header->name_block_size == 0) {
        return nullptr;
    }
    const char* const first = name_block(header);
    return first[0] != '\0' ? first : nullptr;
}

const char* v_file_header_next_name(const v_file_header* header, const char* name)
{
    if (header == nullptr || name == nullptr) {
        return nullptr;
    }
    const char* const block = name_block(header);
    const uint64_t size = header->name_block_size;
    if (name < block || static_cast<uint64_t>(name - block) >= size) {
        return nullptr;
    }
    // The parser made sure block[size] is NUL, so this walk stops in the block.
    uint64_t pos = static_cast<uint64_t>(name - block);
    while (pos < size && block[pos] != '\0') {
        ++pos;
    }
    ++pos;
    if (pos >= size || block[pos] == '\0') {
        return nullptr;
    }
    return block + pos;
}

const char* v_file_header_name_at(const v_file_header* header, uint64_t byte_offset)
{
    if (header == nullptr || byte_offset >= header->name_block_size) {
        return nullptr;
    }
    return name_block(header) + byte_offset;
}

uint8_t* v_file_header_data(v_file_header* header)
{
    return reinterpret_cast<uint8_t*>(header) + v_file_header_padded_size(header->name_block_size);
}

const uint8_t* v_file_header_data(const v_file_header* header)
{
    return reinterpret_cast<const uint8_t*>(header) + v_file_header_padded_size(header->name_block_size);
}
