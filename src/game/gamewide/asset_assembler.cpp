#include "game/gamewide/asset_assembler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/level/resident_bitmaps.h"
#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/bmpman/peg_assembly.h"
#include "lib/jolib/bmpman/peg_write.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/v_file_header_read.h"
#include "lib/jolib/stream2/stream2_asm.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_prim.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

constexpr uint32_t PATH_SIZE = 256;
constexpr uint32_t MESSAGE_SIZE = 1024;
constexpr int32_t PRELOAD_EXPECTED_PRIMS = 2048;

struct assembly {
    bool assembled = false;
    bool assembling = false;
    bool must_exist = false;
    bool preload = false;
    bool force_marker = false;
    char name[ASSET_ASSEMBLY_NAME_SIZE] = {};
    v_allocator* work = nullptr;
    v_allocator* work_second = nullptr;
    uint64_t work_mark = 0;
    uint64_t work_second_mark = 0;
    v_allocator* records = nullptr;
    v_allocator* output = nullptr;
    mempool* tmp = nullptr;  // "tmp container mem", in the work allocator
    int32_t default_package = -1;
    stream2_container* current = nullptr;
    peg_assemble_output assembled_peg{};
    bool have_assembled_peg = false;
};

assembly g_assembly;
char g_messages[MESSAGE_SIZE];

void format_message(const char* format, ...)
{
    const size_t used = std::strlen(g_messages);
    if (used + 1 >= sizeof g_messages) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_messages + used, sizeof g_messages - used, format, args);
    va_end(args);
}

// "<assembly name><suffix>"; false when it does not fit (never cut).
bool assembly_file(char (&out)[PATH_SIZE], const char* suffix)
{
    const int n = std::snprintf(out, sizeof out, "%s%s", g_assembly.name, suffix);
    return n > 0 && static_cast<size_t>(n) < sizeof out && static_cast<size_t>(n) < ASSET_ASSEMBLY_NAME_SIZE + 8;
}

// The path with its extension replaced; false when it does not fit.
bool with_extension(char (&out)[PATH_SIZE], const char* path, const char* extension)
{
    return path_set_extension(out, sizeof out, path, extension);
}

bool has_extension(const char* path, const char* extension)
{
    return string_equal_nocase(path_get_extension(path), extension);
}

// Package ids: -1 takes the container's default (where -1 means 0); above
// 255 refused (-2).
int32_t package_of(int32_t package)
{
    if (package == -1) {
        package = g_assembly.default_package == -1 ? 0 : g_assembly.default_package;
    }
    return package < 0 || package > 255 ? -2 : package;
}

stream2_prim* find_in_current(const char* path)
{
    char file_name[PATH_SIZE];
    if (g_assembly.current == nullptr || !path_get_filename(file_name, sizeof file_name, path)) {
        return nullptr;
    }
    return stream2_container_find_prim(g_assembly.current, file_name);
}

bool feeds_assembler()
{
    return g_assembly.preload && g_assembly.assembling && !g_assembly.assembled;
}

// One texture of a file: to the peg assembler, or into the container as a
// streamed bitmap.
void add_texture(const asset_file_params& params, int32_t package, const char* name, const char* header_path)
{
    // A name from a file becomes a path only inside the content.
    if (!cfile_is_content_name(name)) {
        return;
    }
    char path[PATH_SIZE];
    if (feeds_assembler()) {
        if (has_extension(name, ".cpeg_pc") || has_extension(name, ".cvbm_pc")) {
            peg_assemble_add_file(name);
        } else if (has_extension(name, ".tga") && with_extension(path, name, ".cvbm_pc")) {
            peg_assemble_add_file(path);
        }
        return;
    }
    if (!with_extension(path, name, ".cvbm_pc")) {
        return;
    }
    const bool resident = !params.no_resident_test && resident_bitmap_contains(path);
    stream2_container_add_file(path, params.alt_description != nullptr ? params.alt_description : params.description,
                               ASSET_PRIM_TYPE_PEG, params.allocator_index, static_cast<uint8_t>(package),
                               params.reserved, resident ? ASSET_PRIM_FLAG_RESIDENT : 0, nullptr, header_path);
}

// The textures a file lists in its versioned header: the header is the
// file's own name with a cpu extension of its prim type (the first that
// exists), else the file itself.
void add_listed_textures(const asset_file_params& params, int32_t package)
{
    char header_path[PATH_SIZE] = {};
    const stream2_prim_type* const type = stream2_prim_type_get(params.prim_type);
    for (int32_t i = 0; type != nullptr && i < 2 && header_path[0] == '\0'; ++i) {
        char candidate[PATH_SIZE];
        if (type->cpu_extension[i] != nullptr && with_extension(candidate, params.path, type->cpu_extension[i]) &&
            cfile_exists(candidate)) {
            std::memcpy(header_path, candidate, sizeof candidate);
        }
    }
    if (header_path[0] == '\0') {
        if (!cfile_exists(params.path) || std::strlen(params.path) >= sizeof header_path) {
            return;
        }
        std::snprintf(header_path, sizeof header_path, "%s", params.path);
    }
    virtual_mempool* const pool =
        common_page_pool()->pool_manager_get_pool("v_file_header parse", ASSET_HEADER_PARSE_POOL);
    if (pool == nullptr) {
        return;
    }
    uint64_t data_size = 0;
    if (const v_file_header* const header = v_file_header_read(header_path, pool, false, 0, false, &data_size)) {
        for (const char* name = v_file_header_first_name(header); name != nullptr;
             name = v_file_header_next_name(header, name)) {
            add_texture(params, package, name, header_path);
        }
    }
    common_page_pool()->pool_manager_release_pool(pool);
}

void add_companion_peg(const asset_file_params& params, int32_t package)
{
    char peg[PATH_SIZE];
    if (!with_extension(peg, params.path, ".cpeg_pc") || !cfile_exists(peg)) {
        return;
    }
    if (feeds_assembler()) {
        peg_assemble_add_file(peg);
    } else if (g_assembly.assembled) {
        find_in_current(peg);
    } else {
        const bool resident = !params.no_resident_test && resident_bitmap_contains(peg);
        stream2_container_add_file(
            peg, params.alt_description != nullptr ? params.alt_description : params.description, ASSET_PRIM_TYPE_PEG,
            params.allocator_index, static_cast<uint8_t>(package), params.reserved,
            static_cast<uint8_t>(params.add_flags | (resident ? ASSET_PRIM_FLAG_RESIDENT : 0)), nullptr, params.owner);
    }
}

void take_marks(v_allocator* allocator, v_allocator** second, uint64_t* mark, uint64_t* second_mark)
{
    *mark = allocator->set_mark();
    *second = allocator->is_split() ? allocator->second_pool() : nullptr;
    if (*second != nullptr) {
        *second_mark = (*second)->set_mark();
    }
}

void release_marks(v_allocator* allocator, v_allocator* second, uint64_t mark, uint64_t second_mark)
{
    allocator->release_to(mark);
    if (second != nullptr) {
        second->release_to(second_mark);
    }
}

// The preload peg of an assembly: its container (put into one), or null
// with the peg registered directly.
stream2_container* preload_peg_step(const asset_end_params& params, bool assembled, v_allocator* output_second,
                                    uint64_t output_mark, uint64_t output_second_mark)
{
    char cpu[PATH_SIZE];
    char gpu[PATH_SIZE];
    if (!assembly_file(cpu, ".cpeg_pc") || !assembly_file(gpu, ".gpeg_pc")) {
        return nullptr;
    }
    if (assembled) {
        if (params.put_into_container) {
            return stream2_container_find(cpu);
        }
        void* block = nullptr;
        uint64_t size = 0;
        void* gpu_block = nullptr;
        if (g_assembly.output != nullptr && peg_load(cpu, g_assembly.output, true, &block, &size, &gpu_block)) {
            g_assembly.assembled_peg = peg_assemble_output{block, size, gpu_block, 0};
            g_assembly.have_assembled_peg = true;
        }
        return nullptr;
    }
    if (!params.put_into_container) {
        if (!params.skip_load && g_assembly.have_assembled_peg) {
            const peg_assemble_output& out = g_assembly.assembled_peg;
            peg_file_add_untracked(out.header, out.header_size, out.data, out.data_size, cpu, false);
        }
        return nullptr;
    }
    if (g_assembly.have_assembled_peg) {
        peg_write(cpu, gpu, static_cast<const peg_header*>(g_assembly.assembled_peg.header));
    }
    // Written out: the peg's memory goes back; the container loads it anew.
    release_marks(g_assembly.output, output_second, output_mark, output_second_mark);
    g_assembly.have_assembled_peg = false;
    if (!stream2_container_begin(cpu, g_assembly.records, g_assembly.tmp, params.container_type, false, params.marker,
                                 nullptr, PRELOAD_EXPECTED_PRIMS)) {
        return nullptr;
    }
    stream2_container_add_file(cpu, "preload peg", params.peg_prim_type, params.allocator_index, 0, 1, 0, nullptr,
                               nullptr);
    return stream2_container_end(true, nullptr, 0);
}

}  // namespace

bool asset_assembler_begin(const asset_assembly_params& params)
{
    g_assembly = assembly{};
    g_messages[0] = '\0';
    g_assembly.assembled = params.assembled;
    g_assembly.assembling = params.assembling;
    g_assembly.must_exist = params.must_exist;
    g_assembly.force_marker = params.force_marker;
    g_assembly.records = params.records;
    g_assembly.output = params.peg_output;
    g_assembly.work = params.work;
    if (params.work == nullptr) {
        return false;
    }
    take_marks(params.work, &g_assembly.work_second, &g_assembly.work_mark, &g_assembly.work_second_mark);
    // The name and the peg names made from it must fit whole.
    if (params.name == nullptr || std::strlen(params.name) >= ASSET_ASSEMBLY_NAME_SIZE) {
        return false;
    }
    std::memcpy(g_assembly.name, params.name, std::strlen(params.name) + 1);

    void* const pool_memory = params.work->alloc(sizeof(mempool), 8);
    void* const block = pool_memory != nullptr ? params.work->alloc(ASSET_TMP_CONTAINER_MEM, 1) : nullptr;
    if (block == nullptr) {
        return false;
    }
    g_assembly.tmp = new (pool_memory) mempool("tmp container mem");
    g_assembly.tmp->init(block, ASSET_TMP_CONTAINER_MEM, "tmp container mem", 8, 0);

    if (params.assembled) {
        char definition[PATH_SIZE];
        if (!assembly_file(definition, ".asm_pc")) {
            return false;
        }
        stream2_definition_source source;
        source.path = definition;
        source.record_allocator = params.records;
        source.temp_allocator = params.work;
        source.strings = params.strings;
        source.required = 1;
        source.keep_overrides = params.keep_overrides ? 1 : 0;
        return stream2_container_load_definition(&source);
    }
    if (params.assembling) {
        if (params.work == nullptr || params.peg_output == nullptr ||
            !peg_assemble_begin(0, params.work, params.peg_output)) {
            return false;
        }
        peg_assemble_set_exclude(resident_bitmaps_build());
    }
    return true;
}

bool asset_assembler_container_begin(const asset_container_params& params)
{
    if (params.name == nullptr) {
        return false;
    }
    g_assembly.preload = params.preload;
    g_assembly.default_package = params.default_package;
    if (g_assembly.assembled) {
        g_assembly.current = stream2_container_find(params.name);
        return g_assembly.current != nullptr || !g_assembly.must_exist;
    }
    if (g_assembly.tmp == nullptr) {
        return false;
    }
    const bool marker = params.marker || (g_assembly.force_marker && !params.preload);
    return stream2_container_begin(params.name, g_assembly.records, g_assembly.tmp, params.type, params.reference_only,
                                   marker, params.strings, params.expected_prims);
}

stream2_container* asset_assembler_open_container(const asset_open_params& params)
{
    if (g_assembly.assembled) {
        return g_assembly.current;
    }
    g_assembly.current = stream2_container_end(params.skip_fit_check, params.user_data, params.user_data_size);
    stream2_container* const container = g_assembly.current;
    if (container != nullptr && params.owner_name != nullptr && params.owner_name[0] != '\0') {
        stream2_container_set_owner_name(container, params.owner_name, g_assembly.records, nullptr);
    }
    if (container != nullptr && g_assembly.preload && !params.skip_load) {
        stream2_container_load_blocking(container);
    }
    return container;
}

stream2_prim* asset_assembler_add_file(const asset_file_params& params)
{
    const int32_t package = package_of(params.package);
    if (package < 0 || params.path == nullptr) {
        return nullptr;
    }
    stream2_prim* prim = nullptr;
    if (g_assembly.assembled) {
        if (!g_assembly.must_exist) {
            return nullptr;
        }
        prim = find_in_current(params.path);
    } else {
        prim = stream2_container_add_file(params.path, params.description, params.prim_type, params.allocator_index,
                                          static_cast<uint8_t>(package), params.reserved, params.add_flags,
                                          params.record, params.owner);
    }
    if (prim == nullptr) {
        return nullptr;
    }
    if (params.texture_list && !g_assembly.assembled) {
        add_listed_textures(params, package);
    }
    if (params.companion_peg) {
        add_companion_peg(params, package);
    }
    return prim;
}

bool asset_assembler_end(asset_end_params* params)
{
    const bool assembled = g_assembly.assembled;
    const bool assembling = g_assembly.assembling;
    g_assembly.assembled = false;
    g_assembly.assembling = false;
    g_assembly.current = nullptr;
    bool result = true;
    if (assembling && g_assembly.work != nullptr && (assembled || g_assembly.output != nullptr)) {
        v_allocator* output_second = nullptr;
        uint64_t output_mark = 0;
        uint64_t output_second_mark = 0;
        if (!assembled) {
            peg_assemble_set_message_hook(&format_message);
            take_marks(g_assembly.output, &output_second, &output_mark, &output_second_mark);
            result = peg_assemble_end(&g_assembly.assembled_peg, !params->put_into_container);
            g_assembly.have_assembled_peg = result;
            peg_assemble_set_message_hook(nullptr);
        }
        if (assembled || result) {
            params->container = preload_peg_step(*params, assembled, output_second, output_mark, output_second_mark);
            if (params->put_into_container && !params->skip_load && params->container != nullptr) {
                result = stream2_container_load_blocking(params->container);
            }
        }
        if (result && params->mark_resident) {
            if (params->put_into_container && params->container != nullptr) {
                for (int32_t i = 0; i < params->container->prim_count; ++i) {
                    const stream2_prim* const prim = stream2_container_prim(params->container, i);
                    if (prim->prim_type == params->peg_prim_type) {
                        preload_names_add_listing(static_cast<const peg_header*>(stream2_prim_cpu_address(prim)));
                        break;
                    }
                }
            } else if (g_assembly.have_assembled_peg) {
                preload_names_add_listing(static_cast<const peg_header*>(g_assembly.assembled_peg.header));
            }
        }
    }
    if (g_assembly.tmp != nullptr) {
        g_assembly.tmp->~mempool();
        g_assembly.tmp = nullptr;
    }
    if (g_assembly.work != nullptr) {
        release_marks(g_assembly.work, g_assembly.work_second, g_assembly.work_mark, g_assembly.work_second_mark);
    }
    g_assembly.work = nullptr;
    g_assembly.work_second = nullptr;
    g_assembly.records = nullptr;
    g_assembly.output = nullptr;
    return result;
}

const char* asset_assembler_messages()
{
    return g_messages;
}
