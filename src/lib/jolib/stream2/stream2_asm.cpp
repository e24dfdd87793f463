#include "lib/jolib/stream2/stream2_asm.h"

#include <cstring>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

constexpr uint32_t NAME_SIZE = STREAM2_ASM_NAME_MAX + 1;

// File index -> registered id, for the three name tables.
struct index_maps {
    uint8_t allocators[256];
    uint8_t prim_types[256];
    uint8_t container_types[256];
};

struct reader {
    cfile_handle* file;
    const stream2_definition_source* source;
    const char* file_name;  // the definition file's own name: owner of its containers
    uint16_t version;
    index_maps maps;
};

bool ok(const reader& r)
{
    return cfile_error(r.file) == CFILE_ERROR_NONE;
}

// Refuses the definition file: every failed read below says which field the
// file ended in.
bool ends_inside(const reader& r, const char* field)
{
    return stream2_refuse(r.file_name, "file ends inside %s", field);
}

bool read_name(reader& r, char* name, const char* field)
{
    return (cfile_read_pstring(name, NAME_SIZE, r.file) && ok(r)) || ends_inside(r, field);
}

bool read_table(reader& r, uint8_t* map, const char* message, uint8_t (*lookup)(const char*))
{
    const uint32_t n = cfile_read_u32(r.file);
    if (!ok(r)) {
        return ends_inside(r, "a name table");
    }
    if (n > STREAM2_ASM_TABLE_MAX) {
        return stream2_refuse(r.file_name, "name table of %u names (%u at most)", n, STREAM2_ASM_TABLE_MAX);
    }
    for (uint32_t i = 0; i < n; ++i) {
        char name[NAME_SIZE];
        if (!read_name(r, name, "a name table")) {
            return false;
        }
        const uint8_t index = cfile_read_u8(r.file);
        if (!ok(r)) {
            return ends_inside(r, "a name table");
        }
        const uint8_t id = lookup(name);
        if (id == 0) {
            stream2_report_error(message, name, r.file_name);
            return false;
        }
        if (index != 0) {
            map[index] = id;
        }
    }
    return true;
}

uint8_t allocator_lookup(const char* name)
{
    const uint32_t index = stream2_allocator_index_by_name(name);
    return index <= STREAM2_ALLOCATOR_MAX_INDEX ? static_cast<uint8_t>(index) : 0;
}

struct prim_line {
    char name[NAME_SIZE];
    uint8_t prim_type;  // registered id (0: the file index names none)
    uint8_t allocator;  // registered index (0: the type's default)
    uint8_t flags;
    uint8_t variant;
    uint64_t cpu_size;
    uint64_t gpu_size;
    uint8_t group;
};

bool read_prim(reader& r, prim_line* p, const char* container)
{
    if (!read_name(r, p->name, "a prim record")) {
        return false;
    }
    const uint8_t type_index = cfile_read_u8(r.file);
    const uint8_t allocator_index = cfile_read_u8(r.file);
    p->flags = cfile_read_u8(r.file);
    p->variant = cfile_read_u8(r.file);
    p->cpu_size = cfile_read_u64(r.file);
    p->gpu_size = cfile_read_u64(r.file);
    p->group = cfile_read_u8(r.file);
    p->prim_type = r.maps.prim_types[type_index];
    p->allocator = r.maps.allocators[allocator_index];
    if (!ok(r)) {
        return ends_inside(r, "a prim record");
    }
    if (p->prim_type == 0) {
        return stream2_refuse(r.file_name, "prim %s of container %s: type index %u names no prim type", p->name,
                              container, type_index);
    }
    if (allocator_index != 0 && p->allocator == 0) {
        return stream2_refuse(r.file_name, "prim %s of container %s: allocator index %u names no allocator", p->name,
                              container, allocator_index);
    }
    // A prim name becomes a file path: it must stay inside the content.
    return cfile_is_content_name(p->name) ||
           stream2_refuse(r.file_name, "prim %s of container %s leaves the content", p->name, container);
}

// Peg prims and their low-mip partners are one kind for verification.
uint8_t verify_kind(uint8_t prim_type)
{
    return prim_type == 17 ? 16 : prim_type;
}

bool seek_to(reader& r, uint64_t position)
{
    return cfile_seek(r.file, static_cast<int64_t>(position), 0) || ends_inside(r, "a packed-size table");
}

bool read_container(reader& r)
{
    const stream2_definition_source& s = *r.source;
    char name[NAME_SIZE];
    char owner[NAME_SIZE];
    uint8_t user_data[STREAM2_USER_DATA_MAX];
    if (!read_name(r, name, "a container record")) {
        return false;
    }
    const uint8_t type_index = cfile_read_u8(r.file);
    const uint16_t flags = cfile_read_u16(r.file);
    const uint16_t prim_count = cfile_read_u16(r.file);
    const uint64_t packed_offset = cfile_read_u64(r.file);
    if (!ok(r)) {
        return ends_inside(r, "a container record");
    }
    if (!read_name(r, owner, "a container record")) {
        return false;
    }
    const uint64_t user_size = cfile_read_u64(r.file);
    if (!ok(r)) {
        return ends_inside(r, "a container record");
    }
    if (user_size > STREAM2_USER_DATA_MAX) {
        return stream2_refuse(r.file_name, "container %s: %llu bytes of user data (%u at most)", name,
                              static_cast<unsigned long long>(user_size), STREAM2_USER_DATA_MAX);
    }
    if (user_size != 0 && cfile_read(user_data, user_size, r.file) != user_size) {
        return ends_inside(r, "a container's user data");
    }
    const uint64_t packed_size = cfile_read_u64(r.file);
    const uint8_t type_id = r.maps.container_types[type_index];
    const bool packed = (flags & STREAM2_ASM_FLAG_PACKED) != 0;
    if (!ok(r)) {
        return ends_inside(r, "a container record");
    }
    if (type_id == 0) {
        return stream2_refuse(r.file_name, "container %s: type index %u names no container type", name, type_index);
    }
    if (prim_count > 0x7FFF) {
        return stream2_refuse(r.file_name, "container %s: %u prims (32,767 at most)", name, prim_count);
    }
    // The packed data's file name and the owner file's are paths.
    if (packed && !cfile_is_content_name(name)) {
        return stream2_refuse(r.file_name, "packed container %s leaves the content", name);
    }
    if (owner[0] != '\0' && !cfile_is_content_name(owner)) {
        return stream2_refuse(r.file_name, "container %s: owner file %s leaves the content", name, owner);
    }
    const uint64_t table_at = cfile_tell(r.file);
    const bool has_table = packed || r.version > STREAM2_ASM_TABLE_VERSION;
    if (has_table && !cfile_seek(r.file, static_cast<int64_t>(uint64_t{prim_count} * 16), 1)) {
        return ends_inside(r, "a packed-size table");
    }
    stream2_container_type* const type = stream2_container_type_get(type_id);
    const bool prepackaged = type != nullptr && type->prepackaged_allocator_index != 0;
    stream2_container* c = stream2_container_find(name);

    bool defined_here = false;
    bool refilled = false;
    if (s.verify) {
        if (c == nullptr) {
            return stream2_refuse(r.file_name, "verify: container %s is not defined", name);
        }
        if (c->prim_count != prim_count || c->type == nullptr || c->type->id != type_id) {
            return stream2_refuse(r.file_name, "verify: container %s differs in its type or prim count", name);
        }
        for (uint16_t i = 0; i < prim_count; ++i) {
            prim_line line;
            if (!read_prim(r, &line, name)) {
                return false;
            }
            stream2_prim* const p = stream2_container_prim(c, i);
            if (verify_kind(p->prim_type) != verify_kind(line.prim_type) || p->allocator != line.allocator ||
                p->group != line.group || !string_equal_nocase(p->name, line.name)) {
                return stream2_refuse(r.file_name, "verify: prim %u of container %s differs (%s defined, %s read)", i,
                                      name, p->name, line.name);
            }
            if (p->cpu_value == 0 && p->gpu_value == 0 && (p->flags & STREAM2_PRIM_TEMP_SIZES) == 0) {
                if (packed) {
                    p->cpu_size = line.cpu_size;
                    p->gpu_size = line.gpu_size;
                } else {
                    char file[NAME_SIZE];
                    if (stream2_prim_cpu_file_name(p, file, sizeof file)) {
                        cfile_find_size(&p->cpu_size, file);
                    }
                    if (stream2_prim_gpu_file_name(p, file, sizeof file)) {
                        cfile_find_size(&p->gpu_size, file);
                    }
                }
            }
        }
    } else {
        bool define = false;
        bool with_prims = true;
        if (s.stub_mode) {
            if (c != nullptr) {
                return stream2_refuse(r.file_name, "stub container %s is defined already", name);
            }
            define = true;
            with_prims = !prepackaged;
        } else {
            define = c == nullptr || (c->flags & STREAM2_STUB) != 0;
            // Only a stub getting its definition back counts as defined here;
            // a live container is skipped and keeps its override table.
            refilled = define && c != nullptr;
        }
        if (define) {
            if (!stream2_container_begin(name, s.record_allocator, s.temp_allocator, type_id,
                                         (flags & STREAM2_ASM_FLAG_REFERENCE_ONLY) != 0, false, s.strings,
                                         prim_count != 0 ? prim_count : STREAM2_UNKNOWN_PRIM_COUNT)) {
                return false;
            }
        }
        bool good = true;
        for (uint16_t i = 0; i < prim_count && good; ++i) {
            prim_line line;
            good = read_prim(r, &line, name);
            if (good && define && with_prims) {
                const stream2_prim_record record{line.flags, line.variant, line.cpu_size, line.gpu_size};
                // A prim that cannot be made is reported and left out; the
                // definition goes on without it.
                if (stream2_container_add_file(line.name, nullptr, line.prim_type, line.allocator, line.group, 0,
                                               line.flags, &record,
                                               owner[0] != '\0' ? owner : r.file_name) == nullptr) {
                    stream2_report_error("Prim %s of container %s could not be made (%s)\n", line.name, name,
                                         r.file_name);
                }
            }
        }
        if (define) {
            c = stream2_container_end(false, s.stub_mode || user_size == 0 ? nullptr : user_data,
                                      static_cast<uint32_t>(user_size));
            if (c == nullptr) {
                return false;
            }
            if (!good) {
                // Nothing half-defined stays behind a bad record.
                if (!refilled) {
                    stream2_container_destroy(c);
                }
                return false;
            }
            defined_here = !refilled;
        } else if (!good) {
            return false;
        }
    }
    const uint64_t after_prims = cfile_tell(r.file);

    if (s.stub_mode && prepackaged) {
        stream2_container_set_owner_name(c, owner[0] != '\0' ? owner : r.file_name, s.record_allocator, s.strings);
        if (stream2_container_is_idle(c) && (c->flags & STREAM2_STUB) == 0) {
            stream2_container_drop_prims(c);
            c->flags |= STREAM2_STUB;
            c->user_data = nullptr;
            c->user_data_size = 0;
        }
        return c->owner_name != nullptr ||
               stream2_refuse(r.file_name, "container %s: no room for its owner file's name", name);
    }
    if (refilled && (c->flags & STREAM2_STUB) != 0) {
        c->flags &= static_cast<uint16_t>(~STREAM2_STUB);
        if (c->type != nullptr && c->type->destub != nullptr) {
            c->type->destub(c);
        }
        if ((c->flags & STREAM2_QUEUED) != 0) {
            // The stub was requested before it had prims: they take the
            // references it holds now.
            for (int16_t k = 0; k < c->ref_count; ++k) {
                for (int32_t i = 0; i < c->prim_count; ++i) {
                    if (stream2_container_prim_enabled(c, i)) {
                        stream2_prim_add_ref(stream2_container_prim(c, i));
                    }
                }
            }
        }
    }
    if (packed && (defined_here || refilled || !s.keep_overrides) && !s.verify) {
        c->flags |= STREAM2_PACKED;
        if (!seek_to(r, table_at)) {
            return false;
        }
        stream2_override* const list =
            prim_count != 0
                ? static_cast<stream2_override*>(s.record_allocator->alloc(sizeof(stream2_override) * prim_count, 8))
                : nullptr;
        if (prim_count != 0 && list == nullptr) {
            return stream2_refuse(r.file_name, "container %s: no room for its packed-size table", name);
        }
        int16_t n = 0;
        for (uint16_t i = 0; i < prim_count; ++i) {
            const uint64_t cpu = cfile_read_u64(r.file);
            const uint64_t gpu = cfile_read_u64(r.file);
            if (!ok(r)) {
                return ends_inside(r, "a packed-size table");
            }
            if (i >= c->prim_count) {
                continue;
            }
            stream2_prim* const p = stream2_container_prim(c, i);
            const bool gpu_part = (p->flags & STREAM2_PRIM_HAS_GPU) != 0 && stream2_prim_own_gpu_size(p) != 0;
            if (stream2_prim_own_cpu_size(p) != cpu || (gpu_part && stream2_prim_own_gpu_size(p) != gpu)) {
                list[n++] = stream2_override{p, cpu, gpu};
            }
        }
        c->overrides = n != 0 ? list : nullptr;
        c->override_count = n;
        if (n != 0) {
            c->flags |= STREAM2_HAS_OVERRIDES;
        } else {
            c->flags &= static_cast<uint16_t>(~STREAM2_HAS_OVERRIDES);
        }
        c->packed_offset = packed_offset;
        c->packed_size = packed_size;
        if (!seek_to(r, after_prims)) {
            return false;
        }
    }
    return true;
}

bool parse(reader& r)
{
    uint8_t head[8];
    if (cfile_read(head, sizeof head, r.file) != sizeof head) {
        return ends_inside(r, "its 8-byte head");
    }
    // The first eight bytes are taken as stored, whatever the byte order the
    // file was opened with.
    r.version = get_le16(head + 4);
    const uint16_t count = get_le16(head + 6);
    std::memset(&r.maps, 0, sizeof r.maps);
    if (!read_table(r, r.maps.allocators,
                    "Encountered an unrecognized streaming allocator (%s) in prepackaged streaming data (%s). If you "
                    "see this it means someone probably renamed a stream allocator without recrunching data.\n",
                    allocator_lookup) ||
        !read_table(r, r.maps.prim_types,
                    "Encountered an unrecognized prim type (%s) in prepackaged streaming data (%s). If you see this it "
                    "means someone probably renamed a stream primitive type without recrunching data.\n",
                    stream2_prim_type_find) ||
        !read_table(r, r.maps.container_types,
                    "Encountered an unrecognized container type (%s) in prepackaged streaming data (%s). If you see "
                    "this it means someone probably renamed a stream container type without recrunching data.\n",
                    stream2_container_type_find)) {
        return false;
    }
    for (uint16_t i = 0; i < count; ++i) {
        if (!read_container(r)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool stream2_container_load_definition(const stream2_definition_source* source)
{
    if (source == nullptr || source->record_allocator == nullptr || source->temp_allocator == nullptr ||
        !stream2_is_main_thread()) {
        return stream2_refuse(source != nullptr ? source->path : nullptr,
                              "definitions are read on the main thread, with a record and a temporary allocator");
    }
    v_allocator* const temp = source->temp_allocator;
    v_allocator* const paired = temp->is_stack_pool() ? temp->second_pool() : nullptr;
    const uint64_t temp_top = temp->is_stack_pool() ? temp->used_bytes() : 0;
    const uint64_t paired_top = paired != nullptr ? paired->used_bytes() : 0;

    char file_name[NAME_SIZE] = {};
    reader r{};
    r.source = source;
    r.file_name = file_name;
    bool result = false;
    if (source->file != nullptr) {
        path_get_filename(file_name, sizeof file_name, source->path != nullptr ? source->path : source->file->name);
        r.file = source->file;
        result = parse(r);
    } else {
        cfile_handle* const disk = source->path != nullptr ? cfile_open(source->path, "rb") : nullptr;
        if (disk == nullptr) {
            // A definition file that is not required may be absent.
            return !source->required || stream2_refuse(source->path, "required definition file cannot be opened");
        }
        path_get_filename(file_name, sizeof file_name, source->path);
        const uint64_t length = cfile_length(disk);
        void* const bytes = length != 0 ? temp->alloc(length, 16) : nullptr;
        if (length == 0) {
            ends_inside(r, "its 8-byte head");
        } else if (bytes == nullptr) {
            stream2_refuse(file_name, "no room for its %llu bytes", static_cast<unsigned long long>(length));
        } else if (cfile_read(bytes, length, disk) != length) {
            stream2_refuse(file_name, "short read");
        } else {
            r.file = cfile_open_memory(bytes, length, "rb", 0, file_name);
            if (r.file != nullptr) {
                result = parse(r);
                cfile_close(r.file);
            } else {
                stream2_refuse(file_name, "no file handle free to read it");
            }
        }
        cfile_close(disk);
    }
    if (temp->is_stack_pool()) {
        temp->release_to(temp_top);
    }
    if (paired != nullptr) {
        paired->release_to(paired_top);
    }
    return result;
}
