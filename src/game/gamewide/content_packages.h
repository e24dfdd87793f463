// Content packages, the game's side: the packages the game knows and what
// each one contributes, the kinds of content a package may carry, the lists
// of items that packages add to other subsystems' tables, the start-up of
// the package manager and its periodic check, and the two mode flags that
// packages unlock.
#pragma once

#include <cstdint>

#include "game/interface/ingame/dialog_box.h"

class v_allocator;
struct dlc_package;
struct dlc_package_list;
struct package_handler;

constexpr uint32_t DLC_CONTENT_KIND_COUNT = 33;
constexpr uint32_t DLC_DECLARED_PACKAGES = 160;
constexpr uint8_t DLC_HIGHEST_SEQUENCE = 99;
constexpr uint32_t DLC_CONTENT_LIST_CAPACITY = 512;
// What dlc_content_kind_bit answers for a name that is no kind: distinct
// from every bit number, bit 0 ("localization") included.
constexpr int32_t DLC_CONTENT_KIND_NONE = -1;
constexpr uint32_t DLC_EMPTY_CHECKSUM = 0;

// The 33 content kinds, in bit order (the row index is the bit number in a
// package's 64-bit content mask).
extern const package_handler dlc_content_kinds[DLC_CONTENT_KIND_COUNT];

// Bit number of the kind of that name (case ignored), or DLC_CONTENT_KIND_NONE.
int32_t dlc_content_kind_bit(const char* name);

/// One entry of a content list. Only unlockables use the two values.
struct dlc_content_entry {
    uint32_t package_id;
    int32_t value;
    int32_t second_value;
    uint32_t checksum;  // of the item's name
};

/// A list of the items that packages add to one table of the game.
struct dlc_content_list {
    dlc_content_entry entries[DLC_CONTENT_LIST_CAPACITY];
    uint32_t capacity;
    uint32_t count;
};

enum dlc_content_list_id : uint32_t {
    DLC_LIST_WEAPONS,
    DLC_LIST_VEHICLES,
    DLC_LIST_CUSTOMIZE_ITEMS,
    DLC_LIST_CUSTOMIZE_ITEM_GROUPS,
    DLC_LIST_CUSTOMIZE_CATEGORIES,
    DLC_LIST_COMPOSITE_ITEMS,
    DLC_LIST_CHEATS,
    DLC_LIST_UNLOCKABLES,
    DLC_LIST_HOMIES,
    DLC_LIST_MISSIONS,
    DLC_LIST_COUNT
};

dlc_content_list* dlc_content_list_get(dlc_content_list_id list);

// Appenders of the table build; an entry for a full list is dropped (false).
// dlc_content_list_add checksums the name without regard to case,
// dlc_content_list_add_cs with it.
bool dlc_content_list_add(dlc_content_list* list, uint8_t package_id, const char* name);
bool dlc_content_list_add_cs(dlc_content_list* list, uint8_t package_id, const char* name);
bool dlc_unlockable_add(uint8_t package_id, int32_t value, int32_t second_value, const char* name);

// The package manager's enumerate callback: clears the 160 declared
// records and the lists, declares the game's 24 packages with their list
// entries and appends each record to `list` (while it has room).
void dlc_content_table_build(dlc_package_list* list);
// The package manager's filter: the id for the packages that may mount
// without a flag of their own, 0 for every other id.
uint8_t dlc_package_accept_filter(uint8_t package_id);
// The game's declared record of that id (ids 0-159), or null.
const dlc_package* dlc_declared_package(uint8_t package_id);

// Starts the package manager. `borrowed` is the process-wide stack pool that
// the 1 MiB "dlc localization" pool is taken from: it is released first (all
// of it). Null leaves "dlc localization" without memory.
void content_packages_init(v_allocator* borrowed);
// Stops the package manager; safe when content_packages_init never ran.
void content_packages_shutdown();
// Run on every refresh of the online-services state.
void dlc_packages_check();
bool dlc_packages_ready();
// False while packages are still being parsed: shows a notice (once) whose
// close runs `callback`; true when the packages are ready.
bool dlc_packages_wait_notice(dialog_result_callback callback, bool cancellable);
bool dlc_coop_mode_enabled();
bool dlc_drovel_mode_enabled();
// True when a package of the 256-bit set (bit = id) is not loaded here.
bool dlc_packages_missing(const uint8_t package_set[32]);
// After the co-op partner left with a package this machine lacks: removes
// the vehicles, then the homies, then the characters of packages that are
// not loaded here.
void dlc_remove_missing_content();
// Always false: nothing waits on the package system.
bool dlc_busy_query();

v_allocator* dlc_mempool();
v_allocator* dlc_localization_pool();

// The list walks: the next name checksum of `package_id` (0: any package)
// from *position on, advancing *position past it; DLC_EMPTY_CHECKSUM at the
// end of the list, with *position left as it was.
uint32_t dlc_weapon_next(uint8_t package_id, uint32_t* position);
uint32_t dlc_vehicle_next(uint8_t package_id, uint32_t* position);
uint32_t dlc_customize_item_next(uint8_t package_id, uint32_t* position);
uint32_t dlc_customize_item_group_next(uint8_t package_id, uint32_t* position);
uint32_t dlc_customize_category_next(uint8_t package_id, uint32_t* position);
uint32_t dlc_customize_composite_next(uint8_t package_id, uint32_t* position);
uint32_t dlc_cheat_next(uint8_t package_id, uint32_t* position);
uint32_t dlc_homie_next(uint8_t package_id, uint32_t* position);
uint32_t dlc_mission_next(uint8_t package_id, uint32_t* position);
// Also gives the entry's two values (0 and 0 at the end).
uint32_t dlc_unlockable_next(uint8_t package_id, uint32_t* position, int32_t* value, int32_t* second_value);

// ---- the installed packages' mission tables ----
// The installed content packages in table order, each with its package
// name and the name of its mission table. For now nothing installs entries
// but tests.
constexpr uint32_t CONTENT_PACKAGE_TABLE_CAPACITY = 64;
constexpr uint32_t CONTENT_PACKAGE_NAME_SIZE = 65;  // 64 characters and the zero

struct content_package_table_entry {
    char package_name[CONTENT_PACKAGE_NAME_SIZE];
    char table_name[CONTENT_PACKAGE_NAME_SIZE];
};

// False, nothing added, when the table is full or a name is null or longer
// than 64 characters.
bool content_package_table_add(const char* package_name, const char* table_name);
void content_package_table_clear();
uint32_t content_package_table_count();
// Null past the end.
const content_package_table_entry* content_package_table_at(uint32_t index);
