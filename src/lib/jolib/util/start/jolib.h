// Start of the core library: the settings record and the initialisation
// that main initialisation runs before any other engine service.
#pragma once

#include <cstdint>

#include "lib/jolib/util/threads/thread.h"

class v_allocator;

// Bits of jolib_settings::flags.
constexpr uint8_t JOLIB_FLAG_KEYBOARD = 0x04;  // the keyboard device reads input
constexpr uint8_t JOLIB_FLAG_MOUSE = 0x08;     // the mouse device reads input

/// Copied whole by jolib_init; read by the services each field names.
struct jolib_settings {
    uint64_t string_table_text_capacity;  // default text room and growth cap of string hash tables
    uint32_t font_capacity;
    uint32_t font_alias_capacity;
    uint64_t file_records;  // for the file system, which does not read it yet (its table is fixed)
    uint8_t flags;          // JOLIB_FLAG_*
};

// Fills `settings` with the core library's defaults.
void jolib_settings_default(jolib_settings* settings);

// Initialises the core library once (later calls return true at once):
// copies `settings` when given, keeps `allocator` and a copy of `name`
// allocated from it, starts the timer, reseeds the shared random table with
// 0, sets up the thread table with the two hooks and, when asked, starts the
// file system with `file_system_arg`. False when the name cannot be
// allocated (or there is no allocator) or the file system does not start.
bool jolib_init(const char* name, v_allocator* allocator, bool start_file_system, const jolib_settings* settings,
                thread_hook thread_start, thread_hook thread_end, void* file_system_arg);

// The settings in force: the defaults until jolib_init copies a record.
const jolib_settings& jolib_get_settings();
// The name given to jolib_init; empty before it.
const char* jolib_name();

// The pool the core library's own temporary work allocates from (bounding-box
// tree builds, text files opened for parsing). Null until set.
void jolib_set_default_pool(v_allocator* allocator);
v_allocator* jolib_default_pool();
