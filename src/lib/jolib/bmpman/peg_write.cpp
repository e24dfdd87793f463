#include "lib/jolib/bmpman/peg_write.h"

#include <cstring>

#include "lib/jolib/util/memory/bytes.h"
#include "platform/file/file.h"

namespace {

void append(std::vector<uint8_t>& out, const void* bytes, size_t size)
{
    // resize + memcpy rather than insert: GCC 12 at -O3 warns of an
    // overflow on a range insert into an empty vector that cannot happen.
    const size_t at = out.size();
    out.resize(at + size);
    if (size != 0) {
        std::memcpy(out.data() + at, bytes, size);
    }
}

void pad_to(std::vector<uint8_t>& out, uint64_t alignment)
{
    out.resize(round_up(out.size(), alignment), 0);
}

// A file of the bytes (a relative path under the content root), replacing
// one of that name; whether every byte was written.
bool write_whole(const char* path, const std::vector<uint8_t>& bytes)
{
    const int32_t fd = sys_file_open(path, SYS_FILE_WRITE);
    if (fd < 0) {
        return false;
    }
    const bool written =
        bytes.empty() || sys_file_write_at(fd, bytes.data(), bytes.size(), 0) == static_cast<int64_t>(bytes.size());
    return sys_file_close(fd) && written;
}

}  // namespace

peg_bytes peg_write_memory(const peg_header* header, bool one_file)
{
    const uint64_t alignment = header->alignment == 0 ? 1 : header->alignment;
    const peg_entry* entries = peg_entries(header);

    uint64_t header_size = PEG_HEADER_SIZE + uint64_t{PEG_ENTRY_SIZE} * header->entry_count;
    uint64_t data_size = 0;
    for (uint32_t i = 0; i < header->entry_count; ++i) {
        if (entries[i].frame_count != 0) {
            header_size += std::strlen(entries[i].name.pointer) + 1;
        }
        data_size += round_up(entries[i].frame_size, alignment);
    }
    if (one_file) {
        header_size = round_up(header_size, alignment);
    }

    peg_header h = *header;
    h.header_size = static_cast<uint32_t>(header_size);
    h.data_size = static_cast<uint32_t>(data_size);
    h.flags = static_cast<uint16_t>(h.flags & ~PEG_HEADER_REGISTERED);

    peg_bytes out;
    append(out.cpu, &h, sizeof h);
    uint64_t offset = one_file ? header_size : 0;
    for (uint32_t i = 0; i < header->entry_count; ++i) {
        peg_entry e = entries[i];
        e.data.offset = e.data.pointer == nullptr ? PEG_NO_DATA : offset;
        e.name.zero = 0;
        std::memset(e.runtime, 0, sizeof e.runtime);
        append(out.cpu, &e, sizeof e);
        offset += round_up(entries[i].frame_size, alignment);
    }
    for (uint32_t i = 0; i < header->entry_count; ++i) {
        if (entries[i].frame_count != 0) {
            append(out.cpu, entries[i].name.pointer, std::strlen(entries[i].name.pointer) + 1);
        }
    }
    std::vector<uint8_t>& data = one_file ? out.cpu : out.gpu;
    if (one_file) {
        pad_to(data, alignment);
    }
    for (uint32_t i = 0; i < header->entry_count; ++i) {
        const size_t at = data.size();
        if (entries[i].data.pointer != nullptr) {
            append(data, entries[i].data.pointer, entries[i].frame_size);
        } else {
            data.resize(at + entries[i].frame_size, 0);
        }
        pad_to(data, alignment);
    }
    return out;
}

bool peg_write(const char* cpu_path, const char* gpu_path, const peg_header* header)
{
    if (cpu_path == nullptr || header == nullptr) {
        return false;
    }
    const peg_bytes bytes = peg_write_memory(header, gpu_path == nullptr);
    if (!write_whole(cpu_path, bytes.cpu)) {
        return false;
    }
    return gpu_path == nullptr || write_whole(gpu_path, bytes.gpu);
}
