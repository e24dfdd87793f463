#include "content_write/peg_write.h"

#include <cstring>

peg_memory peg_memory_header(const std::vector<peg_group_desc>& groups, uint16_t alignment)
{
    std::vector<uint8_t> block(PEG_HEADER_SIZE, 0);
    const auto append = [&block](const void* bytes, size_t size) {
        const size_t at = block.size();
        block.resize(at + size);
        std::memcpy(block.data() + at, bytes, size);
    };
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
            append(&e, sizeof e);
            ++entry_count;
        }
    }
    std::vector<size_t> name_offsets;
    for (const peg_group_desc& group : groups) {
        name_offsets.push_back(block.size());
        append(group.name.c_str(), group.name.size() + 1);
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
