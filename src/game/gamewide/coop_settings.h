// The co-op settings of the session this machine offers: the join type
// (0, 1 or 2; 2 makes the session private) and friendly fire, "murrow_pell"
// (0 off, 1 on, 2 light); and the two start flags that mark a co-op game
// being started over the online service (live) or the local network
// (syslink), which exclude each other. A guest of a session cannot change
// the settings. Main thread only.
#pragma once

#include <cstdint>

// Default of both settings.
constexpr int32_t COOP_SETTING_DEFAULT = 1;

// Ignored on a guest; nothing when unchanged. On the host of a session the
// kind is reported (unless the session is past its state 1 or the change is
// between 0 and 1) and the session's join setting follows.
void coop_join_type_set(int32_t kind);
int32_t coop_join_type_get();
// The session's join value of a join type: 1 -> 1, 2 -> 3, else 0.
int32_t coop_join_type_session_value(int32_t kind);
// Ignored on a guest.
void coop_friendly_fire_set(int32_t value);
int32_t coop_friendly_fire_get();
// The settings and the start flags back to their initial values (a new
// game, tests).
void coop_settings_reset();

// The start flags: setting one clears the other.
void coop_starting_live_set(bool starting);
void coop_starting_syslink_set(bool starting);
bool coop_starting_live();
bool coop_starting_syslink();
// True on a co-op client, else whether a co-op game is being started.
bool coop_client_or_starting();
// True only when this machine hosts a session and no co-op game is being
// started.
bool coop_host_idle();

// The faction settings kept alike on every machine: "quellers_hated" and
// "grisk_active" (flags) and "grisk_notoriety" (a notoriety value, which its
// users range-check).
void gameplay_quellers_hated_set(int32_t value);
int32_t gameplay_quellers_hated_get();
void gameplay_grisk_active_set(int32_t value);
int32_t gameplay_grisk_active_get();
// Also runs grisk_notoriety_changed.
void gameplay_grisk_notoriety_set(int32_t value);
int32_t gameplay_grisk_notoriety_get();
// The value of "grisk_notoriety" changed (here or from the partner): the
// city's lockdown follows it (on for any non-zero value; the lockdown acts
// on the host only).
void grisk_notoriety_changed();

// The text ids of the friendly-fire message by setting (0 off, 1 on, 2
// light); null outside 0-2.
const char* coop_friendly_fire_text_id(int32_t value);

// Registers the four synced settings ("murrow_pell" 4 bytes, "grisk_active",
// "grisk_notoriety", "quellers_hated" 1 byte each) with the multiplayer
// core: as their source where this machine has the authority, else as
// receivers. What a partner sends is checked before it is taken: a
// friendly-fire value outside 0-2 is dropped (the old value stays), and any
// non-zero flag reads as 1. A new friendly-fire value shows its message and
// refreshes the lobby's friendly-fire indicator.
void gameplay_synced_settings_register();

// Whether the co-op flow's dialog is up.
bool game_dialog_present();
// Registers the handlers of online status and sign-in changes. For now
// nothing: there are no status notices, and the profile finds a new user
// itself.
void game_online_callbacks_register();
