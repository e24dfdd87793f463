// Missions and cutscenes at level start and end. For now only the calls the
// game core makes exist, and they do nothing. Main thread unless said
// otherwise.
#pragma once

#include <cstdint>

// Looks up the mission effects and loads the mission start table and its texts.
// For now nothing.
void mission_starts_load();
// Clears the current mission name and its text. For now nothing.
void mission_text_clear();
// Mission system set-up at level load (checkpoint, restart and start handlers).
// For now nothing.
void mission_system_init();
// Resets its records and registers the synced value "zoza_drsl_interactable".
// For now nothing.
void boss_fight_reset();
// Resets the mission melee records and registers its synced values. For now
// nothing.
void boss_reset();
// Clears its flags. For now nothing.
void mission_flags_level_start();
// Registers the synced value "mb_crowd_phase". For now nothing.
void crowd_register();
// Ends the running mission with the reason "Level Shutdown", removes the
// mission inventories and releases the mission pools. For now nothing.
void mission_system_shutdown();
// Stops the cutscene and releases every cutscene streaming container. For now
// nothing.
void cutscene_table_unload();
// Whether the story's opening missions are still to be played; false on a
// co-op client. For now no mission state is kept: false unless set.
bool mission_story_forced();
// ---- for tests ----
void mission_story_forced_set(bool forced);

class v_allocator;

// Mounts the package's packfile for the container and loads the container
// definition <container>.asm_pc with its table. For now it mounts nothing,
// appends "mission_table_container_load <container>" to the call trace and
// answers false.
bool mission_table_container_load(const char* table_name, const char* container_name, const char* package_name,
                                  v_allocator* temp_allocator, v_allocator* global_allocator, int32_t first,
                                  int32_t second);
