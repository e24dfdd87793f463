// The resident bitmap names: the bitmaps of the always-loaded pegs
// ("startup", "always_loaded" and "always_loaded_veh"), which stay loaded
// for the whole run, plus those of preload pegs marked resident later. Each
// name is kept as the peg assembler forms its keys ("<name>.cvbm_pc") with a
// reference count that stops at 255: a name added that often stays for the
// run. Main thread only.
#pragma once

#include <cstdint>

#include "lib/jolib/bmpman/peg_assembly.h"

struct peg_header;

inline constexpr const char* RESIDENT_PEG_NAMES[] = {"startup", "always_loaded", "always_loaded_veh"};

constexpr uint32_t RESIDENT_BITMAP_SLOTS = 8192;
constexpr uint16_t RESIDENT_BITMAP_NONE = 0xFFFF;
constexpr uint8_t RESIDENT_BITMAP_COUNT_MAX = 255;

struct stream2_container;

// Container classes of bitmap files (a bitmap's header and its data).
constexpr uint8_t RESIDENT_BITMAP_CLASS = 16;
constexpr uint8_t RESIDENT_BITMAP_PAIR_CLASS = 17;

// The set, built on first use from the always-loaded pegs: the loaded ones,
// else their files.
const peg_assemble_exclude_table* resident_bitmaps_build();
// Whether the bitmap (its name with any extension) is resident.
bool resident_bitmap_contains(const char* name);
// Clears the load mark of the container's bitmap files (classes 16 and 17)
// that are resident already, so that they are not loaded twice. False when
// the set is empty.
bool resident_bitmaps_filter(stream2_container* container);
// Adds the names of the peg's bitmaps, counting references.
void preload_names_add_listing(const peg_header* peg);
// Adds one bitmap name (its extension becomes ".cvbm_pc"; the key keeps 63
// characters): one more reference when listed, nothing when the set is full.
void preload_names_add(const char* name);
// The slot of the name, or RESIDENT_BITMAP_NONE.
uint16_t resident_bitmap_find(const char* name);
// Gives back one reference; the last one removes the name. Nothing for a
// name that is not listed or whose count stopped at 255.
void resident_bitmap_release(const char* name);
// Gives back one reference of each of the peg's bitmaps.
void resident_peg_release(const peg_header* peg);
// References of a name (0 when absent).
uint32_t resident_bitmap_references(const char* name);
// Forgets the set; the next use builds it again.
void resident_bitmaps_reset();
