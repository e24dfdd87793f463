#include "content_write/stream2_write.h"

#include <cstring>

#include "content_write/compress_write.h"
#include "lib/jolib/stream2/stream2_asm.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

class byte_writer {
public:
    explicit byte_writer(std::vector<uint8_t>* out) : m_out(out) {}
    void u8(uint8_t v) { m_out->push_back(v); }
    void u16(uint16_t v) { put_le16(grow(2), v); }
    void u32(uint32_t v) { put_le32(grow(4), v); }
    void u64(uint64_t v) { put_le64(grow(8), v); }
    void string(const std::string& s)
    {
        u16(static_cast<uint16_t>(s.size()));
        m_out->insert(m_out->end(), s.begin(), s.end());
    }
    void bytes(const std::vector<uint8_t>& b) { m_out->insert(m_out->end(), b.begin(), b.end()); }

private:
    uint8_t* grow(size_t n)
    {
        m_out->resize(m_out->size() + n);
        return m_out->data() + m_out->size() - n;
    }

    std::vector<uint8_t>* m_out;
};

// Names in order of first use; file indices start at 1 (0 means none).
struct name_table {
    std::vector<std::string> names;
    uint8_t index_of(const std::string& name)
    {
        if (name.empty()) {
            return 0;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                return static_cast<uint8_t>(i + 1);
            }
        }
        names.push_back(name);
        return static_cast<uint8_t>(names.size());
    }
};

bool check_name(const std::string& name, const char* what, std::string* error)
{
    if (name.size() > STREAM2_ASM_NAME_MAX) {
        *error = std::string(what) + " name longer than 63 characters: " + name;
        return false;
    }
    return true;
}

bool has_gpu_part(const stream2_write_prim& p)
{
    return (p.flags & 0x04) != 0 && p.gpu_size != 0;
}

}  // namespace

bool stream2_write_asm(const std::vector<stream2_write_container>& containers, stream2_write_output* out,
                       std::string* error, uint16_t version)
{
    std::string ignored;
    error = error != nullptr ? error : &ignored;
    out->asm_bytes.clear();
    out->packed_files.clear();
    if (containers.size() > 0xFFFF) {
        *error = "more than 65,535 containers";
        return false;
    }
    name_table allocators;
    name_table prim_types;
    name_table container_types;
    for (const stream2_write_container& c : containers) {
        if (!check_name(c.name, "container", error) || !check_name(c.owner, "owner", error) ||
            !check_name(c.type, "container type", error)) {
            return false;
        }
        if (c.user_data.size() > 1024) {
            *error = "user data over 1,024 bytes in " + c.name;
            return false;
        }
        if (c.prims.size() > 0x7FFF) {
            *error = "more than 32,767 prims in " + c.name;
            return false;
        }
        container_types.index_of(c.type);
        for (const stream2_write_prim& p : c.prims) {
            if (!check_name(p.name, "prim", error) || !check_name(p.prim_type, "prim type", error) ||
                !check_name(p.allocator, "allocator", error)) {
                return false;
            }
            prim_types.index_of(p.prim_type);
            allocators.index_of(p.allocator);
        }
    }
    for (const name_table* t : {&allocators, &prim_types, &container_types}) {
        if (t->names.size() > STREAM2_ASM_TABLE_MAX) {
            *error = "more than 255 distinct names in a table";
            return false;
        }
    }

    byte_writer w(&out->asm_bytes);
    w.u32(STREAM2_ASM_SIGNATURE);
    w.u16(version);
    w.u16(static_cast<uint16_t>(containers.size()));
    for (const name_table* t : {&allocators, &prim_types, &container_types}) {
        w.u32(static_cast<uint32_t>(t->names.size()));
        for (size_t i = 0; i < t->names.size(); ++i) {
            w.string(t->names[i]);
            w.u8(static_cast<uint8_t>(i + 1));
        }
    }
    for (const stream2_write_container& c : containers) {
        std::vector<uint8_t> stream;
        if (c.packed) {
            std::vector<std::vector<uint8_t>> parts;
            for (const stream2_write_prim& p : c.prims) {
                if (p.no_file_data) {
                    continue;
                }
                parts.push_back(p.cpu_data);
                if (has_gpu_part(p)) {
                    parts.push_back(p.gpu_data);
                }
            }
            if (!compress_stream_write_parts(parts, &stream)) {
                *error = "compression failed for " + c.name;
                return false;
            }
        }
        w.string(c.name);
        w.u8(container_types.index_of(c.type));
        uint16_t flags = 0;
        flags |= c.packed ? STREAM2_ASM_FLAG_PACKED : 0;
        flags |= c.reference_only ? STREAM2_ASM_FLAG_REFERENCE_ONLY : 0;
        w.u16(flags);
        w.u16(static_cast<uint16_t>(c.prims.size()));
        w.u64(0);  // packed offset: each container's stream starts its file
        w.string(c.owner);
        w.u64(c.user_data.size());
        w.bytes(c.user_data);
        w.u64(stream.size());
        if (c.packed || version > STREAM2_ASM_TABLE_VERSION) {
            for (const stream2_write_prim& p : c.prims) {
                // Loose containers repeat the record's sizes: no override.
                w.u64(c.packed ? p.cpu_data.size() : p.cpu_size);
                w.u64(c.packed && has_gpu_part(p) ? p.gpu_data.size() : p.gpu_size);
            }
        }
        for (const stream2_write_prim& p : c.prims) {
            w.string(p.name);
            w.u8(prim_types.index_of(p.prim_type));
            w.u8(allocators.index_of(p.allocator));
            w.u8(p.flags);
            w.u8(p.variant);
            w.u64(p.cpu_size);
            w.u64(p.gpu_size);
            w.u8(p.group);
        }
        if (c.packed) {
            out->packed_files.emplace_back(c.name + STREAM2_PACKED_EXTENSION, std::move(stream));
        }
    }
    return true;
}
