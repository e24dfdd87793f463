// The resident bitmap names: the bitmaps of the always-loaded pegs
// ("startup", "always_loaded" and "always_loaded_veh"), which stay loaded
// for the whole run, plus those of preload pegs marked resident later. Each
// name is kept as the peg assembler forms its keys ("<name>.cvbm_pc") with a
// reference count. Main thread only.
#pragma once

#include <cstdint>

#include "lib/jolib/bmpman/peg_assembly.h"

struct peg_header;

inline constexpr const char* RESIDENT_PEG_NAMES[] = {"startup", "always_loaded", "always_loaded_veh"};

// The set, built on first use from the always-loaded pegs that exist.
const peg_assemble_exclude_table* resident_bitmaps_build();
// Whether the bitmap (its name with any extension) is resident.
bool resident_bitmap_contains(const char* name);
// Adds the names of the peg's bitmaps, counting references.
void preload_names_add_listing(const peg_header* peg);
// References of a name (0 when absent).
uint32_t resident_bitmap_references(const char* name);
// Forgets the set; the next use builds it again.
void resident_bitmaps_reset();
