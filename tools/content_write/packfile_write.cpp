#include "content_write/packfile_write.h"

#include <cstdio>
#include <cstring>

#include "content_write/compress_write.h"
#include "lib/jolib/cfile/packfile.h"

namespace {

void pad_to_block(std::vector<uint8_t>* out)
{
    out->resize(packfile_blocks(out->size()) * PACKFILE_BLOCK, 0);
}

bool packfile_write_fail(std::string* error, const std::string& why)
{
    if (error) {
        *error = why;
    }
    return false;
}

}  // namespace

bool packfile_write(const std::vector<packfile_write_entry>& entries, const packfile_write_options& options,
                    std::vector<uint8_t>* out, std::string* error)
{
    if (!out) {
        return packfile_write_fail(error, "no output");
    }
    if (options.version != 5 && options.version != 6) {
        return packfile_write_fail(error, "version must be 5 or 6");
    }
    // Names block.
    std::vector<uint8_t> names;
    std::vector<uint64_t> name_offsets;
    for (const packfile_write_entry& e : entries) {
        if (e.name.size() > PACKFILE_NAME_MAX) {
            return packfile_write_fail(error, "entry name longer than 63 characters: " + e.name);
        }
        if (e.name.empty()) {
            name_offsets.push_back(PACKFILE_NO_NAME);
            continue;
        }
        name_offsets.push_back(names.size());
        names.insert(names.end(), e.name.begin(), e.name.end());
        names.push_back(0);
    }
    // Stored bytes of each entry.
    std::vector<std::vector<uint8_t>> stored(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (options.compressed) {
            if (!compress_stream_write(entries[i].data.data(), entries[i].data.size(), &stored[i])) {
                return packfile_write_fail(error, "compression failed: " + entries[i].name);
            }
        } else {
            stored[i] = entries[i].data;
        }
    }
    const uint64_t dir_size = entries.size() * PACKFILE_ENTRY_SIZE;
    const uint64_t first = 1 + packfile_blocks(dir_size) + packfile_blocks(names.size());

    out->assign(PACKFILE_BLOCK, 0);
    out->resize(first * PACKFILE_BLOCK, 0);
    if (!names.empty()) {
        std::memcpy(out->data() + (1 + packfile_blocks(dir_size)) * PACKFILE_BLOCK, names.data(), names.size());
    }

    uint64_t data_size = 0;
    uint64_t stored_total = 0;
    uint64_t stored_unpadded = 0;
    uint64_t block = first;
    uint64_t packed = 0;  // condensed: offset in the data area
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = PACKFILE_BLOCK + i * PACKFILE_ENTRY_SIZE;
        put_le64(out->data() + at + 0, name_offsets[i]);
        put_le64(out->data() + at + 24, entries[i].data.size());
        put_le64(out->data() + at + 32, options.compressed ? stored[i].size() : 0);
        if (options.condensed) {
            // Packed back to back; the byte offset is into the data area as
            // decompressed, which is how a condensed archive is held.
            put_le64(out->data() + at + 8, first + packed / PACKFILE_BLOCK);
            put_le64(out->data() + at + 16, packed);
            packed += entries[i].data.size();
            out->insert(out->end(), stored[i].begin(), stored[i].end());
            stored_total += stored[i].size();
        } else {
            put_le64(out->data() + at + 8, block);
            put_le64(out->data() + at + 16, (block - first) * PACKFILE_BLOCK);
            out->insert(out->end(), stored[i].begin(), stored[i].end());
            pad_to_block(out);
            block += packfile_blocks(stored[i].size());
            stored_total += packfile_blocks(stored[i].size()) * PACKFILE_BLOCK;
        }
        stored_unpadded += stored[i].size();
        data_size += entries[i].data.size();
    }
    if (options.unpadded_data_size) {
        stored_total = stored_unpadded;
    }
    if (!options.condensed && !options.compressed) {
        // Uncompressed, aligned: the data area as it lies in the file.
        data_size = stored_total;
    }
    pad_to_block(out);

    uint32_t flags = 0;
    flags |= options.compressed ? PACKFILE_COMPRESSED : 0u;
    flags |= options.condensed ? (PACKFILE_CONDENSED | PACKFILE_BYTE_OFFSETS) : 0u;
    flags |= options.byte_offsets ? PACKFILE_BYTE_OFFSETS : 0u;
    put_le32(out->data(), PACKFILE_MAGIC);
    put_le32(out->data() + 4, options.version);
    put_le32(out->data() + 332, flags);
    put_le64(out->data() + 344, entries.size());
    put_le64(out->data() + 360, dir_size);
    put_le64(out->data() + 368, names.size());
    put_le64(out->data() + 376, data_size);
    put_le64(out->data() + 384, options.compressed ? stored_total : 0);
    return true;
}

bool packfile_list(const uint8_t* data, size_t size, packfile_list_result* out, std::string* error)
{
    if (!data || !out || size < PACKFILE_HEADER_SIZE) {
        return packfile_write_fail(error, "shorter than a header");
    }
    if (get_le32(data) != PACKFILE_MAGIC) {
        return packfile_write_fail(error, "not a packfile (bad magic)");
    }
    out->version = get_le32(data + 4);
    out->flags = get_le32(data + 332);
    if (out->version != 5 && out->version != 6) {
        return packfile_write_fail(error, "unsupported version");
    }
    const uint64_t count = get_le64(data + 344);
    const uint64_t dir_size = get_le64(data + 360);
    const uint64_t names_size = get_le64(data + 368);
    if (count >= 0xFFFFFFFFull / PACKFILE_ENTRY_SIZE || count * PACKFILE_ENTRY_SIZE > dir_size || dir_size > size ||
        names_size > size) {
        return packfile_write_fail(error, "directory does not fit");
    }
    const uint64_t names_at = (1 + packfile_blocks(dir_size)) * PACKFILE_BLOCK;
    const uint64_t first = 1 + packfile_blocks(dir_size) + packfile_blocks(names_size);
    if (names_at > size || names_size > size - names_at || PACKFILE_BLOCK + count * PACKFILE_ENTRY_SIZE > size) {
        return packfile_write_fail(error, "directory does not fit");
    }
    const bool compressed = out->flags & PACKFILE_COMPRESSED;
    const bool condensed = out->flags & PACKFILE_CONDENSED;
    out->entries.clear();
    uint64_t block = first;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* e = data + PACKFILE_BLOCK + i * PACKFILE_ENTRY_SIZE;
        packfile_list_entry le;
        const uint64_t name = get_le64(e) & 0xFFFFFFFFull;
        if (name != PACKFILE_NO_NAME) {
            if (name >= names_size) {
                return packfile_write_fail(error, "name offset outside the names block");
            }
            const char* p = reinterpret_cast<const char*>(data + names_at + name);
            le.name.assign(p, strnlen(p, names_size - name));
        }
        le.size = get_le64(e + 24);
        le.stored_size = compressed ? get_le64(e + 32) : le.size;
        if (condensed) {
            le.offset = get_le64(e + 16);
        } else {
            le.offset = block * PACKFILE_BLOCK;
            block += packfile_blocks(le.stored_size);
        }
        out->entries.push_back(le);
    }
    return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool read_file(const std::string& path, std::vector<uint8_t>* bytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    bytes->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
        bytes->insert(bytes->end(), buf, buf + n);
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}
