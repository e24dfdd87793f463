#include "content_write/peg_write.h"

#include <cstring>

#include "content_write/packfile_write.h"
#include "lib/jolib/util/memory/bytes.h"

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

}  // namespace

peg_memory peg_memory_header(const std::vector<peg_group_desc>& groups, uint16_t alignment)
{
    std::vector<uint8_t> block(PEG_HEADER_SIZE, 0);
    uint16_t entry_count = 0;
    for (const peg_group_desc& group : groups) {
        for (size_t i = 0; i < group.frames.size(); ++i) {
            const peg_frame_desc& frame = group.frames[i];
            peg_entry e{};
            e.data.pointer = frame.pixels.empty() ? nullptr : const_cast<uint8_t*>(frame.pixels.data());
            e.width = frame.width;
            e.height = frame.height;
            e.format = frame.format;
            e.frame_count = i == 0 ? static_cast<uint16_t>(group.frames.size()) : 0;
            e.flags = frame.flags;
            e.fps = i == 0 ? group.fps : 0;
            e.mip_count = frame.mip_count;
            e.frame_size = static_cast<uint32_t>(frame.pixels.size());
            append(block, &e, sizeof e);
            ++entry_count;
        }
    }
    std::vector<size_t> name_offsets;
    for (const peg_group_desc& group : groups) {
        name_offsets.push_back(block.size());
        append(block, group.name.c_str(), group.name.size() + 1);
    }
    peg_header h{};
    h.signature = PEG_SIGNATURE;
    h.version = PEG_VERSION;
    h.group_count = static_cast<uint16_t>(groups.size());
    h.entry_count = entry_count;
    h.alignment = alignment;
    std::memcpy(block.data(), &h, sizeof h);

    peg_memory memory;
    memory.storage.resize((block.size() + 7) / 8, 0);
    std::memcpy(memory.storage.data(), block.data(), block.size());
    peg_entry* entries = peg_entries(memory.header());
    const char* base = reinterpret_cast<const char*>(memory.storage.data());
    size_t entry = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        for (size_t i = 0; i < groups[g].frames.size(); ++i) {
            entries[entry++].name.pointer = base + name_offsets[g];
        }
    }
    return memory;
}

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
    if (!write_file(cpu_path, bytes.cpu)) {
        return false;
    }
    return gpu_path == nullptr || write_file(gpu_path, bytes.gpu);
}
