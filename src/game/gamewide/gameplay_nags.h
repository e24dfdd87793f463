// Gameplay nags: timed reminders for 20 gameplay features. Each counts up
// (in ms) while the player could use its feature and has not; when the count
// reaches the nag time from gameplay_nags.xtbl the nag is shown as a
// tutorial, at most one at a time and never during missions, cutscenes or
// overlays. Using the feature resets the count.
//
// Counters are unsigned 32-bit and wrap: pre-loaded counters may be
// "negative", which the due test (unsigned) takes as due at once.
// Main thread only.
#pragma once

#include <cstdint>

enum gameplay_nag_id : int32_t {
    NAG_HUMAN_SHIELD = 0,
    NAG_CRUISE_CONTROL = 1,
    NAG_POWER_ATTACKS = 2,
    NAG_TAUNTING = 3,
    NAG_FINE_AIM = 4,
    NAG_SPRINTING = 5,
    NAG_CHANGE_CLOTHES = 6,
    NAG_GRENADES = 7,
    NAG_GRENADES_PC = 8,
    NAG_CITY_TAKEOVER = 9,
    NAG_HITMAN = 10,
    NAG_CHOP_SHOP = 11,
    NAG_WEAPON_UPGRADED = 12,
    NAG_GANG_CUSTOMIZE = 13,
    NAG_CELL_REWARDS = 14,
    NAG_CRIB_STASH = 15,
    NAG_RADIO_CONTROLS = 16,
    NAG_SPRINT_RECHARGE = 17,
    NAG_LOW_AMMO = 18,
    NAG_NOTORIETY = 19,
};

constexpr int32_t GAMEPLAY_NAG_COUNT = 20;

inline constexpr const char* GAMEPLAY_NAGS_TABLE = "gameplay_nags.xtbl";
inline constexpr const char* GAMEPLAY_NAG_GLOBALS_TABLE = "Gameplay_nag_globals.xtbl";

// Reads both tables (gameplay start-up): every nag back to zero and loaded
// from its row; the postponements from the globals (30 s each without).
void gameplay_nags_load();
// Every gameplay frame, with the frame time in seconds.
void gameplay_nags_update(float dt);
// seconds > 0 adds that much; otherwise one increment per increment period.
void gameplay_nag_add_time(int32_t index, float seconds);
// The feature was used: counter 0, cool-down unset.
void gameplay_nag_reset(int32_t index);
// True while the mission postponement has time left.
bool gameplay_nags_postponed();
// The 20 counters in table order, to and from a save game.
void gameplay_nags_save_counters(uint32_t* out);
void gameplay_nags_restore_counters(const uint32_t* in);

// What one nag holds (tests and the save game's viewers).
struct gameplay_nag_state {
    int32_t nag_time_ms;
    int32_t increment_ms;
    uint32_t counter_ms;
    bool loaded;
};
gameplay_nag_state gameplay_nag_get(int32_t index);
