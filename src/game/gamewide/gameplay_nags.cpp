#include "game/gamewide/gameplay_nags.h"

#include <cmath>
#include <limits>

#include "game/controls/control_bindings.h"
#include "game/gameplay/diversions/diversion_counters.h"
#include "game/gameplay/horde_mode/horde_mode.h"
#include "game/gameplay/notoriety/notoriety.h"
#include "game/gamewide/cutscene/cutscene.h"
#include "game/gamewide/gameplay_state.h"
#include "game/interface/interface_manager.h"
#include "game/missions/mission_queries.h"
#include "game/objects/humans/human_inventory.h"
#include "game/objects/humans/human_movement_queries.h"
#include "game/objects/humans/player_access.h"
#include "game/objects/object_placeholders.h"
#include "game/tutorials/tutorials.h"
#include "game/weapons/weapon_ammo.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/time/clocks.h"

namespace {

struct nag_definition {
    const char* name;
    int32_t tutorial;
    int32_t repeatable;
};

constexpr nag_definition k_nags[GAMEPLAY_NAG_COUNT] = {
    {"human_shield", 70, 1},     {"cruise_control", 87, 1},   {"power_attacks", 163, 1},  {"taunting", 95, 1},
    {"fine_aim", 80, 1},         {"sprinting", 121, 1},       {"change_clothes", 178, 1}, {"grenades", 77, 1},
    {"grenades_pc", 78, 1},      {"city_takeover", 180, 1},   {"hitman", 143, 1},         {"chop_shop", 144, 1},
    {"weapon_upgraded", 165, 1}, {"gang_customize", 105, 1},  {"cell_rewards", 181, 1},   {"crib_stash", 179, 1},
    {"radio_controls", 174, 0},  {"sprint_recharge", 173, 0}, {"low_ammo", 184, 1},       {"notoriety", 151, 1},
};

struct nag_record {
    int32_t nag_time = 0;
    int32_t increment = 0;
    uint32_t counter = 0;
    bool loaded = false;
    timestamp cooldown{-1};
};

constexpr int32_t DEFAULT_POSTPONE_MS = 30000;
// The notoriety nag's last minute is counted only while the player is wanted.
constexpr int32_t NOTORIETY_WANTED_MS = 60000;
// A nag that could not show becomes due again this long before its time.
constexpr int32_t RETRY_MS = 1000;

nag_record g_nags[GAMEPLAY_NAG_COUNT];
timestamp g_mission_postpone{-1};
timestamp g_display_postpone{-1};
int32_t g_mission_postpone_ms = DEFAULT_POSTPONE_MS;
int32_t g_display_postpone_ms = DEFAULT_POSTPONE_MS;

// Seconds from a table (or a frame) as whole ms: the product is clamped to
// the int range before it is truncated, and a value that is not a number
// counts 0.
int32_t seconds_to_ms(float seconds)
{
    const double ms = static_cast<double>(seconds) * 1000.0;
    if (std::isnan(ms)) {
        return 0;
    }
    if (ms >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (ms <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(ms);
}

// Counters wrap: the due test relies on wrapped, "negative" values.
void add_ms(nag_record& nag, int32_t ms)
{
    nag.counter += static_cast<uint32_t>(ms);
}

uint32_t time_minus(int32_t nag_time, int32_t ms)
{
    return static_cast<uint32_t>(nag_time) - static_cast<uint32_t>(ms);
}

bool has_time_left(const timestamp& t)
{
    return timestamp_valid(t) && !timestamp_elapsed(t);
}

void trigger_once(int32_t tutorial)
{
    if (!tutorial_has_been_shown(tutorial)) {
        tutorial_trigger(tutorial, 0, 0, 0, 0, 0);
    }
}

void trigger_unless_pending(int32_t tutorial)
{
    if (!tutorial_has_been_shown(tutorial) && !tutorial_is_queued(tutorial)) {
        tutorial_trigger(tutorial, 0, 0, 0, 0, 0);
    }
}

void read_nag_rows(const xml_element* table)
{
    for (const xml_element* row = xml_table_find_element(table, "Nag_Data"); row != nullptr;
         row = xml_table_find_next_element(table, row, "Nag_Data")) {
        char name[64] = {};
        xml_table_read_string(name, sizeof name, row, "Name");
        nag_record* found = nullptr;
        for (int32_t i = 0; i < GAMEPLAY_NAG_COUNT; ++i) {
            if (string_equal_nocase(k_nags[i].name, name)) {
                found = &g_nags[i];
                break;
            }
        }
        // A row that names no nag ends the table.
        if (found == nullptr) {
            return;
        }
        float increment = 0.0f;
        float nag_time = 0.0f;
        xml_table_read_float(&increment, row, "Increment");
        xml_table_read_float(&nag_time, row, "Nag_Time");
        found->loaded = true;
        found->increment = seconds_to_ms(increment);
        found->nag_time = seconds_to_ms(nag_time);
    }
}

void read_globals(const xml_element* table)
{
    const xml_element* const row = xml_table_find_element(table, "Nag_Data");
    int32_t mission_s = DEFAULT_POSTPONE_MS / 1000;
    int32_t display_s = DEFAULT_POSTPONE_MS / 1000;
    xml_table_get_int(&mission_s, row, "Mission_postpone_s");
    xml_table_get_int(&display_s, row, "Nag_display_postpone_s");
    g_mission_postpone_ms = seconds_to_ms(static_cast<float>(mission_s));
    g_display_postpone_ms = seconds_to_ms(static_cast<float>(display_s));
}

// The player's weapons after "m03": low on ammunition when every counted
// weapon holds under a tenth of what it may carry on average (one above a
// quarter ends the check).
bool low_on_ammo(human* player_human, inventory* items)
{
    float sum = 0.0f;
    int32_t counted = 0;
    for (int32_t slot = 0; slot < INVENTORY_WEAPON_SLOTS; ++slot) {
        weapon* const w = inventory_slot_weapon_lookup(items, slot);
        if (w == nullptr) {
            continue;
        }
        float ratio = 1.0f;
        if (!weapon_has_unlimited_ammo(w, false)) {
            const int32_t max = human_get_max_ammo(player_human, w, false);
            if (max == 0) {
                continue;
            }
            ratio = static_cast<float>(human_get_total_ammo(player_human, w, false)) / static_cast<float>(max);
        }
        if (ratio > 0.25f) {
            return false;
        }
        sum += ratio;
        ++counted;
    }
    return counted > 0 && sum / static_cast<float>(counted) < 0.1f;
}

void count_without_mission(float dt, int32_t notoriety)
{
    gameplay_nag_add_time(NAG_CITY_TAKEOVER, dt);
    const diversion_counter hitman = diversion_hitman_counter();
    if (hitman.enabled && hitman.completed < hitman.total) {
        gameplay_nag_add_time(NAG_HITMAN, dt);
    }
    const diversion_counter chop_shop = diversion_chop_shop_counter();
    if (chop_shop.enabled && chop_shop.completed < chop_shop.total) {
        gameplay_nag_add_time(NAG_CHOP_SHOP, dt);
    }
    gameplay_nag_add_time(NAG_GANG_CUSTOMIZE, dt);
    gameplay_nag_add_time(NAG_CELL_REWARDS, dt);

    player* const local = player_get_local();
    if (mission_is_completed_by_name("m03") && local != nullptr) {
        inventory* const items = human_get_inventory(local);
        if (low_on_ammo(local, items)) {
            gameplay_nag_add_time(NAG_LOW_AMMO, dt);
            gameplay_nag_add_time(NAG_WEAPON_UPGRADED, dt);
        }
        if (notoriety > 0 && inventory_active_weapon(items) != nullptr) {
            gameplay_nag_add_time(input_is_gamepad_active() ? NAG_GRENADES : NAG_GRENADES_PC, dt);
        }
    }

    nag_record& wanted = g_nags[NAG_NOTORIETY];
    const uint32_t hold = time_minus(wanted.nag_time, NOTORIETY_WANTED_MS);
    if ((notoriety > 1 && diversion_survival_state() != SURVIVAL_DIVERSION_STATE_ACTIVE) ||
        static_cast<int32_t>(wanted.counter) < static_cast<int32_t>(hold)) {
        gameplay_nag_add_time(NAG_NOTORIETY, dt);
    } else {
        wanted.counter = hold;
    }
}

void mission_tutorials()
{
    if (mission_is_completed_by_name("m05")) {
        trigger_once(166);
        trigger_once(105);
    }
    if (mission_is_completed_by_name("m06")) {
        trigger_once(180);
        trigger_once(143);
        trigger_once(144);
    }
    if (mission_is_completed_by_name("m23") || mission_is_completed_by_name("m24")) {
        tutorial_trigger(150, 0, 0, 0, 0, 0);
    }
    if (mission_is_completed_by_name("dlc2_m03")) {
        trigger_unless_pending(208);
    }
    if (mission_is_completed_by_name("dlc3_m03")) {
        trigger_unless_pending(209);
    }
    if (tutorial_has_been_shown(169) && !tutorial_has_been_shown(164) && !horde_mode_is_on()) {
        tutorial_trigger(164, 0, 0, 0, 0, 0);
    }
}

}  // namespace

void gameplay_nags_load()
{
    for (nag_record& nag : g_nags) {
        nag = nag_record{};
    }
    timestamp_set(&g_mission_postpone, 0);
    timestamp_set(&g_display_postpone, 0);
    g_mission_postpone_ms = DEFAULT_POSTPONE_MS;
    g_display_postpone_ms = DEFAULT_POSTPONE_MS;

    if (xml_element* const table = xml_table_parse(GAMEPLAY_NAGS_TABLE, nullptr)) {
        read_nag_rows(table);
    }
    xml_table_release(nullptr);
    if (xml_element* const table = xml_table_parse(GAMEPLAY_NAG_GLOBALS_TABLE, nullptr)) {
        read_globals(table);
    }
    xml_table_release(nullptr);

    g_nags[NAG_NOTORIETY].counter = time_minus(g_nags[NAG_NOTORIETY].nag_time, NOTORIETY_WANTED_MS);
    g_nags[NAG_LOW_AMMO].counter = time_minus(g_nags[NAG_LOW_AMMO].nag_time, RETRY_MS);
}

void gameplay_nags_update(float dt)
{
    const int32_t notoriety = notoriety_get_max_level();
    if (mission_get_current_id() == MISSION_NONE) {
        count_without_mission(dt, notoriety);
    } else {
        timestamp_set(&g_mission_postpone, g_mission_postpone_ms);
    }
    if (notoriety == 0 && human_is_in_vehicle(player_get_local())) {
        gameplay_nag_add_time(NAG_RADIO_CONTROLS, dt);
    }
    mission_tutorials();

    const bool quiet = !cutscene_is_active() && ui_get_current_overlay() == -1 &&
                       gameplay_get_current() == GAMEPLAY_SLOT_NORMAL && !has_time_left(g_mission_postpone);
    for (int32_t i = 0; i < GAMEPLAY_NAG_COUNT; ++i) {
        nag_record& nag = g_nags[i];
        if (timestamp_valid(nag.cooldown) && timestamp_elapsed(nag.cooldown)) {
            timestamp_init_unset(&nag.cooldown);
        }
        if (nag.counter < static_cast<uint32_t>(nag.nag_time)) {
            continue;
        }
        // The display postponement restarts with every nag shown: one at
        // a time.
        const bool allowed = quiet && !has_time_left(g_display_postpone);
        if (allowed && (notoriety < 1 || i == NAG_NOTORIETY)) {
            tutorial_trigger(k_nags[i].tutorial, 0, 0, 0, k_nags[i].repeatable, 0);
            nag.counter = 0;
            timestamp_set(&g_display_postpone, g_display_postpone_ms);
        } else if (!timestamp_valid(nag.cooldown)) {
            nag.counter = time_minus(nag.nag_time, RETRY_MS);
        }
    }
}

void gameplay_nag_add_time(int32_t index, float seconds)
{
    if (index < 0 || index >= GAMEPLAY_NAG_COUNT) {
        return;
    }
    nag_record& nag = g_nags[index];
    if (seconds > 0.0f) {
        add_ms(nag, seconds_to_ms(seconds));
    } else if (!timestamp_valid(nag.cooldown) || timestamp_elapsed(nag.cooldown)) {
        add_ms(nag, nag.increment);
        timestamp_set(&nag.cooldown, nag.increment);
    }
}

void gameplay_nag_reset(int32_t index)
{
    if (index >= 0 && index < GAMEPLAY_NAG_COUNT) {
        g_nags[index].counter = 0;
        timestamp_init_unset(&g_nags[index].cooldown);
    }
}

bool gameplay_nags_postponed()
{
    return has_time_left(g_mission_postpone);
}

void gameplay_nags_save_counters(uint32_t* out)
{
    for (int32_t i = 0; i < GAMEPLAY_NAG_COUNT; ++i) {
        out[i] = g_nags[i].counter;
    }
}

void gameplay_nags_restore_counters(const uint32_t* in)
{
    for (int32_t i = 0; i < GAMEPLAY_NAG_COUNT; ++i) {
        g_nags[i].counter = in[i];
    }
}

gameplay_nag_state gameplay_nag_get(int32_t index)
{
    if (index < 0 || index >= GAMEPLAY_NAG_COUNT) {
        return gameplay_nag_state{};
    }
    const nag_record& nag = g_nags[index];
    return gameplay_nag_state{nag.nag_time, nag.increment, nag.counter, nag.loaded};
}
