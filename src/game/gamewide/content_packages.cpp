#include "game/gamewide/content_packages.h"

#include <cstdio>
#include <cstring>

#include "game/char_info/character_packages.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/tunables.h"
#include "game/interface/frontend_user.h"
#include "game/level/package_manager.h"
#include "game/spawning/homie_packages.h"
#include "game/vehicle/vehicle_packages.h"
#include "lib/jolib/cfile/asset_cache.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

// ---- package-side state ----------------------------------------------------

struct package_side_state {
    bool packages_mounted = false;
    bool coop_mode = false;
    bool drovel_mode = false;
    bool install_seen_complete = false;
    bool too_new_reported = false;
    bool damaged_reported = false;
    uint32_t notice_handle = 0;
    dialog_result_callback notice_callback = nullptr;
};

package_side_state g_side;

constexpr uint64_t DLC_MEMPOOL_BYTES = 9272;
constexpr uint64_t DLC_LOCALIZATION_BYTES = 1048576;

fixed_mempool<DLC_MEMPOOL_BYTES> g_dlc_mempool("dlc mempool", 16);
mempool g_dlc_localization("dlc localization");

dlc_package g_declared[DLC_DECLARED_PACKAGES];
dlc_content_list g_lists[DLC_LIST_COUNT];

// Static construction: every list empty with its full capacity.
struct lists_init {
    lists_init()
    {
        for (dlc_content_list& list : g_lists) {
            std::memset(list.entries, 0, sizeof(list.entries));
            list.capacity = DLC_CONTENT_LIST_CAPACITY;
            list.count = 0;
        }
    }
};
const lists_init g_lists_init;

// ---- the kinds this file handles itself ------------------------------------

void coop_mode_load(dlc_package* const*, uint32_t)
{
    g_side.coop_mode = true;
}
void coop_mode_unload(dlc_package* const*, uint32_t)
{
    g_side.coop_mode = false;
}
void drovel_mode_load(dlc_package* const*, uint32_t)
{
    g_side.drovel_mode = true;
}
void drovel_mode_unload(dlc_package* const*, uint32_t)
{
    g_side.drovel_mode = false;
}

// ---- the declared packages -------------------------------------------------

// A run of list entries: explicit names, or `count` names made of a stem and
// a number ("dlc13_item_1" ...). The names are the keys of the owning
// tables in the packages' own content.
struct entry_run {
    dlc_content_list_id list;
    uint32_t count;
    const char* stem;          // when names is null
    const char* const* names;  // `count` names, or null
};

struct package_declaration {
    uint8_t id;
    uint8_t sequence;
    uint8_t flags;
    const char* kinds;  // comma-separated kind names
    entry_run runs[8];
};

const char* const k_cheats_12[] = {"dlc_car_mass",         "dlc_never_die",      "dlc_player_pratfalls",
                                   "dlc_super_explosions", "dlc_super_quellers", "dlc_unlimited_ammo",
                                   "dlc_unlimited_clip"};
const char* const k_unlockables_12[] = {"DLC_gameplay01_alert"};
const char* const k_missions_27[] = {"dlc2_m01", "dlc2_m02", "dlc2_m03"};
const char* const k_weapons_27[] = {"DLC_GrenadeLauncher", "DLC_LaserPistol", "DLC_LaserSMG", "Special-CameraProp"};
const char* const k_missions_29[] = {"dlc1_mm_01",   "dlc1_mm_02",   "dlc1_mm_03",      "dlc1_mm_04",
                                     "dlc1_mm_05",   "dlc1_mm_06",   "dlc1_a_bm_nw_01", "dlc1_a_bm_nw_02",
                                     "dlc1_a_es_01", "dlc1_a_es_02", "dlc1_a_tbp_01",   "dlc1_a_tbp_02",
                                     "dlc1_rm_01",   "dlc1_rm_02"};
const char* const k_missions_31[] = {"dlc3_m01", "dlc3_m02", "dlc3_m03"};
const char* const k_weapons_31[] = {"DLC_fireball", "DLC3_BeeGun", "DLC_super_fists"};
const char* const k_homies_33[] = {"zireder"};

constexpr dlc_content_list_id W = DLC_LIST_WEAPONS;
constexpr dlc_content_list_id V = DLC_LIST_VEHICLES;
constexpr dlc_content_list_id I = DLC_LIST_CUSTOMIZE_ITEMS;
constexpr dlc_content_list_id G = DLC_LIST_CUSTOMIZE_ITEM_GROUPS;
constexpr dlc_content_list_id C = DLC_LIST_CUSTOMIZE_CATEGORIES;
constexpr dlc_content_list_id U = DLC_LIST_UNLOCKABLES;
constexpr dlc_content_list_id H = DLC_LIST_HOMIES;
constexpr dlc_content_list_id M = DLC_LIST_MISSIONS;
constexpr dlc_content_list_id X = DLC_LIST_CHEATS;

// In declaration order; within a package, the runs in the order their
// entries are appended.
const package_declaration k_packages[] = {
    {12, 12, 0, "cheat_key,unlockable_edit", {{X, 7, nullptr, k_cheats_12}, {U, 1, nullptr, k_unlockables_12}}},
    {13,
     13,
     0,
     "customize_item_key,vehicle_key,weapon_key,unlockable_edit",
     {{I, 5, "dlc13_item_", nullptr},
      {G, 1, "dlc13_group_", nullptr},
      {V, 1, "dlc13_vehicle_", nullptr},
      {W, 1, "dlc13_weapon_", nullptr},
      {U, 4, "dlc13_unlock_", nullptr}}},
    {14,
     14,
     0,
     "customize_item_key,unlockable_edit",
     {{I, 11, "dlc14_item_", nullptr}, {G, 4, "dlc14_group_", nullptr}, {U, 5, "dlc14_unlock_", nullptr}}},
    {15,
     15,
     0,
     "customize_item_key,weapon_key,unlockable_edit",
     {{I, 6, "dlc15_item_", nullptr},
      {G, 1, "dlc15_group_", nullptr},
      {W, 1, "dlc15_weapon_", nullptr},
      {U, 3, "dlc15_unlock_", nullptr}}},
    {16,
     16,
     0,
     "customize_item_key,weapon_key,unlockable_edit",
     {{I, 6, "dlc16_item_", nullptr},
      {G, 1, "dlc16_group_", nullptr},
      {W, 1, "dlc16_weapon_", nullptr},
      {U, 3, "dlc16_unlock_", nullptr}}},
    {17,
     17,
     0,
     "customize_item_key,weapon_key,unlockable_edit",
     {{I, 1, "dlc17_item_", nullptr}, {W, 1, "dlc17_weapon_", nullptr}, {U, 3, "dlc17_unlock_", nullptr}}},
    {19,
     19,
     0,
     "customize_item_key,vehicle_key,unlockable_edit",
     {{I, 3, "dlc19_item_", nullptr},
      {G, 2, "dlc19_group_", nullptr},
      {V, 2, "dlc19_vehicle_", nullptr},
      {U, 4, "dlc19_unlock_", nullptr}}},
    {20,
     20,
     0,
     "customize_item_key,vehicle_key,weapon_key,unlockable_edit",
     {{I, 1, "dlc20_item_", nullptr},
      {V, 1, "dlc20_vehicle_", nullptr},
      {W, 1, "dlc20_weapon_", nullptr},
      {U, 4, "dlc20_unlock_", nullptr}}},
    {25, 25, 0, "vehicle_key,unlockable_edit", {{V, 3, "dlc25_vehicle_", nullptr}, {U, 2, "dlc25_unlock_", nullptr}}},
    {18,
     65,
     0,
     "customize_category_key,unlockable_edit",
     {{C, 1, "dlc18_category_", nullptr}, {U, 2, "dlc18_unlock_", nullptr}}},
    {23,
     66,
     0,
     "customize_item_key,unlockable_edit",
     {{I, 12, "dlc23_item_", nullptr}, {G, 6, "dlc23_group_", nullptr}, {U, 7, "dlc23_unlock_", nullptr}}},
    {24,
     64,
     0,
     "customize_item_key,unlockable_edit",
     {{I, 13, "dlc24_item_", nullptr}, {G, 3, "dlc24_group_", nullptr}, {U, 5, "dlc24_unlock_", nullptr}}},
    {26,
     40,
     8,
     "ui,effect,vehicle,characters,customize_item,localization,unlockables,level_objects,missions,items,cutscene,"
     "homies,explosions,tweak,audio,contacts,cloth_sim,achievements",
     {}},
    {27,
     61,
     0,
     "vehicle_key,mission_key,customize_item_key,weapon_key,unlockable_edit,homies_key,customize_category_key",
     {{V, 5, "dlc27_vehicle_", nullptr},
      {M, 3, nullptr, k_missions_27},
      {I, 1, "dlc27_item_", nullptr},
      {G, 2, "dlc27_group_", nullptr},
      {W, 4, nullptr, k_weapons_27},
      {U, 7, "dlc27_unlock_", nullptr},
      {H, 2, "dlc27_homie_", nullptr},
      {C, 1, "dlc27_category_", nullptr}}},
    {28,
     60,
     8,
     "characters,localization,customize_item,items,refraction_sitations,ui,unlockables,vehicle,cloth_sim,weapon,"
     "level_objects,audio,effect,explosions,tracers,cutscene,achievements,homies,contacts",
     {}},
    {29,
     41,
     0,
     "customize_item_key,vehicle_key,unlockable_edit,homies_key,mission_key",
     {{I, 4, "dlc29_item_", nullptr},
      {G, 1, "dlc29_group_", nullptr},
      {V, 7, "dlc29_vehicle_", nullptr},
      {U, 23, "dlc29_unlock_", nullptr},
      {H, 5, "dlc29_homie_", nullptr},
      {M, 14, nullptr, k_missions_29}}},
    {30,
     80,
     8,
     "items,localization,vehicle,unlockables,weapon,explosions,customize_item,characters,ui,cloth_sim,effect,"
     "level_objects,audio,cutscene,homies,contacts,achievements",
     {}},
    {31,
     81,
     0,
     "mission_key,customize_item_key,weapon_key,vehicle_key,homies_key,unlockable_edit",
     {{M, 3, nullptr, k_missions_31},
      {G, 1, "dlc31_group_", nullptr},
      {W, 3, nullptr, k_weapons_31},
      {V, 1, "dlc31_vehicle_", nullptr},
      {H, 2, "dlc31_homie_", nullptr},
      {U, 4, "dlc31_unlock_", nullptr}}},
    {34,
     82,
     0,
     "vehicle_key,customize_item_key,unlockable_edit",
     {{V, 1, "dlc34_vehicle_", nullptr},
      {I, 8, "dlc34_item_", nullptr},
      {G, 1, "dlc34_group_", nullptr},
      {U, 4, "dlc34_unlock_", nullptr}}},
    {32, 63, 0, "vehicle_key,unlockable_edit", {{V, 3, "dlc32_vehicle_", nullptr}, {U, 2, "dlc32_unlock_", nullptr}}},
    {33, 42, 16, "unlockable_edit,homies_key", {{U, 2, "dlc33_unlock_", nullptr}, {H, 1, nullptr, k_homies_33}}},
    {45, 67, 16, "weapon_key", {{W, 1, "dlc45_weapon_", nullptr}}},
    {46, 85, 8, "unlockables,customize_item,cutscene", {}},
    {47,
     86,
     16,
     "unlockable_edit,customize_item_key",
     {{U, 16, "dlc47_unlock_", nullptr}, {I, 425, "dlc47_item_", nullptr}, {G, 60, "dlc47_group_", nullptr}}},
};

uint64_t kinds_mask(const char* kinds)
{
    uint64_t mask = 0;
    char name[32];
    while (*kinds != '\0') {
        size_t length = 0;
        while (kinds[length] != '\0' && kinds[length] != ',') {
            ++length;
        }
        if (length < sizeof(name)) {
            std::memcpy(name, kinds, length);
            name[length] = '\0';
            const int32_t bit = dlc_content_kind_bit(name);
            if (bit != DLC_CONTENT_KIND_NONE) {
                mask |= uint64_t{1} << bit;
            }
        }
        kinds += length;
        if (*kinds == ',') {
            ++kinds;
        }
    }
    return mask;
}

// The story packages open their first unlockable with value 2 and the rest
// with 0; package 12's one unlockable has 2 as well, and the first seven of
// package 47 have 0. Everything else has 1.
int32_t unlockable_value(uint8_t package_id, uint32_t index)
{
    if (package_id == 27 || package_id == 29 || package_id == 31) {
        return index == 0 ? 2 : 0;
    }
    if (package_id == 12 && index == 0) {
        return 2;
    }
    if (package_id == 47 && index < 7) {
        return 0;
    }
    return 1;
}

void declare_entries(uint8_t package_id, const entry_run& run)
{
    char generated[64];
    for (uint32_t index = 0; index < run.count; ++index) {
        const char* name = generated;
        if (run.names != nullptr) {
            name = run.names[index];
        } else {
            std::snprintf(generated, sizeof(generated), "%s%u", run.stem, index + 1);
        }
        if (run.list == DLC_LIST_UNLOCKABLES) {
            dlc_unlockable_add(package_id, unlockable_value(package_id, index), 1, name);
        } else if (run.list == DLC_LIST_HOMIES) {
            dlc_content_list_add_cs(&g_lists[run.list], package_id, name);
        } else {
            dlc_content_list_add(&g_lists[run.list], package_id, name);
        }
    }
}

bool add_entry(dlc_content_list* list, uint8_t package_id, int32_t value, int32_t second_value, uint32_t checksum)
{
    if (list == nullptr || list->count >= list->capacity || list->count >= DLC_CONTENT_LIST_CAPACITY) {
        return false;
    }
    dlc_content_entry& entry = list->entries[list->count++];
    entry.package_id = package_id;
    entry.value = value;
    entry.second_value = second_value;
    entry.checksum = checksum;
    return true;
}

const dlc_content_entry* list_next(dlc_content_list_id list_id, uint8_t package_id, uint32_t* position)
{
    const dlc_content_list& list = g_lists[list_id];
    for (uint32_t at = *position; at < list.count; ++at) {
        const dlc_content_entry& entry = list.entries[at];
        if (package_id == 0 || entry.package_id == package_id) {
            *position = at + 1;
            return &entry;
        }
    }
    return nullptr;
}

uint32_t list_next_checksum(dlc_content_list_id list_id, uint8_t package_id, uint32_t* position)
{
    const dlc_content_entry* const entry = list_next(list_id, package_id, position);
    return entry != nullptr ? entry->checksum : DLC_EMPTY_CHECKSUM;
}

// Closing the parsing notice runs the callback the caller left with it.
void notice_closed(dialog_box* box, int32_t result)
{
    const dialog_result_callback callback = g_side.notice_callback;
    g_side.notice_handle = 0;
    g_side.notice_callback = nullptr;
    if (callback != nullptr) {
        callback(box, result);
    }
}

}  // namespace

// The handlers of the other subsystems' kinds join this table as those
// subsystems arrive; a kind without handlers is skipped by the manager.
// The nine list kinds' begin callbacks are their reset handlers.
const package_handler dlc_content_kinds[DLC_CONTENT_KIND_COUNT] = {
    {"localization", nullptr, nullptr, nullptr, nullptr},
    {"effect", nullptr, nullptr, nullptr, nullptr},
    {"items", nullptr, nullptr, nullptr, nullptr},
    {"ui", nullptr, nullptr, nullptr, nullptr},
    {"tracers", nullptr, nullptr, nullptr, nullptr},
    {"explosions", nullptr, nullptr, nullptr, nullptr},
    {"weapon", nullptr, nullptr, nullptr, nullptr},
    {"tweak", nullptr, tweak_tables_load_dlc, nullptr, nullptr},
    {"refraction_sitations", nullptr, nullptr, nullptr, nullptr},
    {"audio", nullptr, nullptr, nullptr, nullptr},
    {"vehicle", nullptr, nullptr, nullptr, nullptr},
    {"cloth_sim", nullptr, nullptr, nullptr, nullptr},
    {"customize_item", nullptr, nullptr, nullptr, nullptr},
    {"characters", nullptr, nullptr, nullptr, nullptr},
    {"level_objects", nullptr, nullptr, nullptr, nullptr},
    {"missions", nullptr, nullptr, nullptr, nullptr},
    {"homies", nullptr, nullptr, nullptr, nullptr},
    {"cutscene", nullptr, nullptr, nullptr, nullptr},
    {"unlockables", nullptr, nullptr, nullptr, nullptr},
    {"contacts", nullptr, nullptr, nullptr, nullptr},
    {"achievements", nullptr, nullptr, nullptr, nullptr},
    {"weapon_key", nullptr, nullptr, nullptr, nullptr},
    {"vehicle_key", nullptr, nullptr, nullptr, nullptr},
    {"customize_composite_key", nullptr, nullptr, nullptr, nullptr},
    {"customize_item_key", nullptr, nullptr, nullptr, nullptr},
    {"cheat_key", nullptr, nullptr, nullptr, nullptr},
    {"homies_key", nullptr, nullptr, nullptr, nullptr},
    {"mission_key", nullptr, nullptr, nullptr, nullptr},
    {"customize_category_key", nullptr, nullptr, nullptr, nullptr},
    {"unlockable_edit", nullptr, nullptr, nullptr, nullptr},
    {"coop_mode", nullptr, coop_mode_load, coop_mode_unload, nullptr},
    {"drovel_mode", nullptr, drovel_mode_load, drovel_mode_unload, nullptr},
    {"spare", nullptr, nullptr, nullptr, nullptr},
};

int32_t dlc_content_kind_bit(const char* name)
{
    if (name == nullptr) {
        return DLC_CONTENT_KIND_NONE;
    }
    for (uint32_t row = 0; row < DLC_CONTENT_KIND_COUNT; ++row) {
        if (string_equal_nocase(dlc_content_kinds[row].name, name)) {
            return static_cast<int32_t>(row);
        }
    }
    return DLC_CONTENT_KIND_NONE;
}

dlc_content_list* dlc_content_list_get(dlc_content_list_id list)
{
    return list < DLC_LIST_COUNT ? &g_lists[list] : nullptr;
}

bool dlc_content_list_add(dlc_content_list* list, uint8_t package_id, const char* name)
{
    return add_entry(list, package_id, 0, 0, checksum_stri(name).value);
}

bool dlc_content_list_add_cs(dlc_content_list* list, uint8_t package_id, const char* name)
{
    return add_entry(list, package_id, 0, 0, checksum_str(name).value);
}

bool dlc_unlockable_add(uint8_t package_id, int32_t value, int32_t second_value, const char* name)
{
    return add_entry(&g_lists[DLC_LIST_UNLOCKABLES], package_id, value, second_value, checksum_stri(name).value);
}

void dlc_content_table_build(dlc_package_list* list)
{
    std::memset(g_declared, 0, sizeof(g_declared));
    for (dlc_content_list& content : g_lists) {
        content.count = 0;
    }
    for (const package_declaration& declaration : k_packages) {
        dlc_package& record = g_declared[declaration.id];
        record.id = declaration.id;
        record.order = declaration.sequence;
        record.flags = static_cast<uint8_t>(record.flags | declaration.flags);
        record.content_mask |= kinds_mask(declaration.kinds);
        for (const entry_run& run : declaration.runs) {
            if (run.count != 0) {
                declare_entries(declaration.id, run);
            }
        }
        if (list != nullptr && list->items != nullptr && list->count < list->capacity) {
            list->items[list->count++] = &record;
        }
    }
}

uint8_t dlc_package_accept_filter(uint8_t package_id)
{
    const bool accepted = (package_id >= 12 && package_id <= 20) || (package_id >= 23 && package_id <= 25) ||
                          (package_id >= 27 && package_id <= 29) || (package_id >= 31 && package_id <= 34) ||
                          package_id == 47;
    return accepted ? package_id : 0;
}

const dlc_package* dlc_declared_package(uint8_t package_id)
{
    return package_id < DLC_DECLARED_PACKAGES ? &g_declared[package_id] : nullptr;
}

void content_packages_init(v_allocator* borrowed)
{
    g_side = package_side_state{};
    package_manager_config config{};
    config.handlers = dlc_content_kinds;
    config.handler_count = DLC_CONTENT_KIND_COUNT;
    config.max_packages = DLC_DECLARED_PACKAGES;
    config.max_order = DLC_HIGHEST_SEQUENCE;
    config.enumerate = dlc_content_table_build;
    config.may_mount = dlc_package_accept_filter;
    if (borrowed != nullptr) {
        borrowed->release_all();
        g_dlc_localization.init_from(borrowed, DLC_LOCALIZATION_BYTES, "dlc localization", 1, 0);
    }
    package_manager_init(&g_dlc_mempool, &config);
}

void content_packages_shutdown()
{
    package_manager_shutdown();
    g_side = package_side_state{};
}

void dlc_packages_check()
{
    if (!g_side.install_seen_complete) {
        if (!install_is_complete()) {
            return;
        }
        g_side.install_seen_complete = true;
    }
    if (g_side.notice_handle != 0 && dlc_packages_ready()) {
        // The close reports to notice_closed, which runs the caller's
        // callback and forgets both.
        dialog_box* const notice = dialog_box_from_handle(g_side.notice_handle);
        if (notice != nullptr) {
            dialog_box_close(notice, false);
        }
        g_side.notice_handle = 0;
        g_side.notice_callback = nullptr;
    }
    if (package_manager_is_initialised()) {
        if (package_too_new_found() && !g_side.too_new_reported) {
            g_side.too_new_reported = true;
            dialog_box_create_ok("MENU_ERROR", "DLC_TOO_NEW_PACKAGE_FOUND");
        }
        if (package_corrupt_found() && !g_side.damaged_reported) {
            g_side.damaged_reported = true;
            dialog_box_create_ok("MENU_ERROR", "DLC_CORRUPT_PACKAGE_FOUND");
        }
    }
    if (!package_manager_is_published()) {
        if (!package_manager_state_is(PACKAGE_STATE_SCAN) && game_state_get_current() == GAME_STATE_TITLE &&
            frontend_user_ready()) {
            package_manager_request_state(PACKAGE_STATE_SCAN);
        }
    } else if (!g_side.packages_mounted) {
        package_manager_request_state(PACKAGE_STATE_MOUNT);
        g_side.packages_mounted = true;
    }
    package_manager_update(0.0f);
    // Both modes are open from the first check on; the kinds' handlers only
    // change them between checks.
    g_side.coop_mode = true;
    g_side.drovel_mode = true;
}

bool dlc_packages_ready()
{
    return package_manager_is_initialised() && g_side.packages_mounted &&
           !package_manager_state_is(PACKAGE_STATE_MOUNT);
}

bool dlc_packages_wait_notice(dialog_result_callback callback, bool cancellable)
{
    if (!package_manager_is_initialised() || g_side.notice_handle != 0) {
        return false;
    }
    if (dlc_packages_ready()) {
        return true;
    }
    dialog_box* const notice =
        dialog_box_create_message("MENU_TITLE_NOTICE", "DLC_PARSING", notice_closed, nullptr, cancellable);
    if (notice == nullptr) {
        return false;
    }
    notice->min_display_ms = 1000;
    g_side.notice_handle = notice->handle;
    g_side.notice_callback = callback;
    return false;
}

bool dlc_coop_mode_enabled()
{
    return g_side.coop_mode;
}

bool dlc_drovel_mode_enabled()
{
    return g_side.drovel_mode;
}

bool dlc_packages_missing(const uint8_t package_set[32])
{
    for (uint32_t id = 0; id < 256; ++id) {
        if ((package_set[id / 8] & (1u << (id % 8))) != 0 && !dlc_package_is_loaded(static_cast<uint8_t>(id))) {
            return true;
        }
    }
    return false;
}

void dlc_remove_missing_content()
{
    vehicles_remove_missing_package();
    homies_remove_missing_package();
    characters_remove_missing_package();
}

bool dlc_busy_query()
{
    return false;
}

v_allocator* dlc_mempool()
{
    return &g_dlc_mempool;
}

v_allocator* dlc_localization_pool()
{
    return &g_dlc_localization;
}

uint32_t dlc_weapon_next(uint8_t package_id, uint32_t* position)
{
    return list_next_checksum(DLC_LIST_WEAPONS, package_id, position);
}
uint32_t dlc_vehicle_next(uint8_t package_id, uint32_t* position)
{
    return list_next_checksum(DLC_LIST_VEHICLES, package_id, position);
}
uint32_t dlc_customize_item_next(uint8_t package_id, uint32_t* position)
{
    return list_next_checksum(DLC_LIST_CUSTOMIZE_ITEMS, package_id, position);
}
uint32_t dlc_customize_item_group_next(uint8_t package_id, uint32_t* position)
{
    return list_next_checksum(DLC_LIST_CUSTOMIZE_ITEM_GROUPS, package_id, position);
}
uint32_t dlc_customize_category_next(uint8_t package_id, uint32_t* position)
{
    return list_next_checksum(DLC_LIST_CUSTOMIZE_CATEGORIES, package_id, position);
}
uint32_t dlc_customize_composite_next(uint8_t package_id, uint32_t* position)
{
    return list_next_checksum(DLC_LIST_COMPOSITE_ITEMS, package_id, position);
}
uint32_t dlc_cheat_next(uint8_t package_id, uint32_t* position)
{
    return list_next_checksum(DLC_LIST_CHEATS, package_id, position);
}
uint32_t dlc_homie_next(uint8_t package_id, uint32_t* position)
{
    return list_next_checksum(DLC_LIST_HOMIES, package_id, position);
}
uint32_t dlc_mission_next(uint8_t package_id, uint32_t* position)
{
    return list_next_checksum(DLC_LIST_MISSIONS, package_id, position);
}

uint32_t dlc_unlockable_next(uint8_t package_id, uint32_t* position, int32_t* value, int32_t* second_value)
{
    const dlc_content_entry* const entry = list_next(DLC_LIST_UNLOCKABLES, package_id, position);
    *value = entry != nullptr ? entry->value : 0;
    *second_value = entry != nullptr ? entry->second_value : 0;
    return entry != nullptr ? entry->checksum : DLC_EMPTY_CHECKSUM;
}

namespace {

content_package_table_entry g_package_table[CONTENT_PACKAGE_TABLE_CAPACITY];
uint32_t g_package_table_count = 0;

}  // namespace

bool content_package_table_add(const char* package_name, const char* table_name)
{
    if (package_name == nullptr || table_name == nullptr || g_package_table_count >= CONTENT_PACKAGE_TABLE_CAPACITY ||
        std::strlen(package_name) >= CONTENT_PACKAGE_NAME_SIZE ||
        std::strlen(table_name) >= CONTENT_PACKAGE_NAME_SIZE) {
        return false;
    }
    content_package_table_entry& e = g_package_table[g_package_table_count++];
    std::snprintf(e.package_name, sizeof(e.package_name), "%s", package_name);
    std::snprintf(e.table_name, sizeof(e.table_name), "%s", table_name);
    return true;
}

void content_package_table_clear()
{
    g_package_table_count = 0;
}

uint32_t content_package_table_count()
{
    return g_package_table_count;
}

const content_package_table_entry* content_package_table_at(uint32_t index)
{
    return index < g_package_table_count ? &g_package_table[index] : nullptr;
}
