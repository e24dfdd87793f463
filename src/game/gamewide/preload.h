// Preload lists: the rigs, cloth simulations and animations that stay
// resident for the whole run, read at the gameplay start-up in one archive
// each and handed file by file to the feature that registered a handler for
// the file's extension.
#pragma once

#include <cstdint>

class v_allocator;
class string_hash_table;
struct packfile_entry;

constexpr uint32_t PRELOAD_HANDLER_CAPACITY = 8;
constexpr uint32_t PRELOAD_PREFIX_SIZE = 16;  // up to 10 characters are kept
constexpr uint32_t RIG_NAME_SIZE = 65;        // 64 characters and the terminator

// Gets the file's directory record (name and size) and its data; the result
// is not used by the preload.
using preload_handler = bool (*)(const packfile_entry* file, void* data);

// Replaces the handler of the entry that the prefix matches, else appends a
// new entry with the prefix cut to 10 characters. The index of an entry is
// its preload kind. False when the table is full.
bool preload_handler_register(const char* prefix, preload_handler handler);
// The kind of the first entry whose prefix (case ignored, over the prefix's
// own length) begins `extension`, or -1.
int32_t preload_handler_find(const char* extension);
// Empties the handler table (a restart of the start-up, and tests).
void preload_handlers_clear();

// Reads the whole file into `pool` (alignment 1) and gives it to the handler
// of `kind`. True once the handler has been called; false when the file does
// not open, the read is short, the pool has no room or the kind has no
// handler.
bool preload_file_load(const char* path, v_allocator* pool, int32_t kind);
// Opens the preload list "cache\<name>.qpf_pc" as a temporary archive whose
// data is read into `pool`, and hands each file, in directory order, to the
// first handler whose prefix its extension matches (others are skipped).
// False when the archive cannot be opened. The archive stays pushed.
bool preload_list_load(const char* list_name, v_allocator* pool);
// The two lists of the gameplay start-up, into the preload pool; the archive
// is popped again after a successful load.
bool preload_anims_load();
bool preload_rigs_load();
// The preload pool: where preloaded files stay for the rest of the run.
v_allocator* preload_pool();

// Reads the quoted names of "preload_anim.tbl" up to "#End" and adds each
// ".rig" name, with its extension replaced by the platform's rig extension
// (0 "rig_pc" ... 6 "rig_ps4"), to `list` with the value 1. A name whose
// result would not fit in RIG_NAME_SIZE bytes is skipped, as are names of
// more than 64 characters. The number of names added; 0 when the file does
// not open.
uint32_t rig_list_load(string_hash_table* list, v_allocator* string_allocator, int32_t platform);

/// Where a preload set that is loaded and unloaded as a whole stands, for
/// the sets whose loading is not written yet: a load or an unload finishes
/// after a number of polls of its query (0 by default: at once), so that
/// the preload swap can be stepped. Loaded at start-up.
struct preload_progress {
    uint32_t polls = 0;  // polls a change takes
    uint32_t left = 0;
    bool loaded = true;
    bool changing = false;
};
void preload_progress_start(preload_progress* progress, bool load);
// Whether the set has finished changing to `loaded`; each poll while it
// changes counts one.
bool preload_progress_poll(preload_progress* progress, bool loaded);
