// Peg texture files: the header that describes a set of bitmaps, its fix-up
// after loading, and the file-name conversions between the header (cpu) file
// and the pixel data (gpu) file.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t PEG_SIGNATURE = 0x564B4547;  // "GEKV"
inline constexpr uint16_t PEG_VERSION = 13;
inline constexpr uint32_t PEG_HEADER_SIZE = 24;
inline constexpr uint32_t PEG_ENTRY_SIZE = 72;
inline constexpr uint32_t PEG_NO_DATA = 0xFFFFFFFF;  // low word of an entry offset: no pixel data

// Header flag bit 0: the peg is registered in the peg table.
inline constexpr uint16_t PEG_HEADER_REGISTERED = 0x0001;

// Entry flags.
inline constexpr uint16_t PEG_ENTRY_CUBE = 0x0008;
inline constexpr uint16_t PEG_ENTRY_HAS_LOW_RES = 0x0400;
inline constexpr uint16_t PEG_ENTRY_LOW_RES = 0x0800;
inline constexpr uint16_t PEG_ENTRY_FULL_LOADED = 0x1000;
inline constexpr uint16_t PEG_ENTRY_PERSISTENT = 0x2000;

// Pixel format codes.
inline constexpr uint16_t PEG_FORMAT_BC1 = 400;
inline constexpr uint16_t PEG_FORMAT_BC2 = 401;
inline constexpr uint16_t PEG_FORMAT_BC3 = 402;
inline constexpr uint16_t PEG_FORMAT_B5G6R5 = 403;
inline constexpr uint16_t PEG_FORMAT_B5G5R5A1 = 404;
inline constexpr uint16_t PEG_FORMAT_B8G8R8A8 = 407;
inline constexpr uint16_t PEG_FORMAT_A8 = 410;
inline constexpr uint16_t PEG_FORMAT_BC5 = 411;
inline constexpr uint16_t PEG_FORMAT_BC6H_UF = 412;
inline constexpr uint16_t PEG_FORMAT_BC7 = 413;
inline constexpr uint16_t PEG_FORMAT_R16G16F = 414;
inline constexpr uint16_t PEG_FORMAT_BC3_ALT = 701;

struct peg_header {
    uint32_t signature;
    uint16_t version;
    uint16_t platform;
    uint32_t header_size;  // header, entries and names (padded when the data follows)
    uint32_t data_size;
    uint16_t group_count;
    uint16_t flags;
    uint16_t entry_count;
    uint16_t alignment;
};
static_assert(sizeof(peg_header) == PEG_HEADER_SIZE);

// One frame of a bitmap; the first entry of a group carries the group's frame
// count and rate. In the file `data` is an offset and `name` is 0; after the
// fix-up they are pointers.
struct peg_entry {
    union {
        uint64_t offset;
        uint8_t* pointer;
    } data;
    uint16_t width;
    uint16_t height;
    uint16_t format;
    uint16_t renderer_value;
    uint8_t kept_16[4];
    uint16_t frame_count;
    uint16_t flags;
    union {
        uint64_t zero;
        const char* pointer;
    } name;
    uint16_t kept_32;
    uint8_t fps;
    uint8_t mip_count;
    uint32_t frame_size;
    uint8_t runtime[32];  // PEG_RUNTIME_*: filled at run time, zero in the file
};
static_assert(sizeof(peg_entry) == PEG_ENTRY_SIZE);

// Layout of peg_entry::runtime: the bitmap manager's chain links, then the
// renderer's 16 bytes, which start with its texture index (a u32).
inline constexpr size_t PEG_RUNTIME_NEXT = 0;
inline constexpr size_t PEG_RUNTIME_PREV = 8;
inline constexpr size_t PEG_RUNTIME_RENDERER = 16;
inline constexpr size_t PEG_RUNTIME_RENDERER_SIZE = 16;
inline constexpr size_t PEG_RUNTIME_TEXTURE_INDEX = PEG_RUNTIME_RENDERER;
static_assert(offsetof(peg_entry, runtime) + PEG_RUNTIME_TEXTURE_INDEX == 56);

inline peg_entry* peg_entries(peg_header* header)
{
    return reinterpret_cast<peg_entry*>(reinterpret_cast<uint8_t*>(header) + PEG_HEADER_SIZE);
}
inline const peg_entry* peg_entries(const peg_header* header)
{
    return reinterpret_cast<const peg_entry*>(reinterpret_cast<const uint8_t*>(header) + PEG_HEADER_SIZE);
}

// Data alignment of platform index 0..6; 0 for any other index.
uint32_t peg_platform_alignment(int32_t platform);

// Bytes of pixel data a frame needs at least: every mip level (at least one),
// six faces for a cube map. 0 for an unknown format or a zero dimension.
uint64_t peg_frame_min_size(uint16_t width, uint16_t height, uint16_t format, uint8_t mip_count, bool cube);

// Copies `path` into `dest` with the cpu extension swapped for the gpu one of
// the same family and platform (case-insensitive). False when the path has no
// extension or does not fit; an unknown extension is copied unchanged.
bool peg_cpu_to_gpu_name(char* dest, size_t size, const char* path);
bool peg_gpu_to_cpu_name(char* dest, size_t size, const char* path);

// Checks a loaded peg against its blocks and turns it into the in-memory form:
// name pointers set, and when `resolve` the data pointers into the data (the
// gpu block when one is given and the header size is 0 or the cpu size, else
// the cpu block). The runtime fields of every entry are cleared.
// False, with the block unchanged and a refusal naming `source` (the file)
// sent, when the signature, version, counts, names, offsets or sizes do not
// fit the blocks; resolving against the cpu block, an offset inside the
// description is refused (the data file is missing or the header damaged).
// The cpu block must be aligned to 8.
bool peg_header_fixup(void* cpu, uint64_t cpu_size, void* gpu, uint64_t gpu_size, bool resolve,
                      const char* source = nullptr);

class v_allocator;

// Reads only the description part of a peg file (header, entries and names)
// into a block from `allocator` (alignment 8) and fixes it up without pixel
// data: names set, data pointers null. A header size of 0 stands for the
// whole file, as in the fix-up. Null, with a refusal naming the file, when
// the file cannot be opened, is short, or its header does not check out; the
// block is given back.
peg_header* peg_file_load(const char* path, v_allocator* allocator);

// ---- loading and the peg table ----

inline constexpr uint32_t PEG_TABLE_CAPACITY = 2048;
inline constexpr uint32_t PEG_TABLE_NAME_SIZE = 64;  // 63 characters and the terminator

/// A registered peg, found by its file name without folder or extension.
struct peg_file_record {
    char name[PEG_TABLE_NAME_SIZE];
    peg_header* header;
    uint64_t size;  // header size plus data size
};

// Loads the peg whose cpu file is `cpu_path` (its gpu file, named by the
// cpu-to-gpu conversion, when it exists) into blocks from `allocator` and
// its paired gpu allocator, then adds it with peg_file_add under the file's
// name. False, with the allocators back where they were, when a file cannot
// be opened or read, a block cannot be had, the file is empty or the add
// fails. The outputs may be null; `gpu_block` is null for a one-file peg.
bool peg_load(const char* cpu_path, v_allocator* allocator, bool register_peg, void** cpu_block = nullptr,
              uint64_t* cpu_size = nullptr, void** gpu_block = nullptr);

// Fixes the peg up (resolving data pointers); when registering, records it
// in the peg table first (false when the name is present or the table is
// full) and publishes its bitmaps to the bitmap manager.
bool peg_file_add(const char* name, void* cpu, uint64_t cpu_size, void* gpu, uint64_t gpu_size, bool register_peg);
// Fixes the peg up and publishes it without a peg-table record; persistent
// marks every group's first entry.
bool peg_file_add_untracked(void* cpu, uint64_t cpu_size, void* gpu, uint64_t gpu_size, const char* name,
                            bool persistent);
// The record of a registered peg (extension and folder ignored), or null.
const peg_file_record* peg_file_find(const char* name);
// Withdraws the registered peg's bitmaps and removes its record; false when
// the name is not registered.
bool peg_file_unload(const char* name);
// Withdraws an untracked peg's bitmaps.
void peg_file_withdraw(peg_header* header, const char* name);
// Forgets every record (the bitmap manager's shutdown).
void peg_file_table_clear();
