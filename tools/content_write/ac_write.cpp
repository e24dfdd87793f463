#include "content_write/ac_write.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "lib/jolib/cfile/asset_cache.h"
#include "lib/jolib/util/file_header/v_file_header.h"
#include "lib/jolib/util/memory/bytes.h"
#include "platform/file/file.h"

namespace {

void put(std::vector<uint8_t>& out, uint64_t at, const void* bytes, size_t size)
{
    if (size == 0) {
        return;
    }
    if (out.size() < at + size) {
        out.resize(at + size, 0);
    }
    std::memcpy(out.data() + at, bytes, size);
}

// Strings are written once; the table remembers where each went.
struct string_writer {
    std::vector<uint8_t> block;
    std::unordered_map<std::string, uint64_t> written;

    uint64_t offset_of(const std::string& text)
    {
        const auto it = written.find(text);
        if (it != written.end()) {
            return it->second;
        }
        const uint64_t at = block.size();
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(0);
        written.emplace(text, at);
        return at;
    }
};

// Splits at the last '.' of the last path component (the extension keeps
// its dot; a name without one has an empty extension).
void split_name(const std::string& name, std::string* base, std::string* extension)
{
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        *base = name;
        extension->clear();
        return;
    }
    *base = name.substr(0, dot);
    *extension = name.substr(dot);
}

}  // namespace

std::vector<uint8_t> ac_write(const std::vector<ac_write_entry>& entries)
{
    string_writer strings;
    std::vector<uint8_t> records;
    std::vector<uint8_t> dependencies;
    std::vector<uint8_t> data;

    for (const ac_write_entry& e : entries) {
        const bool vfile = e.kind == ASSET_CACHE_KIND_VFILE;
        asset_cache_file_vfile_record vrecord{};
        asset_cache_file_record& record = vrecord.record;
        record.data_size = e.data.size();
        record.time_stamp = e.time_stamp;
        record.data_offset = ASSET_CACHE_NONE;
        if (!e.data.empty()) {
            record.data_offset = align_up(data.size(), 16);
            data.resize(record.data_offset, 0);
            data.insert(data.end(), e.data.begin(), e.data.end());
        }
        record.name_offset = strings.offset_of(e.name);
        record.kind_flags = e.kind;
        vrecord.dependency_offset = ASSET_CACHE_NONE;
        if (vfile && !e.dependencies.empty()) {
            vrecord.dependency_offset = align_up(dependencies.size(), 8);
            vrecord.dependency_count = static_cast<uint16_t>(e.dependencies.size());
            dependencies.resize(vrecord.dependency_offset, 0);
            for (const std::string& d : e.dependencies) {
                std::string base;
                std::string extension;
                split_name(d, &base, &extension);
                const uint64_t pair[2] = {strings.offset_of(base), strings.offset_of(extension)};
                put(dependencies, dependencies.size(), pair, sizeof pair);
            }
        }
        put(records, records.size(), &vrecord,
            vfile ? sizeof(asset_cache_file_vfile_record) : sizeof(asset_cache_file_record));
    }

    asset_cache_file_header header{};
    std::memcpy(header.magic, "CSSA", 4);
    header.version = ASSET_CACHE_VERSION;
    header.string_offset = sizeof header;
    header.string_size = strings.block.size();
    header.entry_offset = align_up(header.string_offset + header.string_size, 8);
    header.entry_size = records.size();
    header.dependency_offset = align_up(header.entry_offset + header.entry_size, 16);
    header.dependency_size = dependencies.size();
    header.data_offset = data.empty() ? 0 : align_up(header.dependency_offset + header.dependency_size, 16);
    header.data_size = data.size();

    std::vector<uint8_t> out;
    put(out, 0, &header, sizeof header);
    put(out, header.string_offset, strings.block.data(), strings.block.size());
    put(out, header.entry_offset, records.data(), records.size());
    put(out, header.dependency_offset, dependencies.data(), dependencies.size());
    if (!data.empty()) {
        put(out, header.data_offset, data.data(), data.size());
    }
    return out;
}

bool ac_build(const std::string& root, const std::vector<std::string>& names, std::vector<ac_write_entry>* entries,
              std::string* error)
{
    for (const std::string& name : names) {
        const std::string path = root.empty() ? name : root + "/" + name;
        std::ifstream in(path, std::ios::binary);
        sys_file_info info{};
        if (!in || !sys_file_stat(path.c_str(), &info)) {
            *error = "cannot read " + path;
            return false;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint64_t offset = 0;
        v_file_header* const header = v_file_header_parse(bytes.data(), &offset, false, bytes.size());
        if (header == nullptr) {
            *error = path + " has no valid versioned header";
            return false;
        }
        ac_write_entry e;
        e.name = name;
        e.kind = ASSET_CACHE_KIND_VFILE;
        e.time_stamp = info.write_time;
        e.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
        for (const char* n = v_file_header_first_name(header); n != nullptr; n = v_file_header_next_name(header, n)) {
            e.dependencies.emplace_back(n);
        }
        entries->push_back(std::move(e));
    }
    return true;
}
