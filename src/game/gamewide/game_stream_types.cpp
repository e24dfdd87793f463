#include "game/gamewide/game_stream_types.h"

#include "game/level/zone_files.h"
#include "lib/animlib/anim_clip.h"
#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/stream2/stream2_types.h"

namespace {

constexpr uint8_t TIME_SLICED_ONE_UNLOAD = STREAM2_CTYPE_TIME_SLICED | STREAM2_CTYPE_ONE_UNLOAD_PASS;

struct container_row {
    uint8_t id;
    uint8_t default_allocator;
    uint8_t prepackaged_allocator;
    uint8_t flags;
    uint32_t budget_us;
};

// The load, destub and unload hooks of these types belong to the features
// that own the content (items, characters, customization, sky, interface,
// decals, zones, missions, vehicle cameras, look-up tables, cube maps,
// obscurance); they are set here as those features arrive. A type without
// hooks loads and unloads its files only.
const container_row k_containers[GAME_STREAM_CONTAINER_TYPES] = {
    {1, 1, 0, 0, 0},
    {2, 2, 0, 0, 0},
    {3, 7, 0, 0, 0},
    {4, 7, 0, 0, 0},
    {5, 7, 0, 0, 0},
    {6, 17, 0, 0, 0},
    {7, 3, 0, 0, 0},
    {8, 4, 0, 0, 0},
    {9, 6, 0, 0, 0},
    {10, 10, 0, 0, 0},
    {11, 11, 0, 0, 0},
    {12, 12, 0, 0, 0},
    {13, 13, 0, 0, 0},
    {14, 15, 0, 0, 0},
    {15, 16, 0, 0, 0},
    {16, 32, 0, 0, 0},
    {17, 18, 0, 0, 0},
    {18, 8, 0, 0, 0},
    {19, 9, 0, 0, 0},
    {21, 20, 0, 0, 0},
    {22, 21, 0, 0, 0},
    {23, 22, 0, 0, 0},
    {24, 0, 0, 0, 0},
    {25, 28, 0, 0, 0},
    {26, 23, 0, 0, 0},
    {27, 26, 0, 0, 0},
    {28, 25, 0, 0, 0},
    {29, 28, 38, TIME_SLICED_ONE_UNLOAD, 750},
    {30, 29, 38, 0, 0},
    {31, 31, 38, TIME_SLICED_ONE_UNLOAD, 750},
    {32, 28, 38, TIME_SLICED_ONE_UNLOAD, 750},
    {33, 32, 0, 0, 0},
    {34, 33, 0, 0, 0},
    {35, 32, 0, 0, 0},
    {37, 0, 0, 0, 0},
    {38, 18, 0, 0, 0},
    {39, 32, 0, 0, 0},
    {40, 33, 0, 0, 0},
    {41, 39, 0, 0, 0},
    {42, 41, 0, 0, 0},
    {43, 0, 0, 0, 0},
    {44, 42, 0, 0, 0},
};

// The running platform's entry of the per-platform "cvtf" extension table.
const char* const k_cvtf_extensions[] = {".cvtf_pc"};

// Which of this file's own hooks a prim type uses.
enum prim_hooks : uint8_t { HOOKS_NONE, HOOKS_PEG, HOOKS_AL_PEG, HOOKS_ANIM };

struct prim_row {
    uint8_t id;
    const char* cpu[2];  // "" is an empty extension, null none
    const char* gpu[2];
    uint16_t cpu_alignment;
    uint16_t gpu_alignment;
    uint8_t flags;
    prim_hooks hooks;
};

constexpr uint8_t GPU = STREAM2_PTYPE_GPU_BLOCK;
constexpr uint8_t NO_DATA = STREAM2_PTYPE_NO_FILE_DATA;
constexpr uint8_t FREE_AFTER = STREAM2_PTYPE_FREE_AFTER_LOAD;
constexpr uint8_t DISCARD_GPU = STREAM2_PTYPE_DISCARD_GPU;
const char* const CVTF = "cvtf";  // stands for the platform's cvtf extension

// As for the containers, the hooks of other features' prims join as those
// features arrive; the peg and animation types use this file's own.
const prim_row k_prims[GAME_STREAM_PRIM_TYPES] = {
    {1, {".ccar_pc"}, {".gcar_pc"}, 16, 256, GPU, HOOKS_NONE},
    {2, {CVTF}, {}, 4, 4, 0, HOOKS_NONE},
    {3, {".cpeg_pc", ".cvbm_pc"}, {".gpeg_pc", ".gvbm_pc"}, 8, 16, GPU, HOOKS_PEG},
    {4, {".cefct_pc"}, {".gefct_pc"}, 16, 64, 0, HOOKS_NONE},
    {5, {".ccmesh_pc"}, {".gcmesh_pc"}, 16, 128, GPU, HOOKS_NONE},
    {7, {".cmorph_pc"}, {".gmorph_pc"}, 16, 16, 0, HOOKS_NONE},
    {8, {CVTF}, {}, 4, 4, 0, HOOKS_NONE},
    {9, {".ccmesh_pc"}, {".gcmesh_pc"}, 16, 128, GPU, HOOKS_NONE},
    {10, {".cpeg_pc"}, {".gpeg_pc"}, 8, 16, GPU, HOOKS_NONE},
    {11, {".cmorph_pc"}, {".gmorph_pc"}, 16, 16, 0, HOOKS_NONE},
    {12, {".cmorph_pc"}, {".gmorph_pc"}, 16, 16, 0, HOOKS_NONE},
    {13, {".rig_pc"}, {}, 16, 16, 0, HOOKS_NONE},
    {14, {".cvbm_pc"}, {".gvbm_pc"}, 8, 16, GPU, HOOKS_NONE},
    {15, {".cefct_pc"}, {".gefct_pc"}, 16, 64, GPU, HOOKS_NONE},
    {16, {".cpeg_pc", ".cvbm_pc"}, {".gpeg_pc", ".gvbm_pc"}, 8, 16, GPU, HOOKS_PEG},
    {17, {".cvbl_pc", ".cvbm_pc"}, {".gvbl_pc", ".gvbm_pc"}, 8, 16, GPU | DISCARD_GPU, HOOKS_PEG},
    {18, {".cpeg_pc"}, {".gpeg_pc"}, 8, 16, GPU | DISCARD_GPU, HOOKS_AL_PEG},
    {19, {".csmesh_pc"}, {".gsmesh_pc"}, 16, 128, GPU, HOOKS_NONE},
    {20, {".rig_pc"}, {}, 16, 16, 0, HOOKS_NONE},
    {21, {".anim_pc"}, {}, 16, 16, 0, HOOKS_NONE},
    {22, {"matlib_pc"}, {}, 16, 1, 0, HOOKS_NONE},
    {23, {".xtbl"}, {}, 4, 4, 0, HOOKS_NONE},
    {24, {".csc_pc"}, {}, 4, 4, 0, HOOKS_NONE},
    {25, {}, {}, 4, 4, 0, HOOKS_NONE},
    {26, {}, {}, 4, 4, 0, HOOKS_NONE},
    {27, {}, {}, 4, 4, 0, HOOKS_NONE},
    {29, {".czn_pc"}, {".gzn_pc"}, 16, 16, GPU, HOOKS_NONE},
    {30, {".czn_pc"}, {".gzn_pc"}, 16, 16, GPU, HOOKS_NONE},
    {31, {".clmesh_pc"}, {".glmesh_pc"}, 128, 128, GPU, HOOKS_NONE},
    {32, {}, {}, 4, 4, 0, HOOKS_NONE},
    {33, {}, {}, 4, 4, 0, HOOKS_NONE},
    {34, {}, {}, 4, 4, 0, HOOKS_NONE},
    {35, {}, {}, 16, 1, 0, HOOKS_NONE},
    {36, {".csrt_pc"}, {".gsrt_pc"}, 16, 64, GPU, HOOKS_NONE},
    {37, {".cfmesh_pc"}, {}, 16, 1, 0, HOOKS_NONE},
    {38, {}, {}, 4, 1, 0, HOOKS_NONE},
    {39, {""}, {""}, 16, 256, NO_DATA, HOOKS_NONE},
    {40, {".clmesh_pc"}, {}, 128, 1, 0, HOOKS_NONE},
    {41, {".anim_pc"}, {}, 16, 1, 0, HOOKS_ANIM},
    {42, {".ctdg_pc"}, {}, 4, 1, 0, HOOKS_NONE},
    {43, {}, {}, 4, 256, 0, HOOKS_NONE},
    {44, {}, {}, 4, 1, FREE_AFTER, HOOKS_NONE},
    {45, {}, {}, 4, 1, FREE_AFTER, HOOKS_NONE},
    {46, {".occlusion"}, {}, 8, 1, FREE_AFTER, HOOKS_NONE},
};

}  // namespace

bool game_stream_container_types_register(v_allocator* allocator)
{
    bool all = true;
    for (const container_row& row : k_containers) {
        stream2_container_type_desc desc;
        desc.id = row.id;
        desc.name = stream2_container_type_name(row.id);
        desc.default_allocator = row.default_allocator;
        desc.prepackaged_allocator = row.prepackaged_allocator;
        desc.flags = row.flags;
        desc.time_budget_us = row.budget_us;
        // Zone containers load and unload their zones; the always-loaded
        // layer's (27) is loaded by the streamer itself while it holds the
        // containers, so only its unload is hooked here.
        if (row.id >= 29 && row.id <= 32) {
            desc.load = zone_container_load;
            desc.unload = zone_container_unload;
        } else if (row.id == 27) {
            desc.unload = zone_container_unload;
        }
        all = desc.name != nullptr && stream2_container_type_register(&desc, allocator) && all;
    }
    return all;
}

bool game_stream_prim_types_register(v_allocator* allocator, int32_t platform)
{
    const bool known_platform =
        platform >= 0 && platform < static_cast<int32_t>(sizeof(k_cvtf_extensions) / sizeof(k_cvtf_extensions[0]));
    const char* const cvtf = k_cvtf_extensions[known_platform ? platform : 0];
    bool all = true;
    for (const prim_row& row : k_prims) {
        stream2_prim_type_desc desc;
        desc.id = row.id;
        desc.name = stream2_prim_type_name(row.id);
        for (int variant = 0; variant < 2; ++variant) {
            desc.cpu_extension[variant] = row.cpu[variant] == CVTF ? cvtf : row.cpu[variant];
            desc.gpu_extension[variant] = row.gpu[variant];
        }
        desc.cpu_alignment = row.cpu_alignment;
        desc.gpu_alignment = row.gpu_alignment;
        desc.flags = row.flags;
        if (row.hooks == HOOKS_PEG) {
            desc.load = peg_prim_load;
            desc.unload = peg_prim_unload;
        } else if (row.hooks == HOOKS_AL_PEG) {
            desc.load = al_peg_prim_load;
            desc.unload = al_peg_prim_unload;
        } else if (row.hooks == HOOKS_ANIM) {
            desc.load = anim_prim_load;
            desc.unload = anim_prim_unload;
        }
        all = desc.name != nullptr && stream2_prim_type_register(&desc, allocator) && all;
    }
    return all;
}

bool peg_prim_load(const char* name, stream2_container*, void* cpu, uint64_t cpu_size, void* gpu, uint64_t gpu_size)
{
    return peg_file_add_untracked(cpu, cpu_size, gpu, gpu_size, name, false);
}

// The level texture manager's release of streamed bitmaps joins here when the
// world's texture streaming arrives; for now the peg's bitmaps are withdrawn.
void peg_prim_unload(const char* name, stream2_container*, void* cpu, uint64_t cpu_size)
{
    if (cpu == nullptr || cpu_size < sizeof(peg_header)) {
        return;
    }
    peg_file_withdraw(static_cast<peg_header*>(cpu), name);
}

// The always-loaded name table of the level joins these when the world's
// resident bitmap list arrives; until then they are the plain peg hooks.
bool al_peg_prim_load(const char* name, stream2_container* container, void* cpu, uint64_t cpu_size, void* gpu,
                      uint64_t gpu_size)
{
    return peg_prim_load(name, container, cpu, cpu_size, gpu, gpu_size);
}

void al_peg_prim_unload(const char* name, stream2_container* container, void* cpu, uint64_t cpu_size)
{
    peg_prim_unload(name, container, cpu, cpu_size);
}

namespace {

// "<name without extension>.animx"; false when it does not fit (a name cut
// short would be another clip's).
bool clip_name(char (&out)[64], const char* name)
{
    return path_set_extension(out, sizeof(out), name, ".animx");
}

}  // namespace

bool anim_prim_load(const char* name, stream2_container*, void* cpu, uint64_t cpu_size, void*, uint64_t)
{
    char clip[64];
    if (!clip_name(clip, name)) {
        return false;
    }
    const int32_t index = anim_clip_find(clip);
    if (index < 0) {
        return false;
    }
    if (anim_clip_is_loaded(index)) {
        return true;
    }
    return anim_clip_set_data(clip, cpu, cpu_size, false) >= 0;
}

void anim_prim_unload(const char* name, stream2_container*, void*, uint64_t)
{
    char clip[64];
    if (!clip_name(clip, name)) {
        return;
    }
    const int32_t index = anim_clip_find(clip);
    if (index < 0) {
        return;
    }
    // A clip of a clip table keeps its record; a loose clip is forgotten.
    if (anim_clip_is_tabled(index)) {
        anim_clip_detach_data(index);
    } else {
        anim_clip_drop_data(index);
    }
}
