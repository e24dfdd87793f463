// The game's packfile table: the 39 named archives in the "cache\" folder,
// with flag bits saying at which point of the start-up each is mounted for
// good; the rest are mounted by name when a load needs them, or pushed as
// temporary memory-held archives around one load. The mechanics are the
// packfile layer's (lib/jolib/cfile/packfile.h); this is the game's policy.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class v_allocator;
struct packfile_record;

// Flag bits of a table entry.
constexpr uint8_t PACKFILE_TABLE_STARTUP = 1;   // mounted in the main initialisation
constexpr uint8_t PACKFILE_TABLE_BOOT = 2;      // after the logo videos
constexpr uint8_t PACKFILE_TABLE_GAMEPLAY = 4;  // at the start of the gameplay start-up
constexpr uint8_t PACKFILE_TABLE_MARK = 8;      // mounted with the 0x400 mark
constexpr uint8_t PACKFILE_TABLE_PATCH = 16;    // patch archive: only in patch mode

constexpr uint32_t PACKFILE_TABLE_COUNT = 39;
constexpr int32_t PACKFILE_TABLE_PUSH_MAX = 7;
constexpr size_t PACKFILE_TABLE_PATH_SIZE = 256;
constexpr uint64_t SOUNDBOOT_POOL_SIZE = 16ull << 20;

struct packfile_table_entry {
    uint8_t flags;
    v_allocator* pool;  // none in every entry
    const char* name;
};

/// The 39 entries in mounting order (also handed to the file system).
const packfile_table_entry* packfile_table_entries();

/// "cache\" + name + ".qpf_pc" into out. False (out empty) when the name is
/// not a content name (empty, absolute, with "..") or the path does not fit:
/// a path cut short would open another archive.
bool packfile_table_file_name(char (&out)[PACKFILE_TABLE_PATH_SIZE], const char* name);

/// Mount every entry of the group, in table order. On the first archive that
/// cannot be mounted: request the quit and return false (later entries are
/// not mounted). The gameplay group then loads the boot sound bank.
bool packfile_table_mount_startup();
bool packfile_table_mount_boot();
bool packfile_table_mount_gameplay();

/// The mark bit of the entry of that name (case ignored); false for names not
/// in the table.
bool packfile_table_mark_flag(const char* name);
/// Mounts the named archive for good into pool, or on the temporary stack of
/// the packfile layer when temporary is set.
bool packfile_table_mount_named(const char* name, void* unused1, bool temporary, void* unused2, v_allocator* pool);
/// Pushes the named archive as a temporary archive held in memory, in a pool
/// of its size from the virtual pool manager. False when seven are pushed,
/// the file is not found, no pool is free or the mount fails.
bool packfile_table_push(const char* name);
/// Pops the most recent push (nothing when none is pushed).
void packfile_table_pop();
/// The same pop, then drops the boot sound bank and releases its pool.
void packfile_table_pop_final();
/// Number of pushes not popped yet.
int32_t packfile_table_push_depth();
/// Whether the archive's file is found along the search table.
bool packfile_table_exists(const char* name);
/// Opens the named archive as a temporary archive whose data is read into
/// allocator, with its entry's mark; the record in out.
bool packfile_table_open(const char* name, v_allocator* allocator, packfile_record** out);
/// Pops every temporary archive of the packfile layer.
void packfile_table_unmount_temporary();
/// True while the "soundboot" pool is held.
bool packfile_table_soundboot_held();
