// The game's side of telemetry: start-up and shutdown of the online library
// and its telemetry client, one call per gameplay event (each building the
// event's payload and handing it to the client) and the context values.
//
// Telemetry is off unless the user turns it on: in <config>/skyline/
// telemetry.ini ("enabled = on", "endpoint = https://host[:port]") or for
// one run with "-telemetry on|off" and "-telemetry_endpoint <url>" (the
// command line wins). While it is off nothing is allocated, no thread runs,
// nothing reaches the network, the spool is deleted and every call below
// returns at once.
#pragma once

#include <cstdint>

// Where an event happened, in world metres; sent rounded to whole metres.
struct telemetry_point {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The user's choice for this run.
struct telemetry_config {
    bool enabled = false;
    char endpoint[280] = {};
};

// The settings file's text (null when there is none) overridden by the two
// command-line values (null when not given). Unknown keys and lines are
// ignored.
telemetry_config telemetry_config_resolve(const char* file_text, const char* option_telemetry,
                                          const char* option_endpoint);
// The configuration from the user's settings file and the command line.
telemetry_config telemetry_config_read();

// Reads the configuration and starts telemetry when it is on with a valid
// endpoint; otherwise it stays off (one log line for a bad endpoint).
void telemetry_startup();
// As telemetry_startup, with the configuration given.
void telemetry_startup_with(const telemetry_config& config);
// Releases the client, the platform and libcurl; the arena stays.
void telemetry_shutdown();
// Whether the game's telemetry client runs.
bool telemetry_running();
// Kept for the frame loop; the client runs on its own thread.
void telemetry_frame_step();

// The event "achievement" carrying the achievement's name.
void telemetry_send_achievement(const char* name);
// "upgrade": kind 0 a car (with its category), 1 a weapon.
void telemetry_send_upgrade(int32_t kind, const char16_t* name, const char* category, int64_t level);
// "customize_used", the item as 16-bit or as 8-bit text.
void telemetry_send_customize_used(const char* type, const char16_t* item);
void telemetry_send_customize_used(const char* type, const char* item);
// "death": kind 0 enemy, 1 suicide, 2 car.
void telemetry_send_death(int32_t kind, const char* source, const telemetry_point& position);
// "kill": kind 0 range, 1 melee, 2 synched_finisher, 3 stealth, 4 ram; the
// weapon (null for none) is sent for range and melee only.
void telemetry_send_kill(int32_t kind, const telemetry_point& killer, const telemetry_point& victim,
                         const char* victim_name, const char* weapon, bool fine_aim);
// "mission": status 0 start, 1 finish, 2 abort; type 0 crit_path, 1 start,
// 2 minor_activity, 3 job; the duration is sent on finish only.
void telemetry_send_mission(const char* mission, int32_t status, int32_t type, const telemetry_point& position,
                            float total_duration, float duration);
// "skill_unlock" carrying the reward's name.
void telemetry_send_skill_unlock(const char16_t* name);

// Context values: text or null, integers.
void telemetry_set_coop(const char* mode);
void telemetry_set_coop();
void telemetry_set_difficulty(int32_t level);
void telemetry_set_current_mission(const char* mission);
void telemetry_set_current_mission();
void telemetry_set_player_level(int32_t level);
